// Named memory chunks, requests (named byte ranges) inside them reached
// through relocation-safe handles, and byte access with hex text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::memory {

// A handle: a heap cell that always holds the address of a request's first
// byte. The chunk rewrites it when it moves; holders dereference it at every
// access. delchk frees the cell itself along with the chunk, so a handle into
// a deleted chunk dangles: its owner learns of the deletion through the
// deletion hook (_on_delchk) and must drop it unread.
//
// Every owner of bytes in a chunk (surfaces, fonts, and any new area that
// keeps data in chunks) follows one pattern:
//   - register one deletion hook with _on_delchk when the area starts up;
//   - keep, with each handle, the name of the chunk it lives in;
//   - in the hook, drop every record of the deleted chunk without touching
//     its handle;
//   - release its own request through _unreq(handle), in that chunk.
using handle_t = uint8_t**;

struct part_t {
    std::string name;
    handle_t ptr;
    uint32_t addr;
    uint32_t size;
};

struct _order_parts {
    bool operator()(const part_t& a, const part_t& b) const { return a.addr < b.addr; }
};

// `size` is the chunk's size as scripts and byte access see it. The storage
// behind `data` (`storage` bytes) is never smaller than that, nor than the end
// of the highest request, so a shrink never leaves a request pointing past it.
struct chunk_t {
    uint8_t* data;
    uint32_t size;
    std::set<part_t, _order_parts> parts;
    uint64_t storage = 0;
    // What the last first-fit walk learned, so the next one need not start
    // over: the requests below fit_before end by fit_end at the latest (an
    // empty request counts as one byte) and leave no gap in front of any of
    // them larger than fit_gap. A request smaller than that gap walks from
    // the start. Releasing a request below fit_before forgets it all.
    uint64_t fit_before = 0;
    uint64_t fit_end = 0;
    uint64_t fit_gap = 0;
};

// ---- chunks and requests ----------------------------------------------------
bool newchk(unsigned int size, std::string name);
void delchk(std::string name);
bool modchk(unsigned int size);
void chunk(std::string name);
handle_t reqchk(unsigned int addr, unsigned int size, std::string name, bool grow);
handle_t reqchk(unsigned int size, std::string name, unsigned int* addr, bool grow);
void unreq(std::string name);
// Removes the request reached through this handle from the current chunk.
// Owners release their own request this way: names need not be unique.
void _unreq(handle_t handle);
void lsreqs(std::vector<std::string>& names, std::vector<int>& addrs, std::vector<int>& sizes);
std::string chkinfo(int* size, int* used, int* free);
std::string _chkinfo(int64_t* size, int64_t* used, int64_t* free);  // unnarrowed
uint8_t* chkptr(unsigned int addr);
handle_t chkptr(std::string name);
void freemem();

// Called after every successful delchk (also those done by freemem) with the
// deleted chunk's name, once the chunk and its cells are gone. Owners of
// handles into that chunk drop their records without dereferencing them.
// Registering the same hook twice has no further effect.
using chunk_hook_t = void (*)(const std::string& chunk_name);
void _on_delchk(chunk_hook_t hook);

// Called by unreq and _unreq with the handle of the request they release,
// before its cell is freed. Areas that remember another owner's handle (to
// refer to a surface, say) forget it here without dereferencing it.
// Registering the same hook twice has no further effect.
using request_hook_t = void (*)(handle_t handle);
void _on_unreq(request_hook_t hook);

// Storage allocation goes through this function (std::realloc by default,
// also for fresh storage with data = null). Tests replace it to make
// allocation fail; null restores the default.
using realloc_t = void* (*)(void* data, size_t size);
void _set_realloc(realloc_t fn);

// ---- byte access (current chunk) ----------------------------------------------
// Addresses are offsets in the current chunk. Reads outside it give 0 or "",
// writes outside it are dropped or cut at its end; nothing is logged.
// 16- and 32-bit values are little-endian at any address.
uint8_t peek(unsigned int addr);
uint16_t peek2(unsigned int addr);
uint32_t peek4(unsigned int addr);
void poke(unsigned int addr, uint8_t v);
void poke2(unsigned int addr, uint16_t v);
void poke4(unsigned int addr, uint32_t v);
// Overlapping ranges are copied correctly.
void memcpy(unsigned int dst, unsigned int src, unsigned int len);
void memset(unsigned int addr, unsigned int len, uint8_t v);
void wipe(uint8_t v);
// Copies len bytes from src in the named chunk to dst in the current chunk.
void transfer(unsigned int dst, std::string chunk, unsigned int src, unsigned int len);
// Hex text: two upper-case digits per byte, or with nibbles one digit holding
// each byte's low nibble. write accepts either case; any other character is
// converted by the same digit formula.
std::string read(unsigned int addr, unsigned int len, bool nibbles);
void write(unsigned int addr, std::string text, bool nibbles);

} // namespace ember::memory
