#include "pack.h"

#include "ember/core.h"
#include "ember/debug.h"
#include "ember/lua.h"
#include "ember/platform.h"
#include "ember/window.h"
#include "ember/host_api.h"

#include <SDL.h>
#include <lodepng.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace fs = std::filesystem;

namespace ember::pack {

// ---- module state ---------------------------------------------------------------------

// The file that marks a folder as a package, and the package's game folder.
static const char __marker[] = "ember-package.txt";
static const char __game_folder[] = "game";

// Libraries every player's system has, or must take from its own system to
// talk to its display and sound: the C and C++ runtime, the sanitizers'
// runtime, the X11, Wayland and OpenGL stack, the sound servers and the
// system services they use. They are not bundled, and neither is what only
// they need.
static const char* const __system_prefixes[] = {
    "ld-linux", "linux-vdso", "libc.so", "libm.so", "libmvec.so", "libpthread.so", "libdl.so", "librt.so",
    "libresolv.so", "libutil.so", "libanl.so", "libBrokenLocale.so", "libstdc++.so", "libgcc_s.so",
    "libasan.so", "libubsan.so", "liblsan.so", "libtsan.so",
    "libX", "libxcb", "libxkbcommon", "libxshmfence", "libwayland-", "libdecor-", "libdrm", "libgbm",
    "libGL", "libEGL", "libOpenGL", "libvulkan", "libva", "libvdpau",
    "libasound", "libpulse", "libjack", "libpipewire", "libsndio", "libdbus-", "libudev", "libsystemd",
};

// Game files that are the game maker's, not the game's: top-level names (the editors
// keep unsaved work in .ember-edit-recovery, a copy of one they could not read in
// its .bak, their lock in .ember-edit-lock, the sounds file they could not read in
// sounds.lua.bak, and write exported sounds into exports).
static const char* const __not_shipped[] = {
    "log.txt", "captures", "recordings", "replays", ".ember-edit-recovery", ".ember-edit-recovery.bak",
    ".ember-edit-lock", "sounds.lua.bak", "exports"};

constexpr size_t __max_game_txt = 64 * 1024;
constexpr unsigned __max_icon_side = 1024;

static std::string _trim(const std::string& s);
static bool _system_library(const std::string& soname);
static std::vector<std::string> _library_names_in(const std::string& path);
static std::map<std::string, std::vector<std::string>> _packages_of(const std::vector<std::string>& paths);
static bool _not_shipped(const fs::path& relative);
static bool _made_by_a_packer(const fs::path& path, bool folder, const std::string& name);
static void _check_script(const fs::path& path, const fs::path& relative);
static bool _inside(const fs::path& path, const fs::path& root);
static bool _write_text(const fs::path& path, const std::string& text);
static bool _set_run_path(const fs::path& file, const std::string& run_path);
static std::string _touch_controls(const std::string& value, const std::string& where, std::vector<std::string>* notes);

// ---- the game's own description ----------------------------------------------------------

game_info_t read_game_info(const std::string& dir, const std::string& default_name, bool packaged) {
    game_info_t info;
    std::string text, name, title;
    // A larger file is refused from its size, before it is read.
    const platform::read_t got = platform::read_file(dir + "/game.txt", text, false, __max_game_txt);
    if (got == platform::read_t::too_large) {
        info.notes.push_back("'game.txt' is larger than 64 KB; it is ignored.");
    } else if (got != platform::read_t::ok && got != platform::read_t::cannot_open) {
        info.notes.push_back("Could not read 'game.txt'.");
    }
    size_t line_no = 0;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        const std::string line = _trim(text.substr(at, end - at));
        at = end + 1;
        line_no++;
        if (line.empty() || line[0] == '#') continue;
        const size_t eq = line.find('=');
        const std::string where = "game.txt, line " + std::to_string(line_no) + ": ";
        if (eq == std::string::npos) {
            info.notes.push_back(where + "expected 'key = value'.");
            continue;
        }
        const std::string key = _trim(line.substr(0, eq));
        std::string value = _trim(line.substr(eq + 1));
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (key == "name") {
            name = value;
        } else if (key == "title") {
            title = value;
        } else if (key == "icon") {
            // Only a file of the game folder: a link or path leading out would
            // publish a file the game maker never meant to share.
            std::error_code ec;
            const fs::path root = fs::canonical(dir, ec);
            const fs::path icon = fs::weakly_canonical(fs::path(dir) / value, ec);
            if (!value.empty() && (ec || !_inside(icon, root))) {
                info.notes.push_back(where + "the icon '" + value + "' lies outside the game folder; it is not used.");
            } else {
                info.icon = value;
            }
        } else if (key == "touch") {
            info.touch = _touch_controls(value, where, &info.notes);
        } else if (key == "touch_labels") {
            info.touch_labels = value;
        } else {
            info.notes.push_back(where + "unknown key '" + key + "' (known: name, title, icon, touch, touch_labels).");
        }
    }
    info.name = safe_name(name.empty() ? default_name : name);
    if (!title.empty()) {
        info.title = title;
    } else if (!name.empty()) {
        info.title = name;
    } else {
        info.title = packaged && !default_name.empty() ? default_name : "EMBER";
    }
    return info;
}

