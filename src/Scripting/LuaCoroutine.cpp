// The coroutine call and the protected steps it is made of.
#include "Scripting/LuaCoroutine.h"

#include "Utils/Log.h"

#include <lua.hpp>

namespace
{
int AbsoluteIndex(lua_State* state, int index)
{
    return (index > 0 || index <= LUA_REGISTRYINDEX) ? index : lua_gettop(state) + index + 1;
}

// Each step runs under lua_pcall, so a script that replaced the coroutine library or made its
// owner unreadable fails there with a message instead of raising past the engine.
int FieldStep(lua_State* state)
{
    lua_gettable(state, 1);
    return 1;
}

int CreateStep(lua_State* state)
{
    lua_getglobal(state, "coroutine");
    lua_getfield(state, -1, "create");
    lua_pushvalue(state, 1);
    lua_call(state, 1, 1);
    return 1;
}

// (coroutine, argument) -> everything coroutine.resume returns.
int ResumeStep(lua_State* state)
{
    lua_getglobal(state, "coroutine");
    lua_getfield(state, -1, "resume");
    lua_remove(state, -2);
    lua_insert(state, 1);
    lua_call(state, 2, LUA_MULTRET);
    return lua_gettop(state);
}

void LogTopError(lua_State* state)
{
    g_Log.Print("LUA: %s\n", LuaCoroutine::ErrorText(state, -1).c_str());
}

// A raw store: a script's metatable on the globals cannot make it raise.
void SetGlobal(lua_State* state, const char* name)
{
    lua_pushstring(state, name);
    lua_insert(state, -2);
    lua_rawset(state, LUA_GLOBALSINDEX);
}
} // namespace

namespace LuaCoroutine
{
std::string ErrorText(lua_State* state, int index)
{
    size_t length = 0;
    if (const char* text = lua_tolstring(state, index, &length))
        return std::string(text, length);
    return std::string("(error object is a ") + luaL_typename(state, index) + " value)";
}

void PushField(lua_State* state, int owner, const char* name)
{
    owner = AbsoluteIndex(state, owner);
    lua_pushcfunction(state, &FieldStep);
    lua_pushvalue(state, owner);
    lua_pushstring(state, name);
    if (lua_pcall(state, 2, 1, 0) != 0)
    {
        lua_pop(state, 1);
        lua_pushnil(state);
    }
}

Result Call(lua_State* state, int function, int argument, const char* global,
            bool resumeAfterFailedCreate)
{
    function = AbsoluteIndex(state, function);
    argument = AbsoluteIndex(state, argument);
    const int base = lua_gettop(state);
    Result result;

    lua_pushcfunction(state, &CreateStep);
    lua_pushvalue(state, function);
    if (lua_pcall(state, 1, 1, 0) != 0)
    {
        LogTopError(state);
        result.outcome = Outcome::CreateFailed;
        if (!resumeAfterFailedCreate)
        {
            lua_settop(state, base);
            return result;
        }
    }
    // Whatever is on top, the coroutine or the failed create's message, becomes the global; the
    // resume takes the copy left on the stack.
    lua_pushvalue(state, -1);
    SetGlobal(state, global);

    lua_pushcfunction(state, &ResumeStep);
    lua_insert(state, -2);
    lua_pushvalue(state, argument);
    if (lua_pcall(state, 2, LUA_MULTRET, 0) != 0)
    {
        LogTopError(state);
        if (result.outcome == Outcome::Finished)
            result.outcome = Outcome::ResumeFailed;
    }
    // Exactly (false, message): the function raised.
    else if (lua_gettop(state) - base == 2 && lua_type(state, base + 1) == LUA_TBOOLEAN &&
             !lua_toboolean(state, base + 1))
    {
        result.outcome = Outcome::Raised;
        result.message = ErrorText(state, base + 2);
    }
    lua_settop(state, base);
    return result;
}
} // namespace LuaCoroutine
