// Small helpers shared by the unit tests.
#pragma once
#include "ember/debug.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace test {

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Byte-form data string of a w x h surface whose pixel (x, y) is f(x, y).
template <class F>
std::string surface_data(unsigned w, unsigned h, F f) {
    std::string s = std::to_string(w) + ":";
    char hex[3];
    for (unsigned y = 0; y < h; y++)
        for (unsigned x = 0; x < w; x++) {
            std::snprintf(hex, sizeof hex, "%02X", f(x, y) & 0xFF);
            s += hex;
        }
    return s;
}

// Sends the mixed sound to a raw file (signed 16-bit stereo), written a little
// faster than real time; for a static initializer, before SDL starts.
inline void set_env(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

inline bool use_disk_audio() {
    set_env("SDL_AUDIODRIVER", "disk");
    set_env("SDL_DISKAUDIODELAY", "1");
    return true;
}

// A text file as written, with Windows' line ends read as '\n'.
inline std::string read_text(const std::string& path) {
    std::string text = read_file(path), out;
    for (size_t i = 0; i < text.size(); i++)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
    return out;
}

inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a text file written on Windows
        lines.push_back(line);
    }
    return lines;
}

// Captures the engine's log lines: restarts the log into a file of its own and
// reads back what was written after construction (the log's opening lines are
// skipped).
class LogCapture {
public:
    explicit LogCapture(std::string path = "capture_log.txt") : path_(std::move(path)) {
        ember::debug::start_log(path_);
        skip_ = split_lines(read_file(path_)).size();
    }
    std::vector<std::string> lines() const {
        auto all = split_lines(read_file(path_));
        return std::vector<std::string>(all.begin() + std::min(skip_, all.size()), all.end());
    }
    // True when some captured line equals line exactly.
    bool has(const std::string& line) const {
        for (const auto& l : lines())
            if (l == line) return true;
        return false;
    }
    std::string text() const {
        std::string t;
        for (const auto& l : lines()) t += l + "\n";
        return t;
    }

private:
    std::string path_;
    size_t skip_ = 0;
};

} // namespace test
