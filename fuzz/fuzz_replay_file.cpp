// Recording reader: any bytes are either refused with a reason or accepted
// whole, with no more frames than bytes; an accepted file starts a replay
// that stops cleanly, and refusing never leaves a replay running.
#include "host/replay.h"
#include "fuzz_common.h"

#include <cstdio>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    std::string why;
    uint64_t frames = 0;
    const bool ok = replay::check(data, size, &why, &frames);
    FUZZ_CHECK(ok ? frames <= size : !why.empty());

    FILE* f = std::fopen("fuzz.rec", "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    FUZZ_CHECK(replay::replay("fuzz.rec", &why) == ok);
    FUZZ_CHECK(replay::replaying() == ok);
    replay::stop();
    FUZZ_CHECK(!replay::replaying());
    return 0;
}
