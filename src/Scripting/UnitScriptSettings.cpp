// The script methods that set one value each of a unit's speed, turning, height change,
// behaviour and culling, and read some of them back.
#include "Scripting/Unit.h"

#include "Scene/LuaStack.h"
#include "Scripting/UnitScript.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <algorithm>
#include <string>

using namespace LuaStack;
using namespace UnitScript;

namespace
{
// Degrees to radians and back as the scripts have always turned units.
constexpr float kDegreesToRadians = 0.017453294f;
// The two factors are rounded separately, so a value set in degrees and read back can differ in
// its last digits.
constexpr float kRadiansToDegrees = 57.295776f;

// The bad-argument line most setters share, followed by the unit's name.
void LogStandard(const CUnit& unit, const char* method, bool boolean)
{
    // The method name is passed bare, because the format already supplies the "Unit::" in front of
    // it.
    g_Log.Print("Units Error: bad parameter(1) at function Unit::%s expected %s \n", method,
                boolean ? "boolean" : "number");
    LogName(unit);
}

// One number from the top into `value`; `message` (with the unit's name after it) when it is
// none. Checked with `check` when one is given.
bool ReadNumber(lua_State* state, const CUnit& unit, const char* check, float* value,
                const char* method, const char* message = nullptr)
{
    // One argument is popped and nothing is pushed, so the stack should end one lower. The height
    // has to be read before the pop.
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        if (message)
        {
            // The message goes through "%s", so a percent sign in it would not be read as a
            // format.
            g_Log.Print("%s", message);
            LogName(unit);
        }
        else
            LogStandard(unit, method, false);
        // The output is untouched on failure. Setters rely on this when they pass a member
        // directly: a bad argument leaves the old setting in force, and they can ignore the
        // result.
        return false;
    }
    *value = static_cast<float>(PopNumber(state));
    // Setters that pass null for the check name skip the stack check altogether.
    if (check)
        CheckNamed(state, check, expected);
    return true;
}

// The boolean twin of ReadNumber, with the same promise that a failed read leaves the target as it
// was.
bool ReadBoolean(lua_State* state, const CUnit& unit, const char* check, bool* value,
                 const char* method, const char* message = nullptr)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsBoolean(state))
    {
        if (message)
        {
            g_Log.Print("%s", message);
            LogName(unit);
        }
        else
            LogStandard(unit, method, true);
        return false;
    }
    *value = PopBoolean(state);
    if (check)
        CheckNamed(state, check, expected);
    return true;
}

int PushNumber(lua_State* state, float value)
{
    lua_pushnumber(state, value);
    // The result is the count of values handed to Lua, so getters can return it directly.
    return 1;
}
} // namespace

int CUnit::SetSpeed(lua_State* state)
{
    ReadNumber(state, *this, nullptr, &m_Speed, "SetSpeed",
               "Units Error: bad parameters at function Unit::SetSpeed \n");
    return 0;
}

int CUnit::GetSpeed(lua_State* state)
{
    return PushNumber(state, m_Speed);
}

int CUnit::SetRadius(lua_State* state)
{
    ReadNumber(state, *this, nullptr, &m_Radius, "SetRadius",
               "Units Error: bad parameters at function Unit::SetRadius \n");
    return 0;
}

int CUnit::GetRadius(lua_State* state)
{
    return PushNumber(state, m_Radius);
}

int CUnit::SetGetPositionFromSurface(lua_State* state)
{
    // The path keeps its own copy of this flag, which has to follow the unit's or the two would
    // disagree about using the surface. It is updated only after a successful read.
    if (ReadBoolean(state, *this, nullptr, &m_PositionFromSurface, "SetGetPositionFromSurface",
                    "Units Error: bad parameters at function Unit::SetGetPositionFromSurface \n"))
        m_Path.m_UseSurface = m_PositionFromSurface;
    return 0;
}

int CUnit::SetAllowPriorityWhileResolving(lua_State* state)
{
    ReadBoolean(state, *this, nullptr, &m_PriorityWhileResolving, "SetAllowPriorityWhileResolving",
                "Units Error: bad parameters at function Unit::SetAllowPriorityWhileResolving \n");
    return 0;
}

int CUnit::SetUseSmoothRotation(lua_State* state)
{
    // Once this is off, SmoothRotate takes each target heading at once and no longer steps by the
    // rotation speed.
    ReadBoolean(state, *this, "CUnit::SetUseSmoothRotation", &m_SmoothRotation,
                "SetUseSmoothRotation",
                "Error at function CUnit::SetUseSmoothRotation bad parameter 1, expected "
                "boolean.\n");
    return 0;
}

