// Small helpers for game code written against the engine's native interface.
#pragma once
#include <functional>

// The last frame's duration in units of a 30-frames-per-second frame.
float dt30f();
// Percentage dice: true with the given chance.
bool chance(float percent);
bool chance(int percent);
// Draws a one-pixel outline, in color, of whatever draw draws; the caller then
// draws the shape itself on top.
void draw_outline(const std::function<void()>& draw, int color);
// Everything drawn afterwards comes out in one colour; with no argument the
// draw swap becomes the identity again.
void all_colors_to(int color);
void all_colors_to();
