// Test support of the scripting tests: fixture scripts held in memory and put first in the main
// storage, and chunks run in a state.
#pragma once

#include "Support/LogCapture.h"
#include "Utils/Storage.h"

#include <lua.hpp>

#include <map>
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

// The bytes the state holds after a full collection.
inline int LuaHeapAfterCollection(lua_State* state)
{
    lua_gc(state, LUA_GCCOLLECT, 0);
    lua_gc(state, LUA_GCCOLLECT, 0);
    return lua_gc(state, LUA_GCCOUNT, 0) * 1024 + lua_gc(state, LUA_GCCOUNTB, 0);
}