int CUnit::SetRotationSpeed(lua_State* state)
{
    // Scripts speak in degrees while the member holds radians: 90 becomes about 1.571. The local
    // keeps a raw degree value from reaching the member.
    float degrees = 0.0f;
    if (ReadNumber(state, *this, nullptr, &degrees, "SetRotationSpeed",
                   "Units Error: bad parameters at function Unit::SetRotationSpeed \n"))
        m_RotationSpeed = degrees * kDegreesToRadians;
    return 0;
}

int CUnit::GetRotationSpeed(lua_State* state)
{
    // Converted back, so scripts read the speed in the degrees they set it in.
    return PushNumber(state, m_RotationSpeed * kRadiansToDegrees);
}

int CUnit::SetZPosChangeSpeed(lua_State* state)
{
    // Read into a local first, because the sign must be checked before the member changes. Zero is
    // accepted; a negative value is logged and the old speed stays.
    float speed = 0.0f;
    if (!ReadNumber(state, *this, nullptr, &speed, "SetZPosChangeSpeed"))
        return 0;
    if (speed < 0.0f)
    {
        g_Log.Print("Units Error: Unable to set ZPosChangeSpeed as negative value. \n");
        return 0;
    }
    m_ZSpeed = speed;
    return 0;
}

int CUnit::GetZPosChangeSpeed(lua_State* state)
{
    return PushNumber(state, m_ZSpeed);
}

int CUnit::AllowAvoidingCollisions(lua_State* state)
{
    ReadBoolean(state, *this, nullptr, &m_AvoidCollisions, "AllowAvoidingCollisions");
    return 0;
}

int CUnit::PushLowerPriorityFromPath(lua_State* state)
{
    ReadBoolean(state, *this, "CUnit::PushLowerPriorityFromPath", &m_PushLowerPriority,
                "PushLowerPriorityFromPath");
    return 0;
}

int CUnit::SetMaxSpeed(lua_State* state)
{
    // SmoothRotate also uses the two walking limits, to place m_Speed between them when both
    // accelerations are on. With limits 1 and 5, a speed of 3 gives a turning speed halfway
    // between the rotation limits.
    ReadNumber(state, *this, "CUnit::SetMaxSpeed", &m_SpeedProfile.maxSpeed, "SetMaxSpeed");
    return 0;
}

int CUnit::SetMinSpeed(lua_State* state)
{
    ReadNumber(state, *this, "CUnit::SetMinSpeed", &m_SpeedProfile.minSpeed, "SetMinSpeed");
    return 0;
}

int CUnit::SetAccelerationDist(lua_State* state)
{
    float distance = 0.0f;
    // The distance has a floor of 0.1, so 0 and -3 are both stored as 0.1 and this setter cannot
    // leave a zero or negative length in the profile.
    if (ReadNumber(state, *this, "CUnit::SetAccelerationDist", &distance, "SetAccelerationDist"))
        m_SpeedProfile.accelerationDist = std::max(distance, 0.1f);
    return 0;
}

int CUnit::SetDecelerationDist(lua_State* state)
{
    float distance = 0.0f;
    // The same floor of 0.1 applies to slowing down: 0.05 is stored as 0.1, while 2 is kept as it
    // is.
    if (ReadNumber(state, *this, "CUnit::SetDecelerationDist", &distance, "SetDecelerationDist"))
        m_SpeedProfile.decelerationDist = std::max(distance, 0.1f);
    return 0;
}

int CUnit::SetUseAcceleration(lua_State* state)
{
    // The old value must be saved first, since ReadBoolean overwrites the member. Only a change
    // from on to off resets the speed to the maximum, so the unit does not keep a speed from the
    // middle of an acceleration; switching off twice leaves a speed set in between alone.
    const bool was = m_UseAcceleration;
    if (ReadBoolean(state, *this, "CUnit::SetUseAcceleration", &m_UseAcceleration,
                    "SetUseAcceleration") &&
        was && !m_UseAcceleration)
        m_Speed = m_SpeedProfile.maxSpeed;
    return 0;
}

// The names are matched exactly, including case. An unknown one is logged and the current type
// stays, but the stack check still runs because the string has been popped by then.
int CUnit::SetAccelerationType(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsString(state))
    {
        g_Log.Print("Units Error: bad parameter(1) at function Unit::SetAccelerationType expected "
                    "string. \n");
        LogName(*this);
        return 0;
    }
    const std::string type = PopString(state);
    if (type == "Automatic")
        m_AccelerationType = kAutomaticAcceleration;
    else if (type == "Manual")
        m_AccelerationType = kManualAcceleration;
    else
        g_Log.Print("Error at function CUnit::SetAccelerationType, bad acceleration type, only "
                    "valid values are (Automatic, Manual).\n");
    CheckNamed(state, "CUnit::SetAccelerationType", expected);
    return 0;
}

int CUnit::SetDestSpeed(lua_State* state)
{
    ReadNumber(state, *this, "CUnit::SetDestSpeed", &m_DestSpeed, "SetDestSpeed",
               "Units Error: bad parameter(1) at function Unit::SetDestSpeed expected number. \n");
    return 0;
}

