// The graphics system as the engine starts it (SDL video, the reserved chunk,
// then graphics), once for a whole test program (GraphicsEnv) or once for a
// test suite (a fixture derived from GraphicsSuite, at scale 1).
#pragma once
#include "ember/debug.h"
#include "ember/gfx.h"
#include "ember/memory.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace test {

class GraphicsEnv : public ::testing::Environment {
public:
    void SetUp() override {
        ember::debug::start_log("log.txt");
        ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
        ASSERT_TRUE(ember::memory::newchk(163840, "_ember_"));
        ember::gfx::init_gfx(128, 128, 4);
    }
    void TearDown() override {
        ember::gfx::shutdown_gfx();
        ember::memory::freemem();
        SDL_Quit();
    }
};

class GraphicsSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        SDL_Init(SDL_INIT_VIDEO);
        ember::memory::newchk(163840, "_ember_");
        ember::gfx::init_gfx(128, 128, 1);
    }
    static void TearDownTestSuite() {
        ember::gfx::shutdown_gfx();
        ember::memory::freemem();
        SDL_Quit();
    }
};

} // namespace test