// The web page's on-screen controls as game.txt lists them ("pad, a, b"),
// each known one once, in the order written; "none" alone shows none (the
// canvas is the only control). An unknown word is noted and left out.
static std::string _touch_controls(const std::string& value, const std::string& where, std::vector<std::string>* notes) {
    static const char* const known[] = {"pad", "a", "b", "c", "menu"};
    if (_trim(value) == "none") return "none";
    std::string list;
    for (size_t at = 0; at <= value.size();) {
        size_t end = value.find(',', at);
        if (end == std::string::npos) end = value.size();
        const std::string word = _trim(value.substr(at, end - at));
        at = end + 1;
        if (word.empty()) continue;
        if (std::find(std::begin(known), std::end(known), word) == std::end(known)) {
            notes->push_back(where + "unknown touch control '" + word + "' (known: pad, a, b, c, menu, or none).");
        } else if (("," + list + ",").find("," + word + ",") == std::string::npos) {
            list += (list.empty() ? "" : ",") + word;
        }
    }
    return list;  // "" (nothing known): the page's own controls
}

std::string safe_name(const std::string& text) {
    std::string name;
    for (unsigned char c : text) {
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                          c == '_' || c == '-';
        if (name.empty() && (c == '.' || c == '-' || !keep)) continue;
        name += keep ? (char)c : '-';
    }
    while (!name.empty() && name.back() == '-') name.pop_back();
    // Nothing left (a name in another alphabet): one drawn from the text, so
    // that two such games get their own data folders.
    if (name.empty() && !text.empty()) {
        uint32_t hash = 2166136261u;  // FNV-1a
        for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
        char digits[9];
        std::snprintf(digits, sizeof digits, "%08x", (unsigned)hash);
        name = std::string("game-") + digits;
    }
    if (name.empty()) name = "game";
    // The launcher sits beside the package's own entries and must not take
    // one's name (nor differ from one by case only, for other file systems).
    for (const char* entry : {__game_folder, "lib", "licences", __marker}) {
        const bool same = name.size() == std::strlen(entry) &&
                          std::equal(name.begin(), name.end(), entry, [](char a, char b) {
                              return std::tolower((unsigned char)a) == std::tolower((unsigned char)b);
                          });
        if (same) return "play-" + name;
    }
    return name;
}

