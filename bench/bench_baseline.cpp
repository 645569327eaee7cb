// What SDL's own presentation costs, without the engine: a 128 x 128
// streaming texture filled by memcpy, scaled by the software renderer into a
// 512 x 512 window. The engine's _flip is measured against it.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

static void BM_sdl_present_baseline(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_InitSubSystem(SDL_INIT_VIDEO);
    SDL_Window* win = SDL_CreateWindow("baseline", 0, 0, 512, 512, SDL_WINDOW_BORDERLESS);
    SDL_Renderer* ren = SDL_CreateRenderer(win, -1, SDL_RENDERER_SOFTWARE);
    SDL_RenderSetLogicalSize(ren, 128, 128);
    SDL_RenderSetIntegerScale(ren, SDL_TRUE);
    SDL_Texture* tex = SDL_CreateTexture(ren, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, 128, 128);
    std::vector<uint32_t> pixels(128 * 128);
    for (size_t i = 0; i < pixels.size(); i++) pixels[i] = 0xFF000000u | (uint32_t)(i * 2654435761u);
    for (auto _ : state) {
        void* dst;
        int pitch;
        SDL_LockTexture(tex, nullptr, &dst, &pitch);
        for (int y = 0; y < 128; y++) std::memcpy((char*)dst + y * pitch, &pixels[y * 128], 128 * 4);
        SDL_UnlockTexture(tex);
        SDL_RenderClear(ren);
        SDL_RenderCopy(ren, tex, nullptr, nullptr);
        SDL_RenderPresent(ren);
    }
    state.SetItemsProcessed(state.iterations() * 128 * 128);
    SDL_DestroyTexture(tex);
    SDL_DestroyRenderer(ren);
    SDL_DestroyWindow(win);
}
BENCHMARK(BM_sdl_present_baseline);
