// The script methods of a unit's animations: adding them to its controller, starting, stopping
// and timing them, the speed-dependent ones, the collision animation and the animation set.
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
// The arguments of an animation start: name, cycles, [blend time,] start child, reset on end.
struct StartArguments
{
    std::string name;
    int32_t cycles = 0;
    // Stays 0 for a start without blending, because PopStartArguments then has no such argument to
    // read.
    float blendTime = 0.0f;
    bool startChild = false;
    bool resetOnEnd = false;
};

// Reads them from the top down; 0 when all were right, else the place (from 1) of the first
// that was not.
int PopStartArguments(lua_State* state, bool blended, StartArguments* out)
{
    // Counts down with the arguments. Blended, the places run 5 reset on end, 4 start child, 3
    // blend time, 2 cycles, 1 name; unblended they run 4, 3, 2, 1 with the blend time left out.
    int place = blended ? 5 : 4;
    if (!TopIsBoolean(state))
        return place;
    out->resetOnEnd = PopBoolean(state);
    if (!TopIsBoolean(state))
        return place - 1;
    out->startChild = PopBoolean(state);
    // Steps over both booleans at once: from 5 to the blend time at 3, or from 4 to the cycles at
    // 2.
    place -= 2;
    if (blended)
    {
        if (!TopIsNumber(state))
            return place;
        out->blendTime = static_cast<float>(PopNumber(state));
        --place;
    }
    if (!TopIsNumber(state))
        return place;
    out->cycles = PopInteger(state);
    // The name is the first argument in both forms, so its place needs no counting. By now the
    // other fields are filled in, which does no harm as the callers drop the whole structure on a
    // nonzero result.
    if (!TopIsString(state))
        return 1;
    out->name = PopString(state);
    return 0;
}

// Turns the arguments into the form the unit remembers, as its last started animation or as its
// collision animation. The offset and the start time are not script arguments and begin at 0.
AnimationStartParams StartRecord(const StartArguments& arguments)
{
    AnimationStartParams record;
    record.name = arguments.name;
    record.loops = arguments.cycles;
    record.blendTime = arguments.blendTime;
    record.startOffset = 0.0f;
    record.startForChild = arguments.startChild;
    record.resetOnEnd = arguments.resetOnEnd;
    record.startedAt = 0.0f;
    return record;
}

// The first and last frames, truncated, the last on top; false at the first that is wrong.
bool PopFrames(lua_State* state, int32_t* first, int32_t* last)
{
    // The last frame is taken off first because it lies on top. If the first frame then proves
    // wrong, *last has already been written, so neither value may be used after false.
    if (!TopIsNumber(state))
        return false;
    *last = PopInteger(state);
    if (!TopIsNumber(state))
        return false;
    *first = PopInteger(state);
    return true;
}

// `count` names below the frames, the last on top.
bool PopNamesAndFrames(lua_State* state, std::string* names, int count, int32_t* first,
                       int32_t* last)
{
    // The frames have to go first, as they lie above the names.
    if (!PopFrames(state, first, last))
        return false;
    // Filling from the end keeps the array in the script's order: of three names the one on top
    // goes to names[2] and the deepest to names[0].
    for (int i = count - 1; i >= 0; --i)
    {
        if (!TopIsString(state))
            return false;
        names[i] = PopString(state);
    }
    return true;
}

// Reads one boolean for a method whose bad-argument line names no unit.
bool PopFlag(lua_State* state, const char* message, bool* out)
{
    // The target is written only when the argument is right. Callers pass a member of the unit
    // directly, and that member keeps its old value after a bad call.
    if (!TopIsBoolean(state))
    {
        g_Log.Print("%s", message);
        return false;
    }
    *out = PopBoolean(state);
    return true;
}
} // namespace