void apply_game_info(const game_info_t& info) {
    for (const std::string& note : info.notes) debug::w_log(note);
    if (info.icon.empty()) return;
    auto it = gfx::__windows.find(ember::main_window);
    if (it == gfx::__windows.end()) return;

    const std::string failed = "Could not use '" + info.icon + "' as the window icon: ";
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
    std::string why;
    if (!_read_icon(info.icon, &rgba, &w, &h, &why)) {
        debug::w_log(failed + why);
        return;
    }
    SDL_Surface* icon =
        SDL_CreateRGBSurfaceWithFormatFrom(rgba.data(), (int)w, (int)h, 32, (int)w * 4, SDL_PIXELFORMAT_RGBA32);
    if (icon) {
        SDL_SetWindowIcon(it->second->sdl_window, icon);
        SDL_FreeSurface(icon);
    } else {
        debug::w_log(failed + SDL_GetError() + ".");
    }
}

// ---- packaged runs ----------------------------------------------------------------------

bool packaged(std::string* game_dir, std::string* name) {
    const std::string exe = platform::exe_path();
    if (exe.empty()) return false;
    const fs::path dir = fs::u8path(exe).parent_path();
    std::error_code ec;
    if (!fs::is_regular_file(dir / __marker, ec) || !fs::is_directory(dir / __game_folder, ec)) return false;
    *game_dir = (dir / __game_folder).string();
    // The program's name, without the extension Windows programs carry.
    std::string file = fs::u8path(exe).filename().string();
    std::string extension = file.size() > 4 ? file.substr(file.size() - 4) : "";
    for (char& c : extension) c = (char)std::tolower((unsigned char)c);
    if (extension == ".exe") file.resize(file.size() - 4);
    *name = safe_name(file);
    return true;
}

std::string choose_data_dir(const std::string& game_dir, bool game_dir_writable, const std::string& user_data,
                            const std::string& name) {
    if (game_dir_writable) return game_dir;
    if (user_data.empty()) return "";
    return user_data + "/" + name;
}

void use_data_dir(const std::string& name) {
    const std::string here = platform::current_dir();
    if (here.empty()) return;
    std::string dir = choose_data_dir(here, platform::dir_writable(here), platform::user_data_dir(), name);
    // Nowhere to write: the game folder it is, and each write reports its failure.
    if (dir.empty() || !platform::make_dirs(dir)) dir = here;
    debug::write_dir(dir);
}

// ---- packing ----------------------------------------------------------------------------

