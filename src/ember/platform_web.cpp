// The browser build (emscripten): one canvas, the page's memory file system
// with the player's folder kept in the browser's storage (IndexedDB), no
// processes, signals or folder watching. Files and folders are the POSIX ones
// (platform_posix.cpp); the page mounts the stored folder at /data before the
// program starts.
#include "ember/platform.h"

#include <emscripten.h>

namespace ember::platform {

void open_url(const std::string& url) {
    EM_ASM({ window.open(UTF8ToString($0), '_blank', 'noopener'); }, url.c_str());
}

// ---- windows ------------------------------------------------------------------------

bool several_windows() { return false; }
bool window_placing() { return false; }
bool show_quietly(SDL_Window*) { return false; }

// ---- window transparency ------------------------------------------------------------

bool window_layered(SDL_Window*, bool, bool) { return false; }
keying_t window_colour_key(SDL_Window*, uint32_t, uint8_t) { return keying_t::unsupported; }
void window_region(SDL_Window*, const SDL_Rect*, size_t) {}

// ---- files -----------------------------------------------------------------------

// The page keeps the stored folder (it mounts it and copies it back into the
// browser's storage, one copy at a time, after the game's writes).
void persist_files() {
    EM_ASM({ if (Module.storeSaves) Module.storeSaves(); });
}

// The page keeps why its last store failed in Module.storeFailure.
bool files_kept(std::string* why) {
    const int size = EM_ASM_INT({
        var why = Module.storeFailure;
        return typeof why === 'string' && why ? lengthBytesUTF8(why) + 1 : 0;
    });
    if (size == 0) return true;
    if (why) {
        why->assign(size, '\0');
        EM_ASM({ stringToUTF8(Module.storeFailure, $0, $1); }, why->data(), size);
        why->pop_back();
    }
    return false;
}

// ---- watching folders -------------------------------------------------------------------

bool watch_folder(const std::string&, const std::vector<std::string>&) { return false; }
std::vector<std::string> watch_changes() { return {}; }
void unwatch_all() {}

// ---- where things are ------------------------------------------------------------------

std::string exe_path() { return ""; }

// The folder the page keeps in the browser's storage.
std::string user_data_dir() { return "/data"; }

std::string system_name() { return "web-wasm32"; }

// ---- programs and libraries ------------------------------------------------------------

int run_program(const std::vector<std::string>&, std::string*, bool) { return -1; }
int run_program_into(const std::vector<std::string>&, FILE*, bool) { return -1; }
std::vector<loaded_library_t> loaded_libraries() { return {}; }
bool load_library(const std::string&) { return false; }

// ---- the process ---------------------------------------------------------------------

// Closing the tab ends a page; there is nothing to catch.
void on_stop_signals(void (*)(int)) {}

} // namespace ember::platform
