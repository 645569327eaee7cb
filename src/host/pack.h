// Sharing a game: a game's own name, title and icon from its "game.txt", the
// packer that turns a game folder into a folder and archive that run on a
// machine without the engine installed, and what a packaged run does
// differently (its fixed game folder, and a data folder the player can write).
#pragma once
#include <string>
#include <vector>

namespace ember::pack {

// ---- the game's own description ----------------------------------------------------------
// "game.txt" in the game folder, lines of `key = value` (blank lines and lines
// starting with # are skipped): name (used for the package, its launcher and
// the player's data folder), title (the window title), icon (a PNG file in the
// game folder), touch and touch_labels (the web page's on-screen controls).
// Every key is optional.
struct game_info_t {
    std::string name;                // safe as a file name; never empty
    std::string title;               // the window title to start with
    std::string icon;                // "" for none
    std::string touch;               // the page's controls: "none", or of pad, a, b, c, menu (comma-separated); "" for pad, a, b
    std::string touch_labels;        // the action buttons' labels, comma-separated as written; "" for the page's own
    std::vector<std::string> notes;  // what was wrong in game.txt, to log once the log is open
};

// Reads dir/game.txt. The name defaults to default_name (a folder's name); the
// title to game.txt's name, else to default_name when packaged, else "EMBER".
game_info_t read_game_info(const std::string& dir, const std::string& default_name, bool packaged);

// text with every byte other than ASCII letters, digits, '.', '_' and '-'
// made '-', without leading dots and dashes. When nothing is left, "game-"
// and eight hex digits drawn from text ("play-game" for no text); a name that is
// one of the package's own entries (game, lib, licences, ember-package.txt,
// in any case) gets "play-" in front.
std::string safe_name(const std::string& text);

// Logs the notes and sets the main window's icon; after the engine started.
void apply_game_info(const game_info_t& info);

// ---- packaged runs ----------------------------------------------------------------------
// A package holds the engine under the game's name, "ember-package.txt" beside
// it and the game in "game/".

// True when this program runs from a package; then *game_dir is the package's
// game folder and *name the program's file name.
bool packaged(std::string* game_dir, std::string* name);

// Where a packaged game keeps its log and saves: its own folder when writable,
// else user_data/name; "" when neither exists.
std::string choose_data_dir(const std::string& game_dir, bool game_dir_writable, const std::string& user_data,
                            const std::string& name);

// Chooses (and makes) the data folder of the game in the working folder and
// sends the log and the game's writes there.
void use_data_dir(const std::string& name);

// ---- packing ----------------------------------------------------------------------------
// Writes out_dir/<name>/ and out_dir/<name>-<system>.tar.gz for the game in
// game_dir, reporting on standard output and errors on standard error.
// Returns the program's exit status: 0 when both were written.
int pack(const std::string& game_dir, const std::string& out_dir);

// ---- shared by the packers (pack_web.cpp, pack_windows.cpp) ---------------------------------------------------

// game_dir as a path without links when it is a game folder (one with a file
// "script"), else "" with the error said.
std::string _game_folder(const std::string& game_dir);

// out_dir, made when missing, as a path without links; "" with the error said.
std::string _out_folder(const std::string& out_dir);

// Copies the game's files into the new folder to, as a package ships them:
// without what the game maker's runs left there (logs, captures, exports,
// version control, out_dir when it lies inside, the packers' staging folders,
// packages and archives packed into the game folder before), links leading
// outside and anything that is not a file or folder (each named in a warning).
// A script or .lua file that does not compile is warned of with its file and line.
bool _copy_game(const std::string& from, const std::string& to, const std::string& out_dir);

// Reads the PNG at path as the window icon takes it (at most 1024 pixels a
// side), as w * h RGBA pixels; false with *why, a sentence, when it cannot.
bool _read_icon(const std::string& path, std::vector<unsigned char>* rgba, unsigned* w, unsigned* h,
                std::string* why);

// A prebuilt engine for another target, holding every one of files: the
// folder the environment variable env names (a folder named on purpose is
// never passed over), else `folder` of the source tree this program was built
// from; false with the error said (how to get one: `make <make_target>`).
bool _find_prebuilt(const char* env, const char* folder, const std::vector<std::string>& files,
                    const char* make_target, std::string* dir);

// A zip archive at zip, of the named files below dir, each stored as prefix
// and its name, compressed; written into a fresh file beside zip (nothing
// already there is written through) and renamed into place when whole; false
// with *why.
bool _write_zip(const std::string& zip, const std::string& dir, const std::vector<std::string>& names,
                const std::string& prefix, std::string* why);

// "ember: message" and "ember: warning: message" on standard error.
void _error(const std::string& message);
void _warn(const std::string& message);

} // namespace ember::pack