int CUnit::AddSkeletalAnimation(lua_State* state)
{
    // Three names and two frames are popped and nothing is pushed. The depth has to be taken
    // before the first pop, since the check at the end compares against it.
    const int expected = lua_gettop(state) - 5;
    // The animation's name, the root bone and the mesh object.
    std::string names[3];
    int32_t first = 0, last = 0;
    if (!PopNamesAndFrames(state, names, 3, &first, &last))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::AddSkeletalAnimation\n");
        LogName(*this);
        return 0;
    }
    // Without a scene the arguments are still consumed, but no animation is added and nothing is
    // logged. A later start by that name then depends on what the controller already holds.
    if (m_pScene)
        m_pAnimations->AddSkeletalAnimation(names[0], first, last, m_pScene, names[1], names[2]);
    UnitScript::CheckWorded(state, "InitAnimation", expected);
    return 0;
}

// Takes one name and two frames, hence the three in the expected depth. The string stands in for
// an array of one when it is passed by address.
int CUnit::AddMeshAnimation(lua_State* state)
{
    const int expected = lua_gettop(state) - 3;
    std::string name;
    int32_t first = 0, last = 0;
    if (!PopNamesAndFrames(state, &name, 1, &first, &last))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::AddMeshAnimation\n");
        LogName(*this);
        return 0;
    }
    // The animation is bound to the unit's own geometry, so a unit that has none yet skips this
    // silently.
    if (m_pGeometry)
        m_pAnimations->AddMeshAnimation(name, m_pGeometry, first, last);
    UnitScript::CheckWorded(state, "AddMeshAnimation", expected);
    return 0;
}

int CUnit::AddMatrixAnimation(lua_State* state)
{
    const int expected = lua_gettop(state) - 3;
    std::string name;
    int32_t first = 0, last = 0;
    if (!PopNamesAndFrames(state, &name, 1, &first, &last))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::AddMatrixAnimation\n");
        LogName(*this);
        return 0;
    }
    // Needs the root dummy and not the geometry, so a unit may accept this kind of animation while
    // AddMeshAnimation does nothing for it, or the reverse.
    if (m_pRootDummy)
        m_pAnimations->AddMatrixAnimation(name, m_pRootDummy, first, last);
    UnitScript::CheckWorded(state, "AddMatrixAnimation", expected);
    return 0;
}

int CUnit::StartUnblockedAnimation(lua_State* state)
{
    // Indexed by the failing place less one, so a bad second argument prints "fNumberOfCycles".
    // The order must match the places PopStartArguments returns for the unblended form.
    static const char* const kArguments[] = {"sAnimationName", "fNumberOfCycles",
                                             "bStartChildAnimation", "bResetOnEnd"};
    const int expected = lua_gettop(state) - 4;
    StartArguments arguments;
    if (const int bad = PopStartArguments(state, false, &arguments))
    {
        g_Log.Print("Units Error: bad parameters (%d: %s) at function "
                    "Unit::StartUnblockedAnimation\n",
                    bad, kArguments[bad - 1]);
        LogName(*this);
        return 0;
    }
    // The start is remembered only if the controller accepted it; after a failure m_LastAnimation
    // still describes the earlier one. The remembered blend time is 0, the same as in this call.
    if (m_pAnimations->Start(arguments.name, arguments.cycles, 0.0f, arguments.startChild,
                             arguments.resetOnEnd))
        m_LastAnimation = StartRecord(arguments);
    else
        g_Log.Print("\tFailed to start animation \"%s\" for unit \"%s\"\n", arguments.name.c_str(),
                    m_Name.c_str());
    UnitScript::CheckWorded(state, "StartUnblockedAnimation", expected);
    return 0;
}

int CUnit::StartUnblockedAnimationBlending(lua_State* state)
{
    const int expected = lua_gettop(state) - 5;
    StartArguments arguments;
    if (const int bad = PopStartArguments(state, true, &arguments))
    {
        g_Log.Print("Units Error: bad parameter %d at function "
                    "Unit::StartUnblockedAnimationBlending\n",
                    bad);
        LogName(*this);
        return 0;
    }
    // Nothing is pushed by this method, so the depth is already final once the arguments are read
    // and can be checked before the start.
    CheckNamed(state, "CUnit::StartUnblockedAnimationBlending", expected);
    if (m_pAnimations->StartBlended(arguments.name, arguments.cycles, arguments.blendTime, 0.0f,
                                    arguments.startChild, arguments.resetOnEnd))
        m_LastAnimation = StartRecord(arguments);
    else
        g_Log.Print("\tFailed to start animation \"%s\" for unit \"%s\"\n", arguments.name.c_str(),
                    m_Name.c_str());
    return 0;
}

