// PNG inputs: each fuzz input is a PNG file, written where the engine's
// path-taking loaders can read it. In libFuzzer builds a custom mutator keeps
// most mutants parseable: it repairs chunk checksums after the ordinary
// mutations, and now and then re-encodes the image at another size, colour
// type, bit depth or interlacing, so the loaders see every kind of valid
// image as well as the broken ones.
#pragma once
#include "fuzz_common.h"

#include <lodepng.h>

#include <algorithm>
#include <cstring>
#include <random>

namespace fuzz {

// The input as a file, removed when the returned object goes.
struct png_file {
    std::string path;
    bool ok;
    png_file(const char* tag, const uint8_t* data, size_t size)
        : path(input_file(tag)), ok(write_input(path, data, size)) {}
    ~png_file() { unlink(path.c_str()); }
};

#ifdef EMBER_LIBFUZZER

inline uint32_t _be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

inline void _put_be32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)(v >> 24);
    p[1] = (uint8_t)(v >> 16);
    p[2] = (uint8_t)(v >> 8);
    p[3] = (uint8_t)v;
}

// Recomputes the checksum of every complete chunk after the signature.
inline void _fix_crcs(uint8_t* data, size_t size) {
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (size < 8 || std::memcmp(data, sig, 8) != 0) return;
    size_t at = 8;
    while (at + 12 <= size) {
        const uint32_t len = _be32(data + at);
        if (len > size - at - 12) break;
        _put_be32(data + at + 8 + len, lodepng_crc32(data + at + 4, len + 4));
        at += 12 + (size_t)len;
    }
}

// Decodes the input (or starts from a tiny image), changes its size or
// pixels, and encodes it again in a randomly chosen colour mode.
inline size_t _reencode(uint8_t* data, size_t size, size_t max_size, std::minstd_rand& rng) {
    unsigned char* img = nullptr;
    unsigned w = 0, h = 0;
    if (lodepng_decode32(&img, &w, &h, data, size) || (uint64_t)w * h > 512 * 512) {
        std::free(img);
        w = 1 + rng() % 8;
        h = 1 + rng() % 8;
        img = (unsigned char*)std::calloc((size_t)w * h, 4);
    }
    std::vector<uint8_t> px(img, img + (size_t)w * h * 4);
    std::free(img);

    auto rnd = [&rng](unsigned n) { return n ? (unsigned)(rng() % n) : 0u; };
    switch (rnd(4)) {
    case 0: {  // a new size, the old pixels tiled into it
        static const unsigned extents[] = {1, 2, 3, 7, 8, 9, 16, 31, 64, 255, 256, 257, 300, 1000};
        const unsigned nw = rnd(3) ? 1 + rnd(40) : extents[rnd(14)];
        const unsigned nh = rnd(3) ? 1 + rnd(40) : extents[rnd(14)];
        if ((uint64_t)nw * nh > 300 * 300) break;
        std::vector<uint8_t> out((size_t)nw * nh * 4);
        for (unsigned y = 0; y < nh; y++)
            for (unsigned x = 0; x < nw; x++)
                std::memcpy(&out[((size_t)y * nw + x) * 4], &px[((size_t)(y % h) * w + x % w) * 4], 4);
        px.swap(out);
        w = nw;
        h = nh;
        break;
    }
    case 1: {  // pixels set to a few colours (ink bands, palettes)
        uint8_t colours[4][4];
        for (auto& c : colours)
            for (auto& v : c) v = rnd(2) ? (uint8_t)rng() : (uint8_t)(rnd(2) * 255);
        const unsigned count = 1 + rnd(64);
        for (unsigned i = 0; i < count; i++) std::memcpy(&px[(size_t)rnd(w * h) * 4], colours[rnd(4)], 4);
        break;
    }
    case 2: {  // clear columns or rows (glyph separators)
        const bool cols = rnd(2);
        const unsigned at = rnd(cols ? w : h);
        for (unsigned i = 0; i < (cols ? h : w); i++) {
            const size_t p = cols ? (size_t)i * w + at : (size_t)at * w + i;
            std::memcpy(&px[p * 4], &px[0], 4);
        }
        break;
    }
    default:  // many colours
        for (unsigned i = 0; i < 16; i++) px[rnd((unsigned)px.size())] = (uint8_t)rng();
        break;
    }

    LodePNGState state;
    lodepng_state_init(&state);
    state.info_png.interlace_method = rnd(3) == 0;
    static const LodePNGColorType types[] = {LCT_GREY, LCT_RGB, LCT_PALETTE, LCT_GREY_ALPHA, LCT_RGBA};
    const LodePNGColorType type = types[rnd(5)];
    unsigned depth = 8;
    if (type == LCT_GREY) depth = 1u << rnd(5);  // 1, 2, 4, 8, 16
    else if (type == LCT_PALETTE) depth = 1u << rnd(4);
    else if (rnd(2)) depth = 16;
    state.encoder.auto_convert = rnd(4) == 0;
    state.info_png.color.colortype = type;
    state.info_png.color.bitdepth = depth;
    if (type == LCT_GREY || type == LCT_GREY_ALPHA)
        for (size_t i = 0; i < px.size(); i += 4) px[i + 1] = px[i + 2] = px[i];
    if (type == LCT_PALETTE) {
        const unsigned max = 1u << depth;
        std::vector<uint32_t> seen;
        for (size_t i = 0; i < px.size(); i += 4) {
            uint32_t v;
            std::memcpy(&v, &px[i], 4);
            if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
            if (seen.size() == max) {  // out of entries: reuse the first colour
                std::memcpy(&px[i], &seen[0], 4);
                continue;
            }
            seen.push_back(v);
            lodepng_palette_add(&state.info_png.color, px[i], px[i + 1], px[i + 2], px[i + 3]);
        }
    }
    unsigned char* out = nullptr;
    size_t out_size = 0;
    unsigned err = lodepng_encode(&out, &out_size, px.data(), w, h, &state);
    lodepng_state_cleanup(&state);
    size_t result = 0;
    if (!err && out_size <= max_size) {
        std::memcpy(data, out, out_size);
        result = out_size;
    }
    std::free(out);
    return result;
}

#endif // EMBER_LIBFUZZER

} // namespace fuzz

#ifdef EMBER_LIBFUZZER
extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size, unsigned int seed) {
    std::minstd_rand rng(seed);
    const unsigned choice = rng() % 10;
    if (choice < 3) {
        const size_t n = fuzz::_reencode(data, size, max_size, rng);
        if (n) return n;
    }
    size = LLVMFuzzerMutate(data, size, max_size);
    if (choice < 8) fuzz::_fix_crcs(data, size);
    return size;
}
#endif
