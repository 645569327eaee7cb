// A test whose sound goes to SDL's disk audio driver (test::use_disk_audio),
// one raw file per test, read back as the left channel of everything mixed.
#pragma once
#include "ember/audio.h"
#include "support.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace test {

class DiskAudio : public ::testing::Test {
protected:
    void open() {
        out_ = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".raw";
        set_env("SDL_DISKAUDIOFILE", out_.c_str());
        ember::audio::init_audio(1.0f, 1.0f);
    }
    // The left channel of everything mixed.
    std::vector<int16_t> close() {
        ember::audio::shutdown_audio();
        const std::string raw = read_file(out_);
        std::vector<int16_t> left;
        for (size_t i = 0; i + 3 < raw.size(); i += 4) left.push_back((int16_t)((uint8_t)raw[i] | (uint8_t)raw[i + 1] << 8));
        return left;
    }
    std::string out_;
};

} // namespace test