int CUnit::StopAnimation(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    // The flag is required but does nothing.
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::StopAnimation\n");
        LogName(*this);
        return 0;
    }
    // Popped for its place alone: the name lies beneath it and could not be read otherwise.
    PopBoolean(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Units Error: bad parameters at function Unit::StopAnimation\n");
        LogName(*this);
        return 0;
    }
    m_pAnimations->Stop(PopString(state));
    UnitScript::CheckWorded(state, "StopAnimation", expected);
    return 0;
}

// Answers for one animation when a name is given and for the whole controller when none is. An
// argument that is not taken for a string is not reported; it leads to the general answer, which
// is pushed above it.
int CUnit::IsAnimationStarted(lua_State* state)
{
    // The depth is tested first so that the type test does not look at the top of an empty stack.
    if (lua_gettop(state) > 0 && TopIsString(state))
    {
        const std::string name = PopString(state);
        lua_pushboolean(state, m_pAnimations->IsAnimationStarted(name));
        return 1;
    }
    lua_pushboolean(state, m_pAnimations->IsAnyAnimationStarted());
    return 1;
}

int CUnit::GetAnimationLength(lua_State* state)
{
    if (!TopIsString(state))
    {
        g_Log.Print("Units Error: bad parameters at function "
                    "AnimationController::GetAnimationLength\n");
        // A bad argument still yields a number, so a script can calculate with the result without
        // a test for nil.
        lua_pushnumber(state, 0);
        return 1;
    }
    const std::string name = PopString(state);
    lua_pushnumber(state, m_pAnimations->GetAnimationLength(name));
    return 1;
}

// The speed is the second argument and is read first. The name is checked only after it, so a call
// with both wrong reports parameter 2.
int CUnit::SetAnimationSpeed(lua_State* state)
{
    if (!TopIsNumber(state))
    {
        g_Log.Print("Units Error: bad parameter(2) at function Unit::SetAnimationSpeeed. expected "
                    "number\n");
        LogName(*this);
        return 0;
    }
    const float speed = static_cast<float>(PopNumber(state));
    if (!TopIsString(state))
    {
        g_Log.Print("Units Error: bad parameter(1) at function Unit::SetAnimationSpeeed. expected "
                    "string\n");
        LogName(*this);
        return 0;
    }
    m_pAnimations->SetAnimationSpeed(PopString(state), speed);
    return 0;
}

int CUnit::GetAnimationSpeed(lua_State* state)
{
    // One value is popped and one pushed, so the depth ends where it began.
    const int expected = lua_gettop(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::GetAnimationSpeed bad parameter 1, expected "
                    "string.\n");
        LogName(*this);
        return 0;
    }
    const AnimationRecord* record = m_pAnimations->FindAnimation(PopString(state));
    // An unknown name gives 0 and no message, which a script cannot tell from an animation whose
    // speed is 0. A bad argument, in contrast, returns nothing at all.
    lua_pushnumber(state, record ? record->speed : 0.0f);
    CheckNamed(state, "CUnit::GetAnimationSpeed", expected);
    return 1;
}

