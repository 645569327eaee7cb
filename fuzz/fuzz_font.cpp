// Font text reader: any text given to newfnt must be refused or give a font
// that draws, measures, exports and re-imports without touching memory it
// does not own.
#include "fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    fuzz::start_engine();
    const std::string text(reinterpret_cast<const char*>(data), size);

    // The bitmap goes into an empty chunk that grows to exactly its size.
    fuzz::scratch_chunk("fuzz_font", 0);
    if (gfx::newfnt(text, "fz", -1) == "fz") {
        fuzz::exercise_font("fz");
        gfx::delfnt("fz");
    }
    fuzz::drop_chunk("fuzz_font");
    return 0;
}
