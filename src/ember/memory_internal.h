// Inside memory: the chunk records, and the hooks and building blocks that
// the owners of bytes in chunks, the bindings and tests use.
#pragma once
#include "ember/memory.h"

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

namespace ember::memory {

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

// ---- owners of bytes in chunks ------------------------------------------------
// Every owner of bytes in a chunk (surfaces, fonts, and any new area that
// keeps data in chunks) follows one pattern:
//   - register one deletion hook with _on_delchk when the area starts up;
//   - keep, with each handle, the name of the chunk it lives in;
//   - in the hook, drop every record of the deleted chunk without touching
//     its handle;
//   - release its own request through _unreq(handle), in that chunk.

// Removes the request reached through this handle from the current chunk.
// Owners release their own request this way: names need not be unique.
void _unreq(handle_t handle);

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

std::string _chkinfo(int64_t* size, int64_t* used, int64_t* free);  // chkinfo, unnarrowed

} // namespace ember::memory
