#include "utility.h"

#include "ember/gfx.h"
#include "ember/math.h"
#include "ember/time.h"

using namespace ember;

float dt30f() { return (float)time::dt() * 30.0f; }

bool chance(float percent) { return math::rnd(100.0f) < percent; }
bool chance(int percent) { return math::irnd(100) < percent; }

void draw_outline(const std::function<void()>& draw, int color) {
    all_colors_to(color);
    // The camera is subtracted from coordinates: each step moves the shape by
    // one pixel (right, left, down, up) and the last one puts it back.
    gfx::tcamera(-1, 0);
    draw();
    gfx::tcamera(2, 0);
    draw();
    gfx::tcamera(-1, -1);
    draw();
    gfx::tcamera(0, 2);
    draw();
    gfx::tcamera(0, -1);
    all_colors_to();
}

void all_colors_to(int color) {
    for (int i = 0; i < 256; i++) gfx::pal((uint8_t)i, (uint8_t)color, false);
}

void all_colors_to() {
    for (int i = 0; i < 256; i++) gfx::pal((uint8_t)i, (uint8_t)i, false);
}
