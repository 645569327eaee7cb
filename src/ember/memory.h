// Named memory chunks, requests (named byte ranges) inside them reached
// through relocation-safe handles, and byte access with hex text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace ember {
// The chunk that holds the engine's own memory (fonts, the built-in sheet, the
// main window's screen).
inline constexpr const char* reserved_chunk = "_ember_";
} // namespace ember

namespace ember::memory {

// A handle: a heap cell that always holds the address of a request's first
// byte. The chunk rewrites it when it moves; holders dereference it at every
// access. delchk frees the cell itself along with the chunk, so a handle into
// a deleted chunk dangles: its owner learns of the deletion through the
// deletion hook (_on_delchk) and must drop it unread.
using handle_t = uint8_t**;

// ---- chunks and requests ----------------------------------------------------
bool newchk(unsigned int size, std::string name);  // a new chunk, which becomes the current one
void delchk(std::string name);                     // frees a chunk and every request in it
bool modchk(unsigned int size);                    // resizes the current chunk
void chunk(std::string name);                      // selects the current chunk
// A named byte range of the current chunk, at addr or first-fit (the chosen
// address stored in *addr); grow lets the chunk grow to hold it. Null on failure.
handle_t reqchk(unsigned int addr, unsigned int size, std::string name, bool grow);
handle_t reqchk(unsigned int size, std::string name, unsigned int* addr, bool grow);
void unreq(std::string name);  // removes a request of the current chunk by name
void lsreqs(std::vector<std::string>& names, std::vector<int>& addrs, std::vector<int>& sizes);  // its requests
std::string chkinfo(int* size, int* used, int* free);  // the current chunk's name and use
uint8_t* chkptr(unsigned int addr);                    // address of a byte of the current chunk
handle_t chkptr(std::string name);                     // handle of a request of the current chunk
void freemem();                                        // frees every chunk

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
