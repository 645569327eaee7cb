// Turn-based trigonometry, the xorshift random generator and numeric helpers.
// Angles are in turns (1.0 is a full circle); sin is the negated sine.
#pragma once
#include <cstdint>

namespace ember::math {

constexpr double PI2 = 6.28318530718;

float cos(float a);
float sin(float a);
float atan2(float x, float y);
float twv(float a);
float warp(float a, float b, float n);
float dist(float xa, float ya, float xb, float yb);
float dist(float x, float y);
float sqrdist(float xa, float ya, float xb, float yb);
float sqrdist(float x, float y);
float lerp(float a, float b, float i);
float sqr(float a);
int sqr(int a);
float cub(float a);
int cub(int a);
float pow(float a, float p);
float sqrt(float a);
float flr(float a);
float round(float a);
float ceil(float a);
float abs(float a);
int abs(int a);
float sgn(float a);
float sgn(int a);
float mod(float a, float b);
int mod(int a, int b);
void swap(float* a, float* b);
void swap(int* a, int* b);

void srand(int seed);
uint32_t rnd();
float rnd(int n);
float rnd(float n);
int irnd(int n);
int irnd(float n);

} // namespace ember::math
