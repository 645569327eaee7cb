#include "pack_windows.h"

#include "pack.h"

#include "ember/platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace ember::pack {

// ---- module state ---------------------------------------------------------------------

// What `make windows` leaves in build-windows/ that a package ships.
static const std::vector<std::string> __engine_files = {"ember.exe", "libxmp.dll", "licences/libraries.txt"};

static std::string _windows_name(const std::string& name);
static bool _copy_tree(const fs::path& from, const fs::path& to);
static void _drop_unholdable(const fs::path& game);

// ---- packing --------------------------------------------------------------------------

int pack_windows(const std::string& game_dir, const std::string& out_dir) {
    std::error_code ec;
    const fs::path game = _game_folder(game_dir);
    if (game.empty()) return 1;
    std::string engine_dir;
    if (!_find_prebuilt("EMBER_WINDOWS_DIR", "build-windows", __engine_files, "windows", &engine_dir)) return 1;
    const fs::path engine = engine_dir;
    const fs::path out = _out_folder(out_dir);
    if (out.empty()) return 1;
    const game_info_t info = read_game_info(game.string(), game.filename().string(), true);
    for (const std::string& note : info.notes) _warn(note);
    const std::string name = _windows_name(info.name);
    const fs::path root = out / (name + "-windows");
    const fs::path zip = out / (name + "-windows.zip");
    if (fs::exists(fs::symlink_status(root, ec)) && !fs::is_regular_file(root / "ember-package.txt", ec)) {
        _error("'" + root.string() + "' is in the way and is not a package; remove it or pack elsewhere.");
        return 1;
    }

    // Built beside the final folder (".tmp~": the game's copy skips it, so
    // packing into the game folder never copies the package into itself).
    const fs::path stage = out / ("." + name + "-windows.tmp~");
    fs::remove_all(stage, ec);
    if (!fs::create_directories(stage, ec)) {
        _error("cannot write in '" + out.string() + "'.");
        return 1;
    }
    auto fail = [&](const std::string& message) {
        _error(message);
        fs::remove_all(stage, ec);
        return 1;
    };
    // The program under the game's name finds its game folder beside it.
    if (!fs::copy_file(engine / "ember.exe", stage / (name + ".exe"), ec) ||
        !fs::copy_file(engine / "libxmp.dll", stage / "libxmp.dll", ec)) {
        return fail("cannot copy the Windows engine from '" + engine.string() + "': " + ec.message());
    }
    if (!_copy_tree(engine / "licences", stage / "licences")) return fail("cannot copy the licences.");
    if (!_copy_game(game.string(), (stage / "game").string(), out.string())) {
        return fail("cannot copy the game's files.");
    }
    _drop_unholdable(stage / "game");
    const std::string note = "This folder holds the game \"" + info.title + "\", made with the Ember engine.\r\n"
                             "Double-click " + name + ".exe to play; nothing needs to be installed.\r\n"
                             "The game is in game\\, the licences of the libraries in the program in licences\\.\r\n"
                             "The game writes its log and saves in game\\ when it may, else in\r\n"
                             "%APPDATA%\\" + name + "\\.\r\n";
    const fs::path marker = stage / "ember-package.txt";
    if (platform::replace_file(marker.string(), note.data(), note.size(), false) != platform::write_t::ok) {
        return fail("cannot write '" + marker.string() + "'.");
    }
    fs::remove_all(root, ec);
    fs::rename(stage, root, ec);
    if (ec) return fail("cannot move the package to '" + root.string() + "': " + ec.message());

    // The zip holds the folder as <name>/.
    std::vector<std::string> names;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) names.push_back(it->path().lexically_relative(root).generic_string());
    }
    std::sort(names.begin(), names.end());
    std::string why;
    if (!_write_zip(zip.string(), root.string(), names, name + "/", &why)) {
        _error("cannot write the zip '" + zip.string() + "': " + why);
        return 1;
    }
    const uintmax_t size = fs::file_size(zip, ec);
    std::printf("Packed '%s' for Windows: %s/ and %s (%.1f MB)\n", info.title.c_str(), root.string().c_str(),
                zip.string().c_str(), ec ? 0.0 : size / 1e6);
    return 0;
}

// ---- internals --------------------------------------------------------------------------

// Windows refuses a few names for any file, whatever the extension.
static std::string _windows_name(const std::string& name) {
    std::string upper = name;
    for (char& c : upper) c = (char)std::toupper((unsigned char)c);
    const std::string base = upper.substr(0, upper.find('.'));
    static const char* const reserved[] = {"CON", "PRN", "AUX", "NUL"};
    bool taken = std::find(std::begin(reserved), std::end(reserved), base) != std::end(reserved);
    taken |= base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0) && base[3] >= '1' &&
             base[3] <= '9';
    return taken ? "play-" + name : name;
}

// Why Windows cannot hold a file or folder of this name, or "": a device's
// name (with any extension), a character it refuses, or a trailing dot or space.
static std::string _unholdable(const std::string& name) {
    for (unsigned char c : name) {
        if (c < 32 || std::strchr("<>:\"\\|?*", c)) return "has a character Windows refuses in names";
    }
    if (name.back() == '.' || name.back() == ' ') return "ends with a dot or space, which Windows drops";
    if (_windows_name(name) != name) return "is a device's name on Windows";
    return "";
}

// Leaves out of the copied game what Windows could not hold, each with a
// warning: names it refuses, and a name that differs from another in the same
// folder only by case (the first in sorted order stays).
static void _drop_unholdable(const fs::path& game) {
    std::error_code ec;
    std::vector<fs::path> folders = {game};
    while (!folders.empty()) {
        const fs::path folder = folders.back();
        folders.pop_back();
        std::vector<std::string> names;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        std::set<std::string> held;  // in upper case
        for (const std::string& name : names) {
            const fs::path path = folder / name;
            const std::string relative = path.lexically_relative(game).generic_string();
            std::string upper = name;
            for (char& c : upper) c = (char)std::toupper((unsigned char)c);
            std::string why = _unholdable(name);
            if (why.empty() && !held.insert(upper).second) why = "differs only by case from another name beside it";
            if (!why.empty()) {
                _warn("'" + relative + "' " + why + "; it is left out of the Windows package.");
                fs::remove_all(path, ec);
            } else if (fs::is_directory(fs::symlink_status(path, ec))) {
                folders.push_back(path);
            }
        }
    }
}

static bool _copy_tree(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::copy(from, to, fs::copy_options::recursive, ec);
    return !ec;
}

} // namespace ember::pack
