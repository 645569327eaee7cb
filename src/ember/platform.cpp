// What the platform layer does the same way on every system.
#include "ember/platform.h"

#include <vector>

namespace ember::platform {

static std::vector<void (*)(const std::string&)> __written_observers;

void on_written(void (*observer)(const std::string& path)) {
    for (auto o : __written_observers)
        if (o == observer) return;
    __written_observers.push_back(observer);
}

void note_written(const std::string& path) {
    for (auto o : __written_observers) o(path);
}

} // namespace ember::platform
