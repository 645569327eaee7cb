// Script bindings: what the editors need from the host that runs them, as an
// extension. Only `ember --edit` sets anything here.
#include "ember/host_api.h"
#include "ember/lua_lib.h"
#include "ember/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#ifdef EMBER_LUAJIT
#include <luajit.h>
#endif

namespace ember::edit {
std::string __edited_game;
} // namespace ember::edit

namespace ember::lua {
namespace {

int l_editgame(lua_State* L) {
    if (edit::__edited_game.empty()) {
        lua_pushnil(L);
        return 1;
    }
    return push_str(L, edit::__edited_game);
}

// editread(path, max): the regular file at path as text (every byte), or nil
// and why. Never waits on a pipe; a file larger than max bytes is refused
// from its size, before anything is read.
int l_editread(lua_State* L) {
    const double max = arg_count(L) >= 2 ? arg_num(L, 2) : (double)platform::max_read_bytes;
    std::string text;
    const platform::read_t got =
        platform::read_file(arg_str(L, 1), text, false, max < 0 ? 0 : (uint64_t)std::min(max, 1e15));
    if (got == platform::read_t::ok) {
        if (!_result_fits(L, text.size())) return 0;
        lua_pushlstring(L, text.data(), text.size());
        return 1;
    }
    lua_pushnil(L);
    switch (got) {
        case platform::read_t::not_regular: lua_pushstring(L, "it is not a regular file"); break;
        case platform::read_t::too_large: lua_pushstring(L, "it is too large"); break;
        case platform::read_t::cannot_open:
            lua_pushstring(L, errno == ENOENT ? "missing" : std::strerror(errno));
            break;
        default: lua_pushstring(L, std::strerror(errno)); break;
    }
    return 2;
}

// editstat(path): "file" (a regular file, through links), "folder", "other"
// or nil when nothing is there; then the size of a file.
int l_editstat(lua_State* L) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status st = fs::status(arg_str(L, 1), ec);
    if (ec || !fs::exists(st)) {
        lua_pushnil(L);
        return 1;
    }
    if (fs::is_regular_file(st)) {
        lua_pushstring(L, "file");
        lua_pushnumber(L, (double)fs::file_size(arg_str(L, 1), ec));
        return 2;
    }
    lua_pushstring(L, fs::is_directory(st) ? "folder" : "other");
    return 1;
}

// editreal(path): the absolute path with every link that exists followed and
// "." and ".." resolved: where a write to path lands.
int l_editreal(lua_State* L) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path p = fs::weakly_canonical(fs::absolute(arg_str(L, 1), ec), ec);
    if (ec) {
        lua_pushnil(L);
        return 1;
    }
    return push_str(L, p.lexically_normal().generic_string());
}

// The limits of an editrun: instructions left and the most memory (KiB).
struct run_limits_t {
    double steps_left = 0;
    int max_kb = 0;
    const char* broke = nullptr;
};
run_limits_t* __run = nullptr;

void _run_hook(lua_State* L, lua_Debug*) {
    if (!__run) return;
    if (--__run->steps_left < 0) __run->broke = "it runs too long";
    else if (lua_gc(L, LUA_GCCOUNT, 0) > __run->max_kb) __run->broke = "it takes too much memory";
    if (__run->broke) {
        lua_pushstring(L, __run->broke);
        lua_error(L);
    }
}

// editrun(text, name, env, steps, kb): runs text as a chunk named name with
// env as its only globals, for at most steps instructions and kb KiB more
// memory than the script holds now; true and the chunk's first result, or
// false and why. The JIT compiler is off for the chunk so every instruction
// is counted.
int l_editrun(lua_State* L) {
    size_t len = 0;
    const char* text = lua_tolstring(L, 1, &len);
    const std::string name = "=" + arg_str(L, 2);
    if (!text || !lua_istable(L, 3) || __run) {
        lua_pushboolean(L, 0);
        lua_pushstring(L, "nothing to run");
        return 2;
    }
    lua_gc(L, LUA_GCCOLLECT, 0);
    run_limits_t limits;
    limits.steps_left = arg_num(L, 4);
    limits.max_kb = lua_gc(L, LUA_GCCOUNT, 0) + std::max(0, arg_int(L, 5));
    if (luaL_loadbuffer(L, text, len, name.c_str()) != 0) {
        lua_pushboolean(L, 0);
        lua_insert(L, -2);
        return 2;
    }
#ifdef EMBER_LUAJIT
    luaJIT_setmode(L, -1, LUAJIT_MODE_ALLFUNC | LUAJIT_MODE_OFF);
#endif
    lua_pushvalue(L, 3);
    lua_setfenv(L, -2);
    // The hook the engine had (the stuck-script guard, the development loop's
    // time limit) is put back afterwards.
    const lua_Hook had = lua_gethook(L);
    const int had_mask = lua_gethookmask(L), had_count = lua_gethookcount(L);
    __run = &limits;
    lua_sethook(L, _run_hook, LUA_MASKCOUNT, 1);
    const int failed = lua_pcall(L, 0, 1, 0);
    lua_sethook(L, had, had_mask, had_count);
    __run = nullptr;
    // A result that no longer fits is dropped with the rest.
    lua_gc(L, LUA_GCCOLLECT, 0);
    if (failed && limits.broke) {
        lua_pop(L, 1);
        lua_pushstring(L, limits.broke);
    }
    lua_pushboolean(L, !failed);
    lua_insert(L, -2);
    return 2;
}

const binding_t rows[] = {
    {"editgame", l_editgame, "",
     "The folder of the game the editors were opened on (ember --edit GAME_DIR), or nil in any other run."},
    {"editread", l_editread, "path, max",
     "The regular file at path as text, or nil and why; never waits on a pipe, refuses over max bytes unread."},
    {"editstat", l_editstat, "path", "\"file\" and its size, \"folder\", \"other\", or nil when nothing is at path."},
    {"editreal", l_editreal, "path", "The absolute path with links followed and dots resolved: where a write lands."},
    {"editrun", l_editrun, "text, name, env, steps, kb",
     "Run text with env as its globals within steps instructions and kb KiB more memory: true and its result, or false and why."},
};

} // namespace

EMBER_BINDING_GROUP(edit_bindings, "system", rows, true);

} // namespace ember::lua
