#include "ember/console.h"

namespace ember::debug {

static bool __console = false;

void console_print(std::string text) {
    if (!__console) return;
    (void)text;
}

void console_print(std::string text, int) { console_print(text); }

void update_console() {
    if (!__console) return;
}

} // namespace ember::debug
