// What the script methods of the class "Unit" share: the vectors they return, the unit-name
// line after their bad-argument messages, reading several numbers, the worded stack check and
// the object and unit arguments.
#pragma once

#include <d3dx9math.h>

struct lua_State;
class CUnit;
class lua_Object;

namespace UnitScript
{
// A new table {x, y, z} with the scripts' "Vector" metatable (none while they define none).
void PushVector(lua_State* state, const D3DXVECTOR3& v);
// "\tUnit name: ..." after a bad-argument message.
void LogName(const CUnit& unit);
// Pops `count` numbers into out[0..count), the last first. 0 when all were numbers, else the
// place (from 1) of the first that was none; the values below it stay on the stack.
int PopNumbers(lua_State* state, float* out, int count);
// "ERROR: Function Unit:<name> stack size error. " and the two depths on a mismatch.
void CheckWorded(lua_State* state, const char* name, int expected);

// The result of reading an object or unit argument from the top of the stack.
enum class Argument
{
    kFound,
    // Not a userdata at all, or none given.
    kMissing,
    // A userdata of the class whose native object is gone.
    kEmpty,
    // A wrapper holding no scene object.
    kNoObject,
};
// The wrapper of either wrapper class at the top, popped. Another userdata raises Lua's standard
// argument error, so call it before anything with a destructor is made.
Argument PopObject(lua_State* state, lua_Object** out);
// The same for a unit.
Argument PopUnit(lua_State* state, CUnit** out);
// The world position of a wrapper's object.
D3DXVECTOR3 WorldPosition(const lua_Object& wrapper);
} // namespace UnitScript