int CUnit::AddSpeedDependentAnimation(lua_State* state)
{
    const int expected = lua_gettop(state) - 2;
    if (!TopIsNumber(state))
    {
        g_Log.Print("Error at function CUnit::AddSpeedDependentAnimation bad parameter 1, "
                    "expected number.\n");
        return 0;
    }
    const float baseSpeed = static_cast<float>(PopNumber(state));
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::AddSpeedDependentAnimation bad parameter 2, "
                    "expected string.\n");
        LogName(*this);
        return 0;
    }
    const std::string name = PopString(state);
    CheckNamed(state, "CUnit::AddSpeedDependentAnimation", expected);
    // The speed is judged before the name is looked up, so a call with both wrong logs only the
    // speed.
    if (baseSpeed <= 0.0f)
    {
        g_Log.Print("Failed to add speed dependent animation, unit speed must be > 0.\n");
        return 0;
    }
    // The record itself is kept in the list, not its name, so it must stay at this address while
    // the entry is in use. The animation therefore has to be added to the controller before this
    // call.
    AnimationRecord* record = m_pAnimations->FindAnimation(name);
    if (!record)
    {
        g_Log.Print("Failed to add speed dependent animation, no animation with name %s at unit "
                    "%s.\n",
                    name.c_str(), m_Name.c_str());
        return 0;
    }
    // Entries are matched by record, so a second call for the same animation changes its speed and
    // adds no duplicate.
    auto listed = std::find_if(m_SpeedDependentAnimations.begin(), m_SpeedDependentAnimations.end(),
                               [record](const SpeedDependentAnimation& entry)
                               { return entry.animation == record; });
    // Insert returns the new entry, so the iterator points at a real element on both ways to the
    // assignment below.
    if (listed == m_SpeedDependentAnimations.end())
        listed = m_SpeedDependentAnimations.insert(listed, SpeedDependentAnimation{record, 0.0f});
    // Tiny positive speeds are raised to a floor: 0.0004 is stored as 0.001, while 2.5 stays 2.5.
    listed->baseSpeed = std::max(baseSpeed, 0.001f);
    return 0;
}

int CUnit::SetCollisionExternalAnimation(lua_State* state)
{
    const int expected = lua_gettop(state) - 5;
    StartArguments arguments;
    if (const int bad = PopStartArguments(state, true, &arguments))
    {
        g_Log.Print("Units Error: bad parameter %d at function "
                    "Unit::SetCollisionExternalAnimation\n",
                    bad);
        return 0;
    }
    // Only stores the animation; nothing is started here, and the name is not looked up in the
    // controller. A bad argument returns earlier and leaves both the former animation and its flag
    // in force.
    m_CollisionAnimation = StartRecord(arguments);
    m_CollisionAnimationEnabled = true;
    CheckNamed(state, "CUnit::SetCollisionExternalAnimation", expected);
    return 0;
}

// Switches the stored animation on or off without touching its parameters, so it can be turned
// back on without being set again.
int CUnit::EnableCollisionExtarnalAnimation(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!PopFlag(state,
                 "Error at function CUnit::EnableCollisionExtarnalAnimation bad parameter 1, "
                 "expected boolean.\n",
                 &m_CollisionAnimationEnabled))
        return 0;
    CheckNamed(state, "CUnit::EnableCollisionExtarnalAnimation", expected);
    return 0;
}

int CUnit::SetUseAnimationSet(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!PopFlag(state,
                 "Error at function CUnit::SetUseAnimationSet bad parameter 1, expected "
                 "boolean.\n",
                 &m_UseAnimationSet))
        return 0;
    // The set and the collision animation are made exclusive at this moment only. Switching the
    // set off does not bring the collision animation back, and a later
    // SetCollisionExternalAnimation enables it even while the set is in use.
    if (m_UseAnimationSet)
        m_CollisionAnimationEnabled = false;
    CheckNamed(state, "CUnit::SetUseAnimationSet", expected);
    return 0;
}

int CUnit::AddAnimationToSet(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::AddAnimationToSet bad parameter 1, expected "
                    "string.\n");
        return 0;
    }
    const std::string name = PopString(state);
    // Names are admitted only if the controller knows them, so animations have to be added there
    // before they are put in the set.
    if (m_pAnimations->FindAnimation(name))
    {
        // The same name may be added repeatedly; GetNumAnimationsInSetName counts such repeats.
        m_AnimationSet.push_back(name);
        // Taken afresh after the insertion, so no iterator from before it is used again. It also
        // means that adding to a set already under way sends it back to the first entry.
        m_CurrentSetAnimation = m_AnimationSet.begin();
    }
    else
    {
        g_Log.Print("Error at CUnit::AddAnimationToSet failed to add animation %s to set,\n",
                    name.c_str());
        g_Log.Print(" animation with given name was not added to controller\n");
    }
    CheckNamed(state, "CUnit::AddAnimationToSet", expected);
    return 0;
}

