#include "edit.h"

#include "ember/audio.h"
#include "ember/platform.h"

#include <cstdlib>
#include <string>
#include <filesystem>

namespace fs = std::filesystem;

namespace ember::edit {

static bool _holds_editors(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(dir / "script", ec) && fs::is_directory(dir / "starter", ec);
}

// The folder the sound editor exports WAVs into (a script cannot make
// folders); packages leave it out. A game folder that cannot take it is
// still edited: the export then says why it failed.
static bool _make_exports(const fs::path& game) {
    std::error_code ec;
    fs::create_directory(game / "exports", ec);
    return true;
}

bool find_editors(std::string* dir, std::string* why) {
    if (const char* named = std::getenv("EMBER_EDITORS_DIR"); named && *named) {
        if (_holds_editors(named)) {
            *dir = named;
            return true;
        }
        *why = std::string("EMBER_EDITORS_DIR names '") + named + "', which holds no editors (script and starter/)";
        return false;
    }
    std::vector<fs::path> places;
    const std::string exe = platform::exe_path();
    if (!exe.empty()) places.push_back(fs::path(exe).parent_path() / "editors");
#ifdef EMBER_SOURCE_DIR
    places.push_back(fs::path(EMBER_SOURCE_DIR) / "editors");
#endif
    for (const fs::path& p : places)
        if (_holds_editors(p)) {
            *dir = p.string();
            return true;
        }
    *why = "no editors found beside the program";
#ifdef EMBER_SOURCE_DIR
    *why += " or in " EMBER_SOURCE_DIR "/editors";
#endif
    *why += "; set EMBER_EDITORS_DIR to their folder";
    return false;
}

bool prepare_game(const std::string& game_dir, const std::string& editors_dir, std::string* made, std::string* why) {
    // The sound editor makes and saves sounds without a sound device too.
    audio::silent_without_device(true);
    std::error_code ec;
    const fs::path game(game_dir);
    const fs::path starter = fs::path(editors_dir) / "starter";
    if (fs::exists(game, ec)) {
        if (!fs::is_directory(game, ec)) {
            *why = "'" + game_dir + "' is not a folder";
            return false;
        }
        if (!fs::is_empty(game, ec)) return _make_exports(game);
        // An empty folder (made just for the game) gets the starter game too.
        fs::copy(starter, game, fs::copy_options::recursive, ec);
        if (ec) {
            *why = "cannot copy the starter game into '" + game_dir + "': " + ec.message();
            return false;
        }
    } else {
        // Copied into a fresh folder beside it, then renamed into place, so
        // that a failed copy never leaves half a game behind.
        // "newgame/" (as a shell completes it) names the folder newgame.
        fs::path target = fs::absolute(game, ec).lexically_normal();
        if (target.filename().empty()) target = target.parent_path();
        const fs::path parent = target.parent_path();
        if (!platform::make_dirs(parent.string())) {
            *why = "cannot make the folder '" + parent.string() + "'";
            return false;
        }
        // The staging folder is made here, under a name nothing else holds, so
        // only what this run made is ever removed.
        fs::path staging;
        for (int n = 0; n < 100 && staging.empty(); n++) {
            const fs::path tried = parent / (target.filename().string() + ".new-game" + (n ? "-" + std::to_string(n) : ""));
            if (fs::create_directory(tried, ec)) staging = tried;
        }
        if (staging.empty()) {
            *why = "cannot make a folder beside '" + game_dir + "' to build the game in";
            return false;
        }
        fs::copy(starter, staging, fs::copy_options::recursive, ec);
        if (!ec) fs::rename(staging, target, ec);
        if (ec) {
            const std::string reason = ec.message();
            fs::remove_all(staging, ec);
            *why = "cannot make the game folder '" + game_dir + "': " + reason;
            return false;
        }
    }
    *made = "Made a new game in '" + game_dir + "' (script, sheet.png, flags.txt, map.tmj).";
    return _make_exports(game);
}

} // namespace ember::edit
