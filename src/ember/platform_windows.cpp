#include "ember/platform.h"

#include <windows.h>
#include <shellapi.h>

namespace ember::platform {

void open_url(const std::string& url) {
    ShellExecuteA(NULL, "open", url.c_str(), NULL, NULL, SW_SHOWNORMAL);
}

} // namespace ember::platform