int CUnit::SetMaxRotSpeed(lua_State* state)
{
    // The rotation profile stores its speeds as given, without the degree conversion of
    // SetRotationSpeed. SmoothRotate applies them to an angle in radians, so they are radian
    // values.
    ReadNumber(state, *this, "CUnit::SetMaxRotSpeed", &m_RotationProfile.maxSpeed,
               "SetMaxRotSpeed");
    return 0;
}

int CUnit::SetMinRotSpeed(lua_State* state)
{
    ReadNumber(state, *this, "CUnit::SetMinRotSpeed", &m_RotationProfile.minSpeed,
               "SetMinRotSpeed");
    return 0;
}

int CUnit::SetRotAccelerationDist(lua_State* state)
{
    ReadNumber(state, *this, "CUnit::SetRotAccelerationDist", &m_RotationProfile.accelerationDist,
               "SetRotAccelerationDist");
    return 0;
}

int CUnit::SetRotDecelerationDist(lua_State* state)
{
    ReadNumber(state, *this, "CUnit::SetRotDecelerationDist", &m_RotationProfile.decelerationDist,
               "SetRotDecelerationDist");
    return 0;
}

int CUnit::SetUseRotAcceleration(lua_State* state)
{
    // Works like SetUseAcceleration: only the change from on to off copies the profile's maximum
    // into the fixed turning speed. Both are in radians, so no conversion is needed.
    const bool was = m_UseRotAcceleration;
    if (ReadBoolean(state, *this, "CUnit::SetUseRotAcceleration", &m_UseRotAcceleration,
                    "SetUseRotAcceleration") &&
        was && !m_UseRotAcceleration)
        m_RotationSpeed = m_RotationProfile.maxSpeed;
    return 0;
}

// Sets all three angles or none, since the members are written only after all three numbers have
// been read. They are merely stored; no transform is applied here.
int CUnit::SetUserAngles(lua_State* state)
{
    const int expected = lua_gettop(state) - 3;
    float degrees[3];
    if (PopNumbers(state, degrees, 3))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::SetUserAngles\n");
        return 0;
    }
    // Index 0 is X, 1 is Y and 2 is Z, as in the single-axis setters. An argument of 180 is stored
    // as about 3.1416.
    for (int i = 0; i < 3; ++i)
        m_UserAngles[i] = degrees[i] * kDegreesToRadians;
    CheckNamed(state, "CUnit::SetUserAngles", expected);
    return 0;
}

// The shared body of the three single-axis setters. The axis must be 0, 1 or 2, because it indexes
// both the check names and the angles without a range test.
int CUnit::SetUserAngle(lua_State* state, int axis)
{
    static const char* const kChecks[] = {"CUnit::SetUserAngleX", "CUnit::SetUserAngleY",
                                          "CUnit::SetUserAngleZ"};
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        // The axis letter is computed from the index: 'X' + 1 is 'Y' and 'X' + 2 is 'Z'.
        g_Log.Print("Units Error: bad parameters at function Unit::SetUserAngle%c \n", 'X' + axis);
        return 0;
    }
    m_UserAngles[axis] = static_cast<float>(PopNumber(state)) * kDegreesToRadians;
    CheckNamed(state, kChecks[axis], expected);
    return 0;
}

int CUnit::SetUserAngleX(lua_State* state)
{
    return SetUserAngle(state, 0);
}

int CUnit::SetUserAngleY(lua_State* state)
{
    return SetUserAngle(state, 1);
}

int CUnit::SetUserAngleZ(lua_State* state)
{
    return SetUserAngle(state, 2);
}

int CUnit::SetUsageFrustumCulling(lua_State* state)
{
    // The value goes through EnableFrustumCulling instead of straight into the member, so a local
    // receives it and a failed read changes nothing.
    bool on = false;
    if (ReadBoolean(state, *this, "CUnit::SetUsageFrustumCulling", &on, "SetUsageFrustumCulling"))
        EnableFrustumCulling(on);
    return 0;
}

int CUnit::LyingInFrustum(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    // With culling on, the stored answer is reused; with it off, the test is made on the spot
    // instead of relying on that stored value.
    lua_pushboolean(state, m_FrustumCulling ? m_InFrustum : IsInFrustum());
    CheckNamed(state, "CUnit::LyingInFrustum", expected);
    return 1;
}

int CUnit::SetBoundingBoxScale(lua_State* state)
{
    // The box is rebuilt after the new scale has been stored, and not at all when the argument was
    // bad.
    if (ReadNumber(state, *this, "CUnit::SetBoundingBoxScale", &m_BoundingBoxScale,
                   "SetBoundingBoxScale"))
        BuildBoundingBox();
    return 0;
}
