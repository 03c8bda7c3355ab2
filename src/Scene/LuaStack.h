// Stack helpers of the script-callable functions: arguments are read from the top of the Lua
// stack down, each checked for its type and removed before the next, and a function may compare
// the depth it leaves with the one it expects, logging a mismatch without repairing it.
#pragma once

#include <cstdint>
#include <string>

struct lua_State;

namespace LuaStack
{
// Type tests of the top value; false on an empty stack. Numbers accept numeric strings and
// strings accept numbers, as Lua's own conversions do.
bool TopIsNumber(lua_State* state);
bool TopIsString(lua_State* state);
bool TopIsBoolean(lua_State* state);
bool TopIsTable(lua_State* state);

// Each reads the top value and removes it.
double PopNumber(lua_State* state);
// A number narrowed to float and truncated; what no 32-bit integer holds gives the lowest one,
// as the processor's truncation does.
int32_t PopInteger(lua_State* state);
std::string PopString(lua_State* state);
bool PopBoolean(lua_State* state);

// Pushes a new table {x, y, z} (keys 1, 2, 3) with the scripts' "Vector" metatable, none while
// they define none.
void PushVector(lua_State* state, float x, float y, float z);

// "Error: Stack size error at function "<name>"." and the expected and actual depths.
void CheckNamed(lua_State* state, const char* name, int expected);
// The wording that names the function in its own first line (given whole, line break included),
// then "Stack size before %d after %d".
void CheckWorded(lua_State* state, const char* firstLine, int expected);
} // namespace LuaStack
