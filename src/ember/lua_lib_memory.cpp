// Script bindings: memory chunks and byte access.
#include "ember/lua_lib.h"
#include "ember/memory_internal.h"

#include <algorithm>

namespace ember::lua {
namespace {

int l_newchk(lua_State* L) { return push_bool(L, memory::newchk(arg_uint(L, 1), arg_str(L, 2))); }
int l_delchk(lua_State* L) { memory::delchk(arg_str(L, 1)); return 0; }
int l_modchk(lua_State* L) { return push_bool(L, memory::modchk(arg_uint(L, 1))); }
int l_chunk(lua_State* L) { memory::chunk(arg_str(L, 1)); return 0; }

int l_chkinfo(lua_State* L) {
    int64_t size = 0, used = 0, free = 0;
    // The out parameters are filled during this call, so the pushes of the three numbers must
    // follow it. They are 64-bit and go out as doubles, which hold whole numbers exactly up to
    // 2^53.
    push_str(L, memory::_chkinfo(&size, &used, &free));
    push_num(L, (double)size);
    push_num(L, (double)used);
    push_num(L, (double)free);
    return 4;
}

// Only the low 8 bits count: 256 fills with 0 and -1 with 255.
int l_wipe(lua_State* L) { memory::wipe((uint8_t)arg_int(L, 1)); return 0; }

int l_write(lua_State* L) {
    // The count is tested first, so nibbles is false whenever the third argument is left out.
    bool nibbles = arg_count(L) >= 3 && arg_bool(L, 3);
    memory::write(arg_uint(L, 1), arg_str(L, 2), nibbles);
    return 0;
}

int l_read(lua_State* L) {
    const unsigned addr = arg_uint(L, 1), len = arg_uint(L, 2);
    const bool nibbles = arg_count(L) >= 3 && arg_bool(L, 3);
    // The text's length is known before it is built: refuse one too long for
    // the script without making it.
    int size = 0, used = 0, free = 0;
    memory::chkinfo(&size, &used, &free);
    // Only bytes inside the chunk count: with size 100, addr 90 and len 20 that is 10. The address
    // is compared first because the subtraction is unsigned and would wrap for an address past the
    // end; such a read counts as 0 bytes.
    const uint64_t bytes = addr < (unsigned)size ? std::min<uint64_t>(len, (unsigned)size - addr) : 0;
    // A byte makes two hex digits, or one with nibbles, so the 10 bytes above need 20 characters
    // or 10. The product is 64-bit, so doubling a large length cannot overflow.
    if (!_result_fits(L, bytes * (nibbles ? 1 : 2))) return push_str(L, "");
    // The read gets the script's own len, not the shortened count, which serves the length test
    // alone.
    return push_str(L, memory::read(addr, len, nibbles));
}

int l_transfer(lua_State* L) {
    // The chunk's name sits between the two addresses: dst belongs to the current chunk, src to
    // the named one.
    memory::transfer(arg_uint(L, 1), arg_str(L, 2), arg_uint(L, 3), arg_uint(L, 4));
    return 0;
}

int l_memcpy(lua_State* L) { memory::memcpy(arg_uint(L, 1), arg_uint(L, 2), arg_uint(L, 3)); return 0; }
// The fill value is third, after the length, unlike the C function, which takes the value second.
// It is cut to its low 8 bits.
int l_memset(lua_State* L) { memory::memset(arg_uint(L, 1), arg_uint(L, 2), (uint8_t)arg_int(L, 3)); return 0; }

int l_peek(lua_State* L) { return push_int(L, memory::peek(arg_uint(L, 1))); }
int l_peek2(lua_State* L) { return push_int(L, memory::peek2(arg_uint(L, 1))); }
// Values with bit 31 set reach the script as negative numbers.
int l_peek4(lua_State* L) { return push_int(L, (int32_t)memory::peek4(arg_uint(L, 1))); }

// The cast keeps the low 8 bits, so poking 300 stores 44.
int l_poke(lua_State* L) { memory::poke(arg_uint(L, 1), (uint8_t)arg_int(L, 2)); return 0; }
// Cut to 16 bits in the same way: 65537 stores 1.
int l_poke2(lua_State* L) { memory::poke2(arg_uint(L, 1), (uint16_t)arg_int(L, 2)); return 0; }
// Read with arg_uint, which takes negative numbers to large unsigned ones, so that values with bit
// 31 set, negative when they come from peek4, can be given here too.
int l_poke4(lua_State* L) { memory::poke4(arg_uint(L, 1), arg_uint(L, 2)); return 0; }

const binding_t rows[] = {
    {"newchk", l_newchk, "size, name", "Create a memory chunk of size bytes and make it current."},
    {"delchk", l_delchk, "name", "Delete a memory chunk and everything requested in it."},
    {"modchk", l_modchk, "size", "Resize the current chunk to exactly size bytes."},
    {"chunk", l_chunk, "name", "Make the named chunk current."},
    {"chkinfo", l_chkinfo, "", "Name, size, used extent and free bytes of the current chunk."},
    {"wipe", l_wipe, "v = 0", "Fill the whole current chunk with v."},
    {"write", l_write, "addr, text, nibbles = false", "Store hex text as bytes (nibbles: one digit per byte)."},
    {"read", l_read, "addr, len, nibbles = false", "Hex text of len bytes (nibbles: low nibble only)."},
    {"transfer", l_transfer, "dst, chunk, src, len", "Copy len bytes from another chunk into the current one."},
    {"memcpy", l_memcpy, "dst, src, len", "Copy len bytes inside the current chunk; ranges may overlap."},
    {"memset", l_memset, "addr, len, v", "Fill len bytes from addr with v."},
    {"peek", l_peek, "addr", "The byte at addr, 0 outside the chunk."},
    {"peek2", l_peek2, "addr", "Little-endian 16-bit value at addr."},
    {"peek4", l_peek4, "addr", "Little-endian 32-bit value at addr, as a signed number."},
    {"poke", l_poke, "addr, v", "Store the low 8 bits of v at addr."},
    {"poke2", l_poke2, "addr, v", "Store the low 16 bits of v little-endian at addr."},
    {"poke4", l_poke4, "addr, v", "Store v little-endian as 32 bits at addr."},
};

} // namespace

EMBER_BINDING_GROUP(memory_bindings, "memory", rows, false);

} // namespace ember::lua
