// What differs by operating system, behind one small interface.
#pragma once
#include <string>

namespace ember::platform {

// Opens a URL or document with the desktop's default handler, without
// waiting for it. The text is passed as one argument, never to a shell.
void open_url(const std::string& url);

} // namespace ember::platform
