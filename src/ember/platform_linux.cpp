#include "ember/platform.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace ember::platform {

// The opener is started through a short-lived intermediate child so that it
// is reparented and never left as a zombie of the engine.
void open_url(const std::string& url) {
    pid_t middle = fork();
    if (middle < 0) return;
    if (middle == 0) {
        pid_t pid;
        char* argv[] = {(char*)"xdg-open", (char*)url.c_str(), nullptr};
        posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
        _exit(0);
    }
    waitpid(middle, nullptr, 0);
}

} // namespace ember::platform
