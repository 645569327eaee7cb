// Packing a game for Windows players from any system: the game folder beside
// a Windows engine built elsewhere (`make windows`), whose files are copied
// as they are.
#pragma once
#include <string>

namespace ember::pack {

// Writes out_dir/<name>-windows/ (<name>.exe, libxmp.dll, licences/, game/ and
// ember-package.txt, the package the program recognises as its own) and
// out_dir/<name>-windows.zip holding it as the folder <name>/. The Windows
// engine is the folder $EMBER_WINDOWS_DIR, else build-windows/ of the source
// tree this program was built from. Reports on standard output, warnings and
// errors on standard error; returns the program's exit status: 0 when both
// were written.
int pack_windows(const std::string& game_dir, const std::string& out_dir);

} // namespace ember::pack
