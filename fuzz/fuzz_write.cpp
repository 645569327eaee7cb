// Hex text write: any text at any address, in either form, into chunks of any
// size must store exactly the digits that fit and nothing else. A plain model
// of the digit rule checks every byte of the chunk afterwards, and read must
// give the stored bytes back.
//
// Input: byte 0 chooses the form (bit 0: nibbles) and how the address is
// taken (bits 1-2), bytes 1-2 the chunk size, bytes 3-6 the address, bytes
// 7-8 a size the chunk is resized to before writing when bit 3 is set; the
// rest is the text.
#include "fuzz_common.h"

#include <cstring>

namespace {

unsigned digit(unsigned char c) { return ((c >> 3) & 8) | ((c & 15) + (c >> 6)); }

uint8_t pattern(size_t i) { return (uint8_t)(i * 7 + 3); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace ember;
    if (size < 9) return 0;
    fuzz::start_engine();
    const bool nibbles = data[0] & 1;
    unsigned int chunk_size = data[1] | data[2] << 8;
    uint32_t raw_addr;
    std::memcpy(&raw_addr, data + 3, 4);
    const std::string text(reinterpret_cast<const char*>(data + 9), size - 9);

    fuzz::scratch_chunk("fuzz_write", chunk_size);
    if (data[0] & 8) {
        chunk_size = data[7] | data[8] << 8;
        FUZZ_CHECK(memory::modchk(chunk_size));
    }
    // Near the start, near the end, past the end, or anywhere.
    unsigned int addr;
    switch ((data[0] >> 1) & 3) {
    case 0: addr = raw_addr % 64; break;
    case 1: addr = chunk_size - raw_addr % 64; break;
    case 2: addr = chunk_size + raw_addr % 4; break;
    default: addr = raw_addr; break;
    }

    for (unsigned int i = 0; i < chunk_size; i++) memory::poke(i, pattern(i));
    memory::write(addr, text, nibbles);

    // The model: bytes [addr, addr + n) hold the digits, the rest is untouched.
    // A last digit without a partner in the byte form may be dropped or stored
    // as a high nibble.
    const size_t room = addr < chunk_size ? chunk_size - addr : 0;
    const size_t n = nibbles ? std::min(room, text.size()) : std::min(room, text.size() / 2);
    const bool odd_tail = !nibbles && text.size() % 2 == 1 && text.size() / 2 < room;
    for (size_t i = 0; i < chunk_size; i++) {
        const uint8_t got = memory::peek((unsigned int)i);
        if (i < addr || i >= addr + n + (odd_tail ? 1 : 0)) {
            FUZZ_CHECK(got == pattern(i));
        } else if (i >= addr + n) {  // the unpaired last digit
            FUZZ_CHECK(got == pattern(i) || got == (uint8_t)(digit((unsigned char)text.back()) << 4));
        } else {
            const size_t k = i - addr;
            const uint8_t want = nibbles ? (uint8_t)digit((unsigned char)text[k])
                                         : (uint8_t)(digit((unsigned char)text[2 * k]) << 4 |
                                                     digit((unsigned char)text[2 * k + 1]));
            FUZZ_CHECK(got == want);
        }
    }

    // Reading the range back gives the stored bytes as digits.
    static const char hex[] = "0123456789ABCDEF";
    const std::string back = memory::read(addr, (unsigned int)n, nibbles);
    FUZZ_CHECK(back.size() == (nibbles ? n : 2 * n));
    for (size_t k = 0; k < n; k++) {
        const uint8_t b = memory::peek((unsigned int)(addr + k));
        if (nibbles) FUZZ_CHECK(back[k] == hex[b & 15]);
        else FUZZ_CHECK(back[2 * k] == hex[b >> 4] && back[2 * k + 1] == hex[b & 15]);
    }
    fuzz::drop_chunk("fuzz_write");
    return 0;
}
