// ember --edit: the editors (a game folder shipped with the engine) run on
// another game's folder. The host finds the editors, makes the game's folder
// from the editors' starter game when it does not exist yet, and tells the
// editors which folder they edit (the script global editgame).
#pragma once
#include <string>

namespace ember::edit {

// The editors' folder: $EMBER_EDITORS_DIR, else editors/ beside the program,
// else the source tree's. False, with why, when none holds a script.
bool find_editors(std::string* dir, std::string* why);

// Makes game_dir from the starter game in the editors' folder when it does not
// exist or is an empty folder (a message for the player in *made); a folder
// with anything in it is left as it is, but for an empty "exports" folder
// made in it when missing (where the sound editor exports WAVs); sounds are
// then made without a sound device too. Takes the folder's lock
// (.ember-edit-lock, holding this process's id, removed at exit), so a second
// editor on the same game is refused. False, with why, when it cannot be
// made, is not a folder or another running editor holds its lock.
bool prepare_game(const std::string& game_dir, const std::string& editors_dir, std::string* made, std::string* why);

} // namespace ember::edit
