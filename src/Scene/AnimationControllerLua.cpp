// The scripts' AnimationController methods: argument checks in reading order, the call, and the
// check that the call left the stack as the arguments were read from it.
#include "Scene/AnimationControllerLua.h"

#include "Scene/AnimationController.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <cstdint>
#include <string>

namespace
{
// A negative index past the bottom of the stack is not safe to ask about.
bool HasTop(lua_State* state)
{
    return lua_gettop(state) > 0;
}

bool TopIsNumber(lua_State* state)
{
    return HasTop(state) && lua_isnumber(state, -1);
}

bool TopIsString(lua_State* state)
{
    return HasTop(state) && lua_isstring(state, -1);
}

bool TopIsBoolean(lua_State* state)
{
    return HasTop(state) && lua_type(state, -1) == LUA_TBOOLEAN;
}

// Numbers come as doubles, narrowed to float and truncated; what no 32-bit integer holds gives
// the lowest one, as the processor's truncation does.
int32_t PopInteger(lua_State* state)
{
    const double value = lua_tonumber(state, -1);
    lua_pop(state, 1);
    // Also not a number.
    if (!(value > -1e30 && value < 1e30))
        return INT32_MIN;
    const float narrowed = static_cast<float>(value);
    if (!(narrowed >= -2147483648.0f && narrowed < 2147483648.0f))
        return INT32_MIN;
    return static_cast<int32_t>(narrowed);
}

std::string PopString(lua_State* state)
{
    size_t length = 0;
    const char* text = lua_tolstring(state, -1, &length);
    std::string value(text, length);
    lua_pop(state, 1);
    return value;
}

bool PopBoolean(lua_State* state)
{
    const bool value = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return value;
}

void BadParameters(const char* function)
{
    g_Log.Print("Units Error: bad parameters at function AnimationController::%s\n", function);
}

void CheckStack(lua_State* state, int expected, const char* function)
{
    const int actual = lua_gettop(state);
    if (actual == expected)
        return;
    g_Log.Print("ERROR: Function AnimationController:%s stack size error. \n", function);
    g_Log.Print("       Stack size before %d after %d\n", expected, actual);
}
} // namespace

namespace AnimationControllerLua
{
void AddAnimation(lua_State* state, AnimationController& controller, Object* object)
{
    const int expected = lua_gettop(state) - 3;
    if (!TopIsNumber(state))
        return BadParameters("AddAnimation");
    const int32_t endTime = PopInteger(state);
    if (!TopIsNumber(state))
        return BadParameters("AddAnimation");
    const int32_t startTime = PopInteger(state);
    if (!TopIsString(state))
        return BadParameters("AddAnimation");
    const std::string name = PopString(state);
    controller.AddMatrixAnimation(name, object, startTime, endTime);
    CheckStack(state, expected, "AddAnimation");
}

void Start(lua_State* state, AnimationController& controller)
{
    const int expected = lua_gettop(state) - 4;
    if (!TopIsBoolean(state))
        return BadParameters("Start");
    const bool resetOnEnd = PopBoolean(state);
    if (!TopIsBoolean(state))
        return BadParameters("Start");
    const bool startForChild = PopBoolean(state);
    if (!TopIsNumber(state))
        return BadParameters("Start");
    const int32_t cycles = PopInteger(state);
    if (!TopIsString(state))
        return BadParameters("Start");
    const std::string name = PopString(state);
    controller.Start(name, cycles, 0.0f, startForChild, resetOnEnd);
    CheckStack(state, expected, "Start");
}

void Stop(lua_State* state, AnimationController& controller)
{
    const int expected = lua_gettop(state) - 2;
    if (!TopIsBoolean(state))
        return BadParameters("Stop");
    lua_pop(state, 1);
    if (!TopIsString(state))
        return BadParameters("Stop");
    const std::string name = PopString(state);
    controller.Stop(name);
    CheckStack(state, expected, "Stop");
}
} // namespace AnimationControllerLua
