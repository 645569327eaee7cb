// Palettes from PNG files: any file must be refused with the palette left as
// it was, or give the image's distinct colours in order of first appearance.
#include "fuzz_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    fuzz::start_engine();
    fuzz::png_file file("palette", data, size);
    if (!file.ok) return 0;
    const std::vector<uint32_t> before(gfx::__plt, gfx::__plt + 256);
    const uint16_t before_len = gfx::__pltlen;

    const uint16_t n = gfx::palette(file.path);

    // The model: the distinct colours of the 24-bit decoding, at most 256.
    unsigned char* img = nullptr;
    unsigned w = 0, h = 0;
    const unsigned err = lodepng_decode24_file(&img, &w, &h, file.path.c_str());
    std::vector<uint32_t> colours;
    if (!err)
        for (size_t i = 0; i < (size_t)w * h && colours.size() < 256; i++) {
            const uint32_t c = (uint32_t)img[3 * i] << 16 | img[3 * i + 1] << 8 | img[3 * i + 2];
            if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
        }
    std::free(img);

    if (colours.empty()) {
        FUZZ_CHECK(n == 0 && gfx::__pltlen == before_len);
        for (int i = 0; i < 256; i++) FUZZ_CHECK(gfx::__plt[i] == before[i]);
    } else {
        FUZZ_CHECK(n == colours.size() && gfx::__pltlen == n);
        for (int i = 0; i < 256; i++) FUZZ_CHECK(gfx::__plt[i] == (colours[i % n] | 0xFF000000u));
        gfx::palette(std::vector<uint32_t>(before.begin(), before.begin() + before_len));
    }
    return 0;
}
