#include "ember/memory.h"

#include "ember/debug.h"
#include "ember/memory_internal.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <unordered_map>

namespace ember::memory {

// ---- module state -------------------------------------------------------------

static std::unordered_map<std::string, chunk_t*> __chunks;  // owns the records
static chunk_t* __chk = nullptr;                            // current chunk
static std::string __chk_name;
static bool __shuttingdown = false;  // only then may "_ember_" be deleted
static std::vector<chunk_hook_t> __delchk_hooks;
static std::vector<request_hook_t> __unreq_hooks;
static realloc_t __realloc = std::realloc;

static const char __hex[] = "0123456789ABCDEF";

// Internals used by the public operations below.
static std::string _hexnum(uint64_t n);
static uint64_t _reach(const chunk_t* c);
static bool _resize(unsigned int size, bool spare);
static void _fit_added(chunk_t* c, uint32_t addr, uint32_t size);
static void _fit_removed(chunk_t* c, uint32_t addr);
static unsigned _digit(unsigned char c);
static void _released(handle_t handle);

// ---- chunks and requests ----------------------------------------------------------

bool newchk(unsigned int size, std::string name) {
    if (__chunks.count(name)) {
        debug::r_log("There already exists a memory chunk with the name '" + name + "'.");
        return false;
    }
    // One byte at least, so that an empty chunk still has valid storage.
    uint8_t* data = (uint8_t*)__realloc(nullptr, size ? size : 1);
    if (!data) {
        debug::r_log("Could not create memory chunk '" + name + "': memory allocation failed.");
        return false;
    }
    chunk_t* c = new chunk_t{data, size, {}};
    c->storage = size ? size : 1;
    __chunks[name] = c;
    chunk(name);
    debug::log("Created new memory chunk '" + name + "'.");
    return true;
}

void delchk(std::string name) {
    if (name == reserved_chunk && !__shuttingdown) {
        debug::r_log("The '" + name + "' chunk may only be freed internally, from shutting down.");
        return;
    }
    auto it = __chunks.find(name);
    if (it == __chunks.end()) {
        debug::r_log("Could not delete inexistant chunk '" + name + "'.");
        return;
    }
    chunk_t* c = it->second;
    std::free(c->data);
    for (const part_t& p : c->parts) {
        *p.ptr = nullptr;
        delete p.ptr;
    }
    delete c;
    __chunks.erase(it);

    if (name == __chk_name) {
        if (!__chunks.empty()) {
            chunk(__chunks.begin()->first);
        } else {
            __chk = nullptr;
            __chk_name.clear();
        }
    }
    debug::log("Deleted memory chunk '" + name + "'.");

    // A copy, so a hook may register further hooks.
    std::vector<chunk_hook_t> hooks = __delchk_hooks;
    for (chunk_hook_t hook : hooks) hook(name);
}

bool modchk(unsigned int size) { return _resize(size, false); }

void chunk(std::string name) {
    auto it = __chunks.find(name);
    if (it == __chunks.end()) {
        debug::w_log("Attempt to use inexistant chunk '" + name + "'.");
        return;
    }
    __chk = it->second;
    __chk_name = name;
}

handle_t reqchk(unsigned int addr, unsigned int size, std::string name, bool grow) {
    if (!__chk) {
        debug::r_log("No memory chunk to request '" + name + "' in.");
        return nullptr;
    }
    // The set holds one request per start address; a second one could never
    // be found or released again.
    if (__chk->parts.count(part_t{"", nullptr, addr, 0})) {
        debug::r_log("Could not request '" + name + "' at " + _hexnum(addr) + " in chunk '" + __chk_name +
                     "': that address is already taken.");
        return nullptr;
    }
    uint64_t end = (uint64_t)addr + size;
    if (end > __chk->size && (!grow || end > UINT32_MAX)) {
        debug::r_log("Chunk '" + __chk_name + "' is not big enough (" + _hexnum(__chk->size) + " bytes) to occupy " +
                     _hexnum(size) + " bytes at " + _hexnum(addr) + ".");
        return nullptr;
    }
    handle_t cell = new (std::nothrow) uint8_t*;
    if (!cell) {
        debug::r_log("Could not request '" + name + "': memory allocation failed.");
        return nullptr;
    }
    if (end > __chk->size) {
        if (!_resize((unsigned int)end, true)) {
            delete cell;
            debug::r_log("Could not resize '" + __chk_name + "' chunk to " + _hexnum(end) + " bytes to fit new req '" +
                         name + "'.");
            return nullptr;
        }
        debug::log("Resized '" + __chk_name + "' to " + _hexnum(end) + " bytes to fit new '" + name + "' req.");
    }
    *cell = __chk->data + addr;
    __chk->parts.insert(part_t{name, cell, addr, size});
    _fit_added(__chk, addr, size);
    debug::log("Correctly requested '" + name + "' " + _hexnum(size) + " bytes at " + _hexnum(addr) + " in chunk '" +
               __chk_name + "'.");
    return cell;
}

handle_t reqchk(unsigned int size, std::string name, unsigned int* addr, bool grow) {
    unsigned int local;
    if (!addr) addr = &local;
    *addr = 0;
    if (!__chk) {
        debug::r_log("No memory chunk to request '" + name + "' in.");
        return nullptr;
    }
    // First fit: the lowest hole that holds size bytes. An empty request
    // still takes its start address, so it counts as one byte here. When no
    // gap the last walk passed could hold the request, the walk goes on from
    // where that one stopped.
    chunk_t* c = __chk;
    const uint64_t need = size ? size : 1;
    uint64_t next = 0, gap = 0;
    auto it = c->parts.begin();
    if (need > c->fit_gap) {
        next = c->fit_end;
        gap = c->fit_gap;
        it = c->fit_before > UINT32_MAX ? c->parts.end()
                                        : c->parts.lower_bound(part_t{"", nullptr, (uint32_t)c->fit_before, 0});
    }
    for (; it != c->parts.end(); ++it) {
        if (it->addr >= next + need) break;
        if (it->addr > next) gap = std::max<uint64_t>(gap, it->addr - next);
        next = std::max<uint64_t>(next, (uint64_t)it->addr + std::max<uint32_t>(it->size, 1));
    }
    c->fit_before = it != c->parts.end() ? it->addr : c->parts.empty() ? 0 : (uint64_t)c->parts.rbegin()->addr + 1;
    c->fit_end = next;
    c->fit_gap = gap;
    *addr = (unsigned int)next;
    if (next > UINT32_MAX) {
        debug::r_log("Chunk '" + __chk_name + "' is not big enough (" + _hexnum(__chk->size) + " bytes) to occupy " +
                     _hexnum(size) + " bytes at " + _hexnum(next) + ".");
        return nullptr;
    }
    return reqchk((unsigned int)next, size, name, grow);
}

void unreq(std::string name) {
    if (!__chk) return;
    auto& parts = __chk->parts;
    for (auto it = parts.begin(); it != parts.end(); ++it) {
        if (it->name != name) continue;
        _fit_removed(__chk, it->addr);
        _released(it->ptr);
        delete it->ptr;
        parts.erase(it);
        return;
    }
}

void _unreq(handle_t handle) {
    if (!__chk || !handle) return;
    auto& parts = __chk->parts;
    // The cell holds the chunk's data plus the request's address, which finds
    // the request at once; a handle from elsewhere is looked for in turn.
    auto it = parts.end();
    const uintptr_t at = (uintptr_t)*handle - (uintptr_t)__chk->data;
    if (*handle && at <= UINT32_MAX) it = parts.find(part_t{"", nullptr, (uint32_t)at, 0});
    if (it == parts.end() || it->ptr != handle)
        it = std::find_if(parts.begin(), parts.end(), [handle](const part_t& p) { return p.ptr == handle; });
    if (it == parts.end()) return;
    _fit_removed(__chk, it->addr);
    _released(it->ptr);
    delete it->ptr;
    parts.erase(it);
}

void lsreqs(std::vector<std::string>& names, std::vector<int>& addrs, std::vector<int>& sizes) {
    size_t n = __chk ? __chk->parts.size() : 0;
    names.resize(n);
    addrs.resize(n);
    sizes.resize(n);
    if (!__chk) return;
    size_t i = 0;
    for (const part_t& p : __chk->parts) {
        names[i] = p.name;
        addrs[i] = (int)p.addr;
        sizes[i] = (int)p.size;
        i++;
    }
}

std::string chkinfo(int* size, int* used, int* free) {
    int64_t s = 0, u = 0, f = 0;
    std::string name = _chkinfo(&s, &u, &f);
    if (size) *size = (int)s;
    if (used) *used = (int)u;
    if (free) *free = (int)f;
    return name;
}

// The same figures without narrowing: chunks of 2 GiB and more keep positive
// sizes, and free keeps its sign.
std::string _chkinfo(int64_t* size, int64_t* used, int64_t* free) {
    int64_t s = 0, u = 0;
    if (__chk) {
        s = __chk->size;
        if (!__chk->parts.empty()) {
            const part_t& last = *__chk->parts.rbegin();
            u = (int64_t)last.addr + last.size;
        }
    }
    if (size) *size = s;
    if (used) *used = u;
    if (free) *free = s - u;
    return __chk_name;
}

uint8_t* chkptr(unsigned int addr) { return __chk ? __chk->data + addr : nullptr; }

handle_t chkptr(std::string name) {
    if (!__chk) return nullptr;
    for (const part_t& p : __chk->parts)
        if (p.name == name) return p.ptr;
    return nullptr;
}

void freemem() {
    __shuttingdown = true;
    while (!__chunks.empty()) delchk(__chunks.begin()->first);
}

void _on_delchk(chunk_hook_t hook) {
    if (!hook || std::find(__delchk_hooks.begin(), __delchk_hooks.end(), hook) != __delchk_hooks.end()) return;
    __delchk_hooks.push_back(hook);
}

void _on_unreq(request_hook_t hook) {
    if (!hook || std::find(__unreq_hooks.begin(), __unreq_hooks.end(), hook) != __unreq_hooks.end()) return;
    __unreq_hooks.push_back(hook);
}

void _set_realloc(realloc_t fn) { __realloc = fn ? fn : std::realloc; }

// ---- byte access ----------------------------------------------------------------
// Range tests are written as "addr < size && size - addr >= n" so that no sum
// can wrap around.

uint8_t peek(unsigned int addr) {
    if (!__chk || addr >= __chk->size) return 0;
    return __chk->data[addr];
}

uint16_t peek2(unsigned int addr) {
    if (!__chk || addr >= __chk->size || __chk->size - addr < 2) return 0;
    const uint8_t* d = __chk->data + addr;
    return (uint16_t)(d[0] | d[1] << 8);
}

uint32_t peek4(unsigned int addr) {
    if (!__chk || addr >= __chk->size || __chk->size - addr < 4) return 0;
    const uint8_t* d = __chk->data + addr;
    return (uint32_t)d[0] | (uint32_t)d[1] << 8 | (uint32_t)d[2] << 16 | (uint32_t)d[3] << 24;
}

void poke(unsigned int addr, uint8_t v) {
    if (!__chk || addr >= __chk->size) return;
    __chk->data[addr] = v;
}

void poke2(unsigned int addr, uint16_t v) {
    if (!__chk || addr >= __chk->size || __chk->size - addr < 2) return;
    uint8_t* d = __chk->data + addr;
    d[0] = (uint8_t)v;
    d[1] = (uint8_t)(v >> 8);
}

void poke4(unsigned int addr, uint32_t v) {
    if (!__chk || addr >= __chk->size || __chk->size - addr < 4) return;
    uint8_t* d = __chk->data + addr;
    d[0] = (uint8_t)v;
    d[1] = (uint8_t)(v >> 8);
    d[2] = (uint8_t)(v >> 16);
    d[3] = (uint8_t)(v >> 24);
}

void memcpy(unsigned int dst, unsigned int src, unsigned int len) {
    if (!__chk || dst > __chk->size || src > __chk->size) return;
    len = std::min(len, __chk->size - std::max(dst, src));
    if (len) std::memmove(__chk->data + dst, __chk->data + src, len);
}

void memset(unsigned int addr, unsigned int len, uint8_t v) {
    if (!__chk || addr > __chk->size) return;
    len = std::min(len, __chk->size - addr);
    if (len) std::memset(__chk->data + addr, v, len);
}

void wipe(uint8_t v) {
    if (__chk && __chk->size) std::memset(__chk->data, v, __chk->size);
}

void transfer(unsigned int dst, std::string chunk, unsigned int src, unsigned int len) {
    auto it = __chunks.find(chunk);
    if (it == __chunks.end()) return;
    const chunk_t* from = it->second;
    if (from == __chk) {
        memcpy(dst, src, len);
        return;
    }
    if (!__chk || src > from->size || dst > __chk->size) return;
    len = std::min({len, __chk->size - dst, from->size - src});
    // Two chunks never share storage.
    if (len) std::memcpy(__chk->data + dst, from->data + src, len);
}

std::string read(unsigned int addr, unsigned int len, bool nibbles) {
    if (!__chk || addr >= __chk->size) return "";
    len = std::min(len, __chk->size - addr);
    if (!len) return "";
    const uint8_t* d = __chk->data + addr;
    std::string text(nibbles ? (size_t)len : 2 * (size_t)len, '\0');
    char* out = &text[0];
    if (nibbles) {
        for (unsigned int i = 0; i < len; i++) out[i] = __hex[d[i] & 15];
    } else {
        for (unsigned int i = 0; i < len; i++) {
            *out++ = __hex[d[i] >> 4];
            *out++ = __hex[d[i] & 15];
        }
    }
    return text;
}

void write(unsigned int addr, std::string text, bool nibbles) {
    if (!__chk || addr >= __chk->size) return;
    size_t room = __chk->size - addr;
    uint8_t* d = __chk->data + addr;
    const unsigned char* t = (const unsigned char*)text.data();
    if (nibbles) {
        size_t n = std::min(room, text.size());
        for (size_t i = 0; i < n; i++) d[i] = (uint8_t)_digit(t[i]);
    } else {
        // Whole pairs only: a last digit without a partner is not stored.
        size_t n = std::min(room, text.size() / 2);
        for (size_t i = 0; i < n; i++) d[i] = (uint8_t)(_digit(t[2 * i]) << 4 | _digit(t[2 * i + 1]));
    }
}

// ---- internals ------------------------------------------------------------------

// Sizes and addresses in messages: "0x" and the fewest upper-case digits.
static std::string _hexnum(uint64_t n) { return debug::hex((int)(uint32_t)n, false, true); }

// The highest end of any request: the storage never gets smaller than this.
static uint64_t _reach(const chunk_t* c) {
    uint64_t reach = 0;
    for (const part_t& p : c->parts) reach = std::max<uint64_t>(reach, (uint64_t)p.addr + p.size);
    return reach;
}

// Resizes the current chunk to size bytes. The storage keeps covering every
// request, so a shrink below the used extent hides bytes from byte access but
// never frees what a handle still points into; growing needs no look at the
// requests, which all lie inside the present storage. Growth for a request
// (spare) leaves room to spare in the storage (half as much again, 64 MB at
// most), so a chunk grown by one request after another moves, and rewrites
// its cells, only now and then. Where that room cannot be had, growth takes
// exactly what it needs.
static bool _resize(unsigned int size, bool spare) {
    if (!__chk) {
        debug::r_log("Failed to resize '' to " + std::to_string(size) + " bytes.");
        return false;
    }
    const uint64_t wanted = std::max<uint64_t>(size, 1);
    if (spare && wanted <= __chk->storage) {
        __chk->size = size;
        return true;
    }
    uint64_t storage = wanted >= __chk->storage ? wanted : std::max(wanted, _reach(__chk));
    const uintptr_t before = (uintptr_t)__chk->data;
    uint8_t* data = nullptr;
    if (spare) {
        storage = wanted + std::min<uint64_t>(wanted / 2, 64u << 20);
        data = (uint8_t*)__realloc(__chk->data, (size_t)storage);
        if (!data) storage = wanted;
    }
    if (!data) data = (uint8_t*)__realloc(__chk->data, (size_t)storage);
    if (!data) {
        debug::r_log("Failed to resize '" + __chk_name + "' to " + std::to_string(size) + " bytes.");
        return false;
    }
    __chk->data = data;
    __chk->storage = storage;
    if ((uintptr_t)data != before) {
        debug::log("Relocating chunk '" + __chk_name + "' for resizing.");
        for (const part_t& p : __chk->parts) *p.ptr = data + p.addr;
    }
    __chk->size = size;
    return true;
}

// Keeps the first-fit memo true when a request is added at addr. Below
// fit_before the new request either lies past every request there (its gap
// is new) or inside the span they cover (the gap it falls in only shrinks).
static void _fit_added(chunk_t* c, uint32_t addr, uint32_t size) {
    if (addr >= c->fit_before) return;
    if (addr > c->fit_end) c->fit_gap = std::max<uint64_t>(c->fit_gap, addr - c->fit_end);
    c->fit_end = std::max<uint64_t>(c->fit_end, (uint64_t)addr + std::max<uint32_t>(size, 1));
}

// A released request below fit_before may open a larger gap there.
static void _fit_removed(chunk_t* c, uint32_t addr) {
    if (addr < c->fit_before) c->fit_before = c->fit_end = c->fit_gap = 0;
}

// Hex digit value: 0-9, A-F and a-f give 0-15; other characters give other
// values by the same formula.
static unsigned _digit(unsigned char c) { return ((c >> 3) & 8) | ((c & 15) + (c >> 6)); }

// Tells the release hooks that the request reached through handle goes away.
static void _released(handle_t handle) {
    for (request_hook_t hook : __unreq_hooks) hook(handle);
}

} // namespace ember::memory
