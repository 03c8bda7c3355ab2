// Reading script arguments from the top of the Lua stack, and the two wordings of the stack
// check.
#include "Scene/LuaStack.h"

#include "Utils/Log.h"

#include <lua.hpp>

namespace
{
// A negative index past the bottom of the stack is not safe to ask about.
bool HasTop(lua_State* state)
{
    return lua_gettop(state) > 0;
}
} // namespace

namespace LuaStack
{
bool TopIsNumber(lua_State* state)
{
    // Lua also accepts a string that converts to a number, such as "12".
    return HasTop(state) && lua_isnumber(state, -1);
}

bool TopIsString(lua_State* state)
{
    // True for numbers too, since Lua converts them to strings.
    return HasTop(state) && lua_isstring(state, -1);
}

bool TopIsBoolean(lua_State* state)
{
    return HasTop(state) && lua_type(state, -1) == LUA_TBOOLEAN;
}

bool TopIsTable(lua_State* state)
{
    return HasTop(state) && lua_type(state, -1) == LUA_TTABLE;
}

double PopNumber(lua_State* state)
{
    // Lua gives 0 for a value that does not convert, so callers test with TopIsNumber first. The
    // stack must not be empty.
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    return value;
}

int32_t PopInteger(lua_State* state)
{
    // Popped before the range checks, so the stack shrinks by one even when INT32_MIN is returned.
    const double value = PopNumber(state);
    // Also not a number.
    if (!(value > -1e30 && value < 1e30))
        return INT32_MIN;
    // The earlier bound keeps the value within float range. Float precision rounds large integers:
    // 16777217 becomes 16777216, and 2147483647 becomes 2147483648, which the next check turns
    // into INT32_MIN.
    const float narrowed = static_cast<float>(value);
    if (!(narrowed >= -2147483648.0f && narrowed < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(narrowed);
}

std::string PopString(lua_State* state)
{
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    // Copied before the pop, after which Lua may free the text. The length keeps embedded zeros.
    // The top must be a string or number, since Lua returns null otherwise.
    std::string value(text, length);
    lua_pop(state, 1);
    return value;
}

bool PopBoolean(lua_State* state)
{
    // Lua's truth rule: only nil and false give false, so the number 0 gives true.
    const bool value = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return value;
}

void CheckNamed(lua_State* state, const char* name, int expected)
{
    const int actual = lua_gettop(state);
    if (actual == expected)
        return;
    g_Log.Print("Error: Stack size error at function \"%s\".\n", name);
    g_Log.Print("       Correct stack size: %d, current size: %d.\n", expected, actual);
}

void CheckWorded(lua_State* state, const char* firstLine, int expected)
{
    const int actual = lua_gettop(state);
    if (actual == expected)
        return;
    // Passed as an argument, so percent signs in it print as they are; it must bring its own line
    // break.
    g_Log.Print("%s", firstLine);
    g_Log.Print("       Stack size before %d after %d\n", expected, actual);
}

void PushVector(lua_State* state, float x, float y, float z)
{
    lua_createtable(state, 3, 0);
    const float values[3] = {x, y, z};
    for (int i = 0; i < 3; ++i)
    {
        lua_pushnumber(state, values[i]);
        // Pops the number, leaving the table on top again; Lua indices start at 1.
        lua_rawseti(state, -2, i + 1);
    }
    // Serves as the metatable when it is a table. Either branch removes it, so exactly one value,
    // the new table, remains pushed.
    lua_getglobal(state, "Vector");
    if (lua_istable(state, -1))
        lua_setmetatable(state, -2);
    else
        lua_pop(state, 1);
}

} // namespace LuaStack
