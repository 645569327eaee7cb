// Packing a game for the web: the game folder turned into a page for a static
// web host, around a web engine built elsewhere (`make web`), whose files are
// copied as they are.
#pragma once
#include <string>

namespace ember::pack {

// Writes out_dir/<name>-web/ (index.html, ember.js, ember.wasm, game.tar, and
// icon.png when game.txt names a usable icon) and out_dir/<name>-web.zip with
// the same files at its root. The web engine is the folder $EMBER_WEB_DIR, else
// build-web/ of the source tree this program was built from. Reports on
// standard output, warnings and errors on standard error; returns the
// program's exit status: 0 when both were written.
int pack_web(const std::string& game_dir, const std::string& out_dir);

} // namespace ember::pack
