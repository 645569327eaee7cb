// Named memory chunks, requests (named byte ranges) inside them reached
// through relocation-safe handles, and byte access with hex text.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace ember::memory {

// A handle: a heap cell that always holds the address of a request's first
// byte. The chunk rewrites it when it moves; holders dereference it at every
// access. The cell holds null once the request's chunk is gone.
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

struct chunk_t {
    uint8_t* data;
    uint32_t size;
    std::set<part_t, _order_parts> parts;
};

// ---- chunks and requests ----------------------------------------------------
bool newchk(unsigned int size, std::string name);
void delchk(std::string name);
bool modchk(unsigned int size);
void chunk(std::string name);
handle_t reqchk(unsigned int addr, unsigned int size, std::string name, bool grow);
handle_t reqchk(unsigned int size, std::string name, unsigned int* addr, bool grow);
void unreq(std::string name);
void lsreqs(std::vector<std::string>& names, std::vector<int>& addrs, std::vector<int>& sizes);
std::string chkinfo(int* size, int* used, int* free);
uint8_t* chkptr(unsigned int addr);
handle_t chkptr(std::string name);
void freemem();

// Called after every successful delchk (also those done by freemem) with the
// deleted chunk's name, once the chunk and its cells are gone. Owners of
// handles into that chunk drop their records without dereferencing them.
using chunk_hook_t = void (*)(const std::string& chunk_name);
void _on_delchk(chunk_hook_t hook);

// ---- byte access (current chunk) --------------------------------------------------
// Declared by the memory module's byte-access operations.

} // namespace ember::memory
