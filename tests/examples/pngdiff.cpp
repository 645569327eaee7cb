// Compares two PNG images pixel by pixel, after decoding both to 8-bit RGBA.
// usage: pngdiff EXPECTED.png ACTUAL.png
// Exit status 0 when equal, 1 when they differ (size or pixels), 2 when a file
// cannot be decoded. The differences found are listed on standard output.
#include <lodepng.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct image_t {
    std::vector<unsigned char> rgba;
    unsigned w = 0, h = 0;
};

bool _load(const char* path, image_t& img) {
    unsigned err = lodepng::decode(img.rgba, img.w, img.h, path, LCT_RGBA, 8);
    if (err) std::printf("cannot decode %s: %s\n", path, lodepng_error_text(err));
    return err == 0;
}

std::string _colour(const unsigned char* p) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02X%02X%02X%02X", p[0], p[1], p[2], p[3]);
    return text;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pngdiff EXPECTED.png ACTUAL.png\n");
        return 2;
    }
    image_t want, got;
    if (!_load(argv[1], want) || !_load(argv[2], got)) return 2;
    if (want.w != got.w || want.h != got.h) {
        std::printf("size differs: expected %u x %u, got %u x %u\n", want.w, want.h, got.w, got.h);
        return 1;
    }
    const size_t shown = 8;
    size_t bad = 0;
    for (unsigned y = 0; y < want.h; y++) {
        for (unsigned x = 0; x < want.w; x++) {
            const unsigned char* a = &want.rgba[4 * ((size_t)y * want.w + x)];
            const unsigned char* b = &got.rgba[4 * ((size_t)y * got.w + x)];
            if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3]) continue;
            if (bad++ < shown)
                std::printf("pixel (%u, %u): expected %s, got %s\n", x, y, _colour(a).c_str(), _colour(b).c_str());
        }
    }
    if (bad == 0) return 0;
    if (bad > shown) std::printf("... and %zu more\n", bad - shown);
    std::printf("%zu of %u pixels differ\n", bad, want.w * want.h);
    return 1;
}