int pack(const std::string& game_dir, const std::string& out_dir) {
    std::error_code ec;
    const fs::path game = _game_folder(game_dir);
    if (game.empty()) return 1;
    const fs::path out = _out_folder(out_dir);
    if (out.empty()) return 1;
    const game_info_t info = read_game_info(game.string(), game.filename().string(), true);
    for (const std::string& note : info.notes) _warn(note);
    const std::string name = info.name;
    const fs::path root = out / name;
    const fs::path archive = out / (name + "-" + platform::system_name() + ".tar.gz");
    if (fs::exists(fs::symlink_status(root, ec)) && !fs::is_regular_file(root / __marker, ec)) {
        _error("'" + root.string() + "' is in the way and is not a package; remove it or pack elsewhere.");
        return 1;
    }

    // Everything is built beside the final folder and moved there when complete.
    const fs::path stage = out / ("." + name + ".partial~");
    fs::remove_all(stage, ec);
    if (!fs::create_directories(stage / "lib", ec) || !fs::create_directories(stage / "licences", ec)) {
        _error("cannot write in '" + out.string() + "'.");
        return 1;
    }
    auto fail = [&](const std::string& message) {
        _error(message);
        fs::remove_all(stage, ec);
        return 1;
    };

    // The libraries: this program's, walked from what it asks for, plus the
    // codec libraries the mixer names, which it loads only when a file needs one.
    std::vector<platform::loaded_library_t> loaded = platform::loaded_libraries();
    if (loaded.empty()) return fail("packing for players is not available on this system.");
    std::vector<std::string> roots = loaded[0].needed;
    for (const auto& lib : loaded) {
        if (lib.soname.rfind("libSDL2_mixer", 0) != 0) continue;
        for (const std::string& codec : _library_names_in(lib.path)) {
            if (!_system_library(codec) && platform::load_library(codec)) roots.push_back(codec);
        }
    }
    loaded = platform::loaded_libraries();
    std::map<std::string, const platform::loaded_library_t*> by_name;
    for (size_t i = 1; i < loaded.size(); i++) {
        by_name.emplace(loaded[i].soname, &loaded[i]);
        by_name.emplace(fs::path(loaded[i].path).filename().string(), &loaded[i]);
    }
    std::vector<const platform::loaded_library_t*> bundled;
    std::set<std::string> seen;
    while (!roots.empty()) {
        const std::string wanted = roots.back();
        roots.pop_back();
        if (!seen.insert(wanted).second || _system_library(wanted)) continue;
        auto found = by_name.find(wanted);
        if (found == by_name.end()) {
            _warn("'" + wanted + "' is asked for but not loaded; it is not bundled.");
            continue;
        }
        if (std::find(bundled.begin(), bundled.end(), found->second) != bundled.end()) continue;
        bundled.push_back(found->second);
        roots.insert(roots.end(), found->second->needed.begin(), found->second->needed.end());
    }

    // The program, under the game's name, finds the libraries beside it. The
    // run path is the kind that also serves the libraries' own needs and the
    // mixer's run-time loads, ahead of the player's system.
    const fs::path launcher = stage / name;
    if (!fs::copy_file(platform::exe_path(), launcher, ec)) return fail("cannot copy the engine: " + ec.message());
    fs::permissions(launcher, fs::perms(0755), ec);
    // Players need no debugging information; without strip it stays.
    platform::run_program({"strip", "--strip-debug", launcher.string()}, nullptr, true);
    if (!_set_run_path(launcher, "$ORIGIN/lib")) {
        return fail("patchelf could not set the engine's library path (is the package patchelf installed?).");
    }
    std::vector<std::string> lib_paths;
    for (const auto* lib : bundled) {
        const fs::path to = stage / "lib" / lib->soname;
        if (!fs::copy_file(lib->path, to, fs::copy_options::overwrite_existing, ec)) {
            return fail("cannot copy '" + lib->path + "': " + ec.message());
        }
        fs::permissions(to, fs::perms(0644), ec);
        if (lib->has_run_path && !_set_run_path(to, "$ORIGIN")) return fail("patchelf could not change " + lib->soname + ".");
        lib_paths.push_back(lib->path);
    }

    // Licences: each library's Debian package's copyright file.
    const auto packages = _packages_of(lib_paths);
    std::string list = "The libraries in lib/ and the packages they came from; each package's\n"
                       "copyright and licence terms are in the folder of its name.\n\n";
    for (const auto* lib : bundled) {
        auto it = packages.find(lib->path);
        if (it == packages.end()) {
            _warn("no licence found for " + lib->soname + " (not from a Debian package): add it to licences/ yourself.");
            list += lib->soname + ": unknown\n";
            continue;
        }
        std::string from;
        for (const std::string& package : it->second) {
            from += (from.empty() ? "" : ", ") + package;
            const fs::path dir = stage / "licences" / package;
            fs::create_directories(dir, ec);
            if (!fs::copy_file("/usr/share/doc/" + package + "/copyright", dir / "copyright",
                               fs::copy_options::overwrite_existing, ec)) {
                _warn("no copyright file for the package " + package + ".");
            }
        }
        list += lib->soname + ": " + from + "\n";
    }
    if (!_write_text(stage / "licences" / "libraries.txt", list)) return fail("cannot write the licence list.");

    if (!_copy_game(game.string(), (stage / __game_folder).string(), out.string())) return fail("cannot copy the game's files.");
    const std::string note = "This folder holds the game \"" + info.title + "\", made with the Ember engine.\n"
                             "Run ./" + name + " to play (its options are the engine's: try --help).\n"
                             "The game is in game/, the libraries it needs in lib/, their licences in licences/.\n"
                             "The game writes its log and saves in game/ when it may, else in\n"
                             "$XDG_DATA_HOME/" + name + "/ (normally ~/.local/share/" + name + "/).\n";
    if (!_write_text(stage / __marker, note)) return fail("cannot write " + std::string(__marker) + ".");

    fs::remove_all(root, ec);
    fs::rename(stage, root, ec);
    if (ec) return fail("cannot move the package to '" + root.string() + "': " + ec.message());

    // The archive is written into a file made fresh (whatever was left or
    // planted under its temporary name is removed, never written through)
    // and renamed into place when whole.
    const fs::path partial = archive.string() + ".partial~";
    fs::remove(partial, ec);
    FILE* into = platform::create_new(partial.string());
    if (!into) {
        _error("cannot write '" + partial.string() + "': " + std::strerror(errno));
        return 1;
    }
    const int status = platform::run_program_into({"tar", "-cz", "-f", "-", "-C", out.string(), "--owner=0",
                                                   "--group=0", "--numeric-owner", "--", name},
                                                  into, false);
    const bool closed = std::fclose(into) == 0;
    if (status != 0 || !closed) {
        fs::remove(partial, ec);
        _error("tar could not write the archive '" + archive.string() + "'.");
        return 1;
    }
    fs::rename(partial, archive, ec);
    if (ec) {
        fs::remove(partial, ec);
        _error("cannot write '" + archive.string() + "'.");
        return 1;
    }
    const uintmax_t size = fs::file_size(archive, ec);
    std::printf("Packed '%s' with %zu libraries: %s/ and %s (%.1f MB)\n", info.title.c_str(), bundled.size(),
                root.string().c_str(), archive.string().c_str(), ec ? 0.0 : size / 1e6);
    return 0;
}

