// Test support of the scripting tests: fixture scripts held in memory and put first in the main
// storage, chunks run in a state, the heap measure and the native functions that fail.
#pragma once

#include "Support/LogCapture.h"
#include "Utils/Storage.h"

#include <lua.hpp>
#include <luajit.h>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

class ScriptStorage : public Storage::IStorage
{
public:
    ScriptStorage() { Storage::CMainStorage::GetInstance().AddStorage(this, true); }
    ~ScriptStorage() override { Storage::CMainStorage::GetInstance().RemoveStorage(this); }
    ScriptStorage(const ScriptStorage&) = delete;
    ScriptStorage& operator=(const ScriptStorage&) = delete;

    void Add(const std::string& name, const std::string& text) { m_Files[name] = text; }

    Storage::IStorageFile* Open(const char* name) override
    {
        auto it = m_Files.find(name);
        if (it == m_Files.end())
            return nullptr;
        return new Storage::CResourceFile(reinterpret_cast<const uint8_t*>(it->second.data()),
                                          static_cast<uint32_t>(it->second.size()), nullptr);
    }
    void Close(Storage::IStorageFile* file) override { delete file; }
    bool FindFiles(const char*, std::vector<std::string>*) override { return false; }

private:
    std::map<std::string, std::string> m_Files;
};

// Runs a chunk under lua_pcall; the error message, or "" when it ran.
inline std::string RunChunk(lua_State* state, const char* chunk)
{
    if (luaL_dostring(state, chunk) == 0)
        return "";
    std::string message = lua_tostring(state, -1);
    lua_pop(state, 1);
    return message;
}

// The string a chunk returns ("nil" for nil); "error: " and its message when it fails.
inline std::string ChunkResult(lua_State* state, const char* chunk)
{
    if (luaL_loadstring(state, chunk) != 0 || lua_pcall(state, 0, 1, 0) != 0)
    {
        std::string message = lua_tostring(state, -1);
        lua_pop(state, 1);
        return "error: " + message;
    }
    std::string value = lua_isnil(state, -1) ? "nil" : lua_tostring(state, -1);
    lua_pop(state, 1);
    return value;
}

// The global as tostring() writes it.
inline std::string GlobalText(lua_State* state, const char* name)
{
    lua_getglobal(state, "tostring");
    lua_getglobal(state, name);
    lua_call(state, 1, 1);
    std::string value = lua_tostring(state, -1);
    lua_pop(state, 1);
    return value;
}

// The bytes the state holds after full collections. The compiler's traces would count in the
// heap, and grow with what it compiles: it is switched off (flushing them) from the first
// measurement on. Each collection halves the string table at most once, so they run until the
// heap stops shrinking.
inline size_t LuaHeapAfterCollection(lua_State* state)
{
    luaJIT_setmode(state, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
    size_t heap = SIZE_MAX;
    for (;;)
    {
        lua_gc(state, LUA_GCCOLLECT, 0);
        const size_t now =
            size_t(lua_gc(state, LUA_GCCOUNT, 0)) * 1024 + size_t(lua_gc(state, LUA_GCCOUNTB, 0));
        if (now >= heap)
            return now;
        heap = now;
    }
}

// Whether the heap after a thousand rounds stays where it was. Anything a round kept would add
// at least a thousand small blocks; what the allocator's own bookkeeping moves between two
// measurements stays far below that.
inline bool LuaHeapKept(size_t before, size_t after)
{
    return after <= before + 1024;
}

// A native function that raises a Lua error while it holds an object with a destructor: what
// the script-callable functions are written never to do, since whether the destructor runs is
// up to the platform's unwinding.
struct Guard
{
    ~Guard() { ++s_Destroyed; }
    static inline int s_Destroyed = 0;
};

inline int RaiseHoldingAGuard(lua_State* state)
{
    Guard guard;
    return luaL_error(state, "raised past a guard");
}

// A native function for luabind to bind that throws a C++ exception.
inline void ThrowForTest()
{
    throw std::runtime_error("no such unit");
}
