// Image fonts from PNG files: any file must be refused, or give a font whose
// glyphs draw, measure, export and re-import without touching memory the font
// does not own.
#include "fuzz_png.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    fuzz::start_engine();
    fuzz::png_file file("font", data, size);
    if (!file.ok) return 0;

    // Printable ASCII, Latin-1, Latin Extended-A, the euro sign, and 'A'
    // twice: more characters than most images have glyphs, some beyond 255.
    static const std::u16string chars = [] {
        std::u16string s;
        for (char16_t c = 0x21; c < 0x180; c++)
            if (c < 0x7F || c >= 0xA1) s += c;
        s += u'\u20AC';
        s += u'A';
        return s;
    }();

    fuzz::scratch_chunk("fuzz_pngfnt", 0);
    if (gfx::newfnt_png(file.path, chars, "fz", -1) == "fz") {
        FUZZ_CHECK(gfx::__fonts.at("fz")->wglyphs.size() <= chars.size());
        fuzz::exercise_font("fz");
        gfx::delfnt("fz");
    }
    fuzz::drop_chunk("fuzz_pngfnt");
    return 0;
}