// ---- shared by the packers ----------------------------------------------------------------

std::string _game_folder(const std::string& game_dir) {
    std::error_code ec;
    const fs::path game = fs::canonical(game_dir, ec);
    if (ec || !fs::is_directory(game, ec) || !fs::is_regular_file(game / "script", ec)) {
        _error("'" + game_dir + "' is not a game folder (a folder with a file \"script\").");
        return "";
    }
    return game.string();
}

std::string _out_folder(const std::string& out_dir) {
    std::error_code ec;
    fs::create_directories(out_dir, ec);
    const fs::path out = fs::canonical(out_dir, ec);
    if (ec || !fs::is_directory(out, ec)) {
        _error("cannot make the folder '" + out_dir + "'.");
        return "";
    }
    return out.string();
}

// A link to a file of the game folder ships the file; links leading outside
// it, links to folders and anything that is not a file or folder are left out
// (and named).
bool _copy_game(const std::string& from_dir, const std::string& to_dir, const std::string& out_dir) {
    const fs::path from = from_dir, to = to_dir, out = out_dir;
    std::error_code ec;
    if (!fs::create_directories(to, ec)) return false;
    const std::string name = read_game_info(from_dir, from.filename().string(), true).name;
    fs::recursive_directory_iterator it(from, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        const fs::path path = it->path();
        const fs::path relative = path.lexically_relative(from);
        if (_not_shipped(relative) || fs::equivalent(path, out, ec)) {
            it.disable_recursion_pending();
            continue;
        }
        const fs::file_status link = it->symlink_status(ec);
        if (_made_by_a_packer(path, fs::is_directory(link), name)) {
            _warn("'" + relative.string() + "' is a package made earlier; it is left out.");
            it.disable_recursion_pending();
            continue;
        }
        if (fs::is_directory(link)) {
            if (!fs::create_directories(to / relative, ec) && ec) return false;
        } else if (fs::is_regular_file(fs::status(path, ec)) && !ec) {
            if (fs::is_symlink(link) && !_inside(fs::canonical(path, ec), from)) {
                _warn("'" + relative.string() + "' is a link to a file outside the game folder; it is left out.");
                continue;
            }
            if (!fs::copy_file(path, to / relative, fs::copy_options::overwrite_existing, ec)) return false;
            _check_script(to / relative, relative);
        } else {
            _warn("'" + relative.string() + "' is not a file or folder of the game; it is left out.");
        }
    }
    return !ec;
}