int CUnit::ClearAnimationSet(lua_State*)
{
    m_AnimationSet.clear();
    // Clearing leaves the old iterator pointing at a removed entry. On the empty set begin equals
    // end, which the two readers of the current entry treat as nothing there. The speeds in
    // m_SetAnimationParameters are kept.
    m_CurrentSetAnimation = m_AnimationSet.begin();
    return 0;
}

int CUnit::AddSetAnimationParameters(lua_State* state)
{
    const int expected = lua_gettop(state) - 3;
    float speeds[2];
    if (const int bad = PopNumbers(state, speeds, 2))
    {
        // PopNumbers counts within the two numbers, but the name comes before them in the call, so
        // one is added: a failure at its place 2 is the script's parameter 3.
        g_Log.Print("Error at function CUnit::AddSetAnimationParameters bad parameter %d, "
                    "expected number.\n",
                    bad + 1);
        return 0;
    }
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::AddSetAnimationParameters bad parameter 1, "
                    "expected string.\n");
        return 0;
    }
    // A second call for the same name replaces its pair of speeds. The name is not compared with
    // the set, so the speeds may be given before the animation is added.
    m_SetAnimationParameters[PopString(state)] = SetAnimationSpeeds{speeds[0], speeds[1]};
    CheckNamed(state, "CUnit::AddSetAnimationParameters", expected);
    return 0;
}

int CUnit::SetAnimationSetLoop(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    if (!PopFlag(state,
                 "Error at function CUnit::SetAnimationSetLoop bad parameter 1, expected "
                 "boolean.\n",
                 &m_AnimationSetLoop))
        return 0;
    // Goes back to the first entry whatever the flag is, even if it did not change.
    m_CurrentSetAnimation = m_AnimationSet.begin();
    CheckNamed(state, "CUnit::SetAnimationSetLoop", expected);
    return 0;
}

int CUnit::GetNumAnimationsInSet(lua_State* state)
{
    // Nothing is popped and one value is pushed, hence one more than at entry.
    const int expected = lua_gettop(state) + 1;
    lua_pushnumber(state, static_cast<double>(m_AnimationSet.size()));
    CheckNamed(state, "CUnit::GetNumAnimationsInSet", expected);
    return 1;
}

// Counts the unbroken run of a name from the current entry on, not its occurrences in the whole
// set. With walk, walk, idle, walk and the first as current, "walk" gives 2 and "idle" gives 0.
int CUnit::GetNumAnimationsInSetName(lua_State* state)
{
    const int expected = lua_gettop(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function CUnit::GetNumAnimationsInSetName bad parameter 1, "
                    "expected string.\n");
        return 0;
    }
    const std::string name = PopString(state);
    int count = 0;
    // The end test must come before the comparison, because the end iterator has no name to
    // compare.
    for (auto entry = m_CurrentSetAnimation; entry != m_AnimationSet.end() && *entry == name;
         ++entry)
        ++count;
    lua_pushnumber(state, count);
    CheckNamed(state, "CUnit::GetNumAnimationsInSetName", expected);
    return 1;
}

int CUnit::GetCurrentSetAnimation(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    const bool atEnd = m_CurrentSetAnimation == m_AnimationSet.end();
    // At the end there is no entry to read, so a literal is pushed in its place. Lua makes its own
    // copy, and later changes to the set do not reach the script's string.
    lua_pushstring(state, atEnd ? "" : m_CurrentSetAnimation->c_str());
    CheckNamed(state, "CUnit::GetCurrentSetAnimation", expected);
    return 1;
}
