// The scripts' AnimationController methods: argument checks in reading order, the call, and the
// check that the call left the stack as the arguments were read from it.
#include "Scene/AnimationControllerLua.h"

#include "Scene/AnimationController.h"
#include "Scene/LuaStack.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <string>

namespace
{
using namespace LuaStack;

// Takes each method's arguments off the Lua stack, last one first, testing the type at the top
// before popping it, and then makes one controller call. The expected stack height is worked out
// before anything is popped and compared after the call. An argument of the wrong type is logged
// and ends the method before the controller is touched; arguments not yet read then stay on the
// stack and the height is not compared.
void BadParameters(const char* function)
{
    g_Log.Print("Units Error: bad parameters at function AnimationController::%s\n", function);
}

void CheckStack(lua_State* state, int expected, const char* function)
{
    const std::string firstLine =
        "ERROR: Function AnimationController:" + std::string(function) + " stack size error. \n";
    CheckWorded(state, firstLine.c_str(), expected);
}
} // namespace

namespace AnimationControllerLua
{
void AddAnimation(lua_State* state, AnimationController& controller, Object* object)
{
    // Three arguments are to be popped, so a height of 5 on entry must be 2 at the end.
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
    // Scripts give no start offset, so 0 seconds is passed, and the result of the start is not
    // handed back to them.
    controller.Start(name, cycles, 0.0f, startForChild, resetOnEnd);
    CheckStack(state, expected, "Start");
}

void Stop(lua_State* state, AnimationController& controller)
{
    const int expected = lua_gettop(state) - 2;
    if (!TopIsBoolean(state))
        return BadParameters("Stop");
    // The flag has to go although its value is unused, because the name lies beneath it.
    lua_pop(state, 1);
    if (!TopIsString(state))
        return BadParameters("Stop");
    const std::string name = PopString(state);
    controller.Stop(name);
    CheckStack(state, expected, "Stop");
}
} // namespace AnimationControllerLua