bool _read_icon(const std::string& path, std::vector<unsigned char>* rgba, unsigned* w, unsigned* h,
                std::string* why) {
    std::string bytes;
    const platform::read_t got = platform::read_file(path, bytes, false);
    if (got != platform::read_t::ok) {
        *why = got == platform::read_t::too_large ? std::string("the file is larger than ") +
                                                        platform::max_read_text + ", the most the engine reads."
                                                  : std::string("the file cannot be read.");
        return false;
    }
    const unsigned char* png = (const unsigned char*)bytes.data();
    lodepng::State state;
    unsigned error = lodepng_inspect(w, h, &state, png, bytes.size());
    if (!error && (*w > __max_icon_side || *h > __max_icon_side)) {
        *why = "larger than " + std::to_string(__max_icon_side) + " pixels a side.";
        return false;
    }
    if (!error) error = lodepng::decode(*rgba, *w, *h, png, bytes.size());
    if (error) {
        *why = std::string(lodepng_error_text(error)) + ".";
        return false;
    }
    return true;
}

void _error(const std::string& message) { std::fprintf(stderr, "ember: %s\n", message.c_str()); }
void _warn(const std::string& message) { std::fprintf(stderr, "ember: warning: %s\n", message.c_str()); }

// ---- internals --------------------------------------------------------------------------

static std::string _trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

static bool _system_library(const std::string& soname) {
    for (const char* prefix : __system_prefixes) {
        if (soname.rfind(prefix, 0) == 0) return true;
    }
    return false;
}

// Shared library names (libNAME.so, libNAME.so.1.2) among the strings of a
// file: a library that loads others by name carries their names.
static std::vector<std::string> _library_names_in(const std::string& path) {
    std::string bytes;
    std::vector<std::string> names;
    if (platform::read_file(path, bytes, false) != platform::read_t::ok) return names;
    for (size_t at = 0; at < bytes.size();) {
        size_t end = bytes.find('\0', at);
        if (end == std::string::npos) end = bytes.size();
        const std::string s = bytes.substr(at, std::min<size_t>(end - at, 256));
        at = end + 1;
        const size_t so = s.find(".so");
        if (s.size() > 200 || s.rfind("lib", 0) != 0 || so == std::string::npos || so <= 3) continue;
        const bool name_ok = std::all_of(s.begin(), s.begin() + so, [](unsigned char c) {
            return std::isalnum(c) || c == '_' || c == '-' || c == '+' || c == '.';
        });
        bool version_ok = true;  // nothing, or dot-separated numbers
        for (size_t i = so + 3; i < s.size(); i++) {
            const bool dot = s[i] == '.';
            if (!(dot || std::isdigit((unsigned char)s[i])) || (dot && (i + 1 == s.size() || s[i + 1] == '.'))) {
                version_ok = false;
            }
        }
        if (name_ok && version_ok && std::find(names.begin(), names.end(), s) == names.end()) names.push_back(s);
    }
    return names;
}

static bool _not_shipped(const fs::path& relative) {
    const std::string top = relative.begin()->string();
    for (const char* name : __not_shipped) {
        if (top == name) return true;
    }
    for (const fs::path& part : relative) {
        const std::string s = part.string();
        if (s == ".git" || s == ".svn" || s == ".hg" || s.find(".tmp~") != std::string::npos ||
            s.find(".partial~") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// A package of any target, or the archive of one of this game's, left in the
// game folder by an earlier pack into it: a package folder holds the packers'
// marker file, or the page's engine and game archive.
static bool _made_by_a_packer(const fs::path& path, bool folder, const std::string& name) {
    std::error_code ec;
    if (folder) {
        return fs::is_regular_file(path / __marker, ec) ||
               (fs::is_regular_file(path / "game.tar", ec) && fs::is_regular_file(path / "ember.wasm", ec));
    }
    const std::string file = path.filename().string();
    const std::string start = name + "-";
    if (file.compare(0, start.size(), start) != 0) return false;
    const std::string rest = file.substr(start.size());
    return rest == "web.zip" || rest == "windows.zip" || rest == platform::system_name() + ".tar.gz";
}

// A game's script and its .lua files are compiled as they ship: one that
// cannot load is said with its file and line, before any player finds it.
static void _check_script(const fs::path& path, const fs::path& relative) {
    std::string extension = relative.extension().string();
    for (char& c : extension) c = (char)std::tolower((unsigned char)c);
    if (relative != "script" && extension != ".lua") return;
    std::string code;
    if (platform::read_file(path.string(), code, false) != platform::read_t::ok) return;
    const std::string error = lua::compile_error(code, relative.generic_string());
    if (!error.empty()) _warn(error + " (the packed game will not load it)");
}

// Whether path lies inside the folder root (both without links).
static bool _inside(const fs::path& path, const fs::path& root) {
    const fs::path relative = path.lexically_relative(root);
    return !relative.empty() && *relative.begin() != "..";
}


// Which Debian packages installed each of paths, asked of dpkg once for all
// of them (a library may be known under its link's name or its file's, with
// or without /usr in front).
static std::map<std::string, std::vector<std::string>> _packages_of(const std::vector<std::string>& paths) {
    std::map<std::string, std::vector<std::string>> result;
    std::map<std::string, std::vector<std::string>> asked;  // each name dpkg may know, to the paths behind it
    for (const std::string& path : paths) {
        std::error_code ec;
        std::vector<std::string> names = {path, fs::canonical(path, ec).string()};
        for (size_t i = 0, n = names.size(); i < n; i++) {
            if (names[i].rfind("/lib", 0) == 0) names.push_back("/usr" + names[i]);
        }
        for (const std::string& name : names) {
            if (!name.empty()) asked[name].push_back(path);
        }
    }
    if (asked.empty()) return result;
    std::vector<std::string> args = {"dpkg-query", "-S"};
    for (const auto& [name, _] : asked) args.push_back(name);
    std::string out;
    platform::run_program(args, &out, true);  // some names are unknown to dpkg: not an error
    for (size_t at = 0; at < out.size();) {
        size_t end = out.find('\n', at);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(at, end - at);
        at = end + 1;
        const size_t colon = line.find(": ");
        if (colon == std::string::npos || line.rfind("diversion", 0) == 0) continue;
        auto it = asked.find(line.substr(colon + 2));
        if (it == asked.end()) continue;
        std::vector<std::string> packages;
        std::string list = line.substr(0, colon);
        for (size_t p = 0; p <= list.size();) {
            size_t comma = list.find(", ", p);
            if (comma == std::string::npos) comma = list.size();
            std::string package = list.substr(p, comma - p);
            package = package.substr(0, package.find(':'));  // without the architecture
            if (!package.empty()) packages.push_back(package);
            p = comma + 2;
        }
        for (const std::string& path : it->second) {
            if (!result.count(path)) result[path] = packages;
        }
    }
    return result;
}

static bool _write_text(const fs::path& path, const std::string& text) {
    return platform::replace_file(path.string(), text.data(), text.size(), false) == platform::write_t::ok;
}

// The old kind of run path (DT_RPATH) is searched for every library the
// program loads, and before LD_LIBRARY_PATH.
static bool _set_run_path(const fs::path& file, const std::string& run_path) {
    return platform::run_program({"patchelf", "--force-rpath", "--set-rpath", run_path, file.string()}, nullptr,
                                 false) == 0;
}


} // namespace ember::pack
