// The script methods of the class "Unit" over the scripting test pack: the one-value settings
// and what they refuse, placement, neighbours and the field of view, variables, linking, the
// animations and the animation set, and the lines logged for bad arguments.
#include "Scripting/UnitFixture.h"
#include "Scripting/WalkSurfacePicture.h"

#include "Scene/GeomObject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// Adds named scene objects to the state that UnitTest sets up. Each test then drives the unit "_u"
// through Lua text and checks it from C++: Run gives the Lua error text, empty on success, LogOf
// gives the lines logged by a script, and Global and Number read back what the script left in Lua
// globals. Tests also write fields of the unit directly where a script call would check or change
// too much.
class UnitScriptTest : public UnitTest
{
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp only leaves that function, so the failure is asked for
        // here. Without the check the script below would run on a half-built scene.
        UnitTest::SetUp();
        if (HasFatalFailure())
            return;
        // The results of the lookups are dropped on purpose: a lookup also leaves the object in a
        // Lua global of its own name, which is how later scripts can write Parent or Child_A
        // directly. An object not looked up here, such as Child_B, must be fetched by its test
        // first.
        ASSERT_EQ("", Run("for _, name in ipairs({'Parent', 'Child_A', 'X_lamp'}) do"
                          " MainScene:GetObject(name) end\n"
                          "MainScene:GetGeomObject('TwoMeshes')"));
        // Drops whatever the setup logged, so that the first LogOf of a test compares the lines of
        // its own script alone.
        ForgetLog();
    }
};

// Settings are checked in three groups: plain float fields through a table, then the speed
// profiles and angles, then the switches. Nothing is reset between the groups, so they all act on
// the same unit.
TEST_F(UnitScriptTest, OneValueSettingsStoreTheirValue)
{
    // The rows also cover conversions on the way in. The radius comes as the string '2.5' and is
    // stored as 2.5, as Lua turns numeric strings into numbers. The rotation speed is given in
    // degrees and stored in radians, so 180 becomes about 3.14159.
    const struct
    {
        const char* call;
        // A pointer to member lets one loop read a different field for each row. It only fits
        // float members of CUnit itself, so values inside the nested profiles are checked one by
        // one below.
        float CUnit::*field;
        float expected;
    } cases[] = {
        {"_u:SetSpeed(4)", &CUnit::m_Speed, 4.0f},
        {"_u:SetRadius('2.5')", &CUnit::m_Radius, 2.5f},
        {"_u:SetZPosChangeSpeed(3)", &CUnit::m_ZSpeed, 3.0f},
        {"_u:SetRotationSpeed(180)", &CUnit::m_RotationSpeed, 180.0f * 0.017453294f},
        {"_u:SetDestSpeed(6)", &CUnit::m_DestSpeed, 6.0f},
        {"_u:SetFOV(1.5)", &CUnit::m_Fov, 1.5f},
        {"_u:SetScale(2)", &CUnit::m_Scale, 2.0f},
        {"_u:SetBoundingBoxScale(1.5)", &CUnit::m_BoundingBoxScale, 1.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ("", LogOf(c.call));
        // The comparison allows for float rounding because the rotation speed goes through a
        // multiplication by the degree factor.
        EXPECT_FLOAT_EQ(c.expected, unit->*c.field);
    }
    // The same 0.05 is given to the walking and the turning acceleration distance to show that
    // they are treated differently. The last two calls depend on their order: SetUserAngles writes
    // all three angles, then SetUserAngleY replaces only the middle one.
    EXPECT_EQ("", LogOf("_u:SetMaxSpeed(12) _u:SetMinSpeed(2) _u:SetAccelerationDist(0.05)"
                        " _u:SetDecelerationDist(5) _u:SetMaxRotSpeed(3) _u:SetMinRotSpeed(0.5)"
                        " _u:SetRotAccelerationDist(0.05) _u:SetRotDecelerationDist(-1)"
                        " _u:SetUserAngles(90, 0, 180) _u:SetUserAngleY(45)"));
    EXPECT_EQ(12.0f, unit->m_SpeedProfile.maxSpeed);
    EXPECT_EQ(2.0f, unit->m_SpeedProfile.minSpeed);
    // Only the walking ramps have a floor.
    EXPECT_EQ(0.1f, unit->m_SpeedProfile.accelerationDist);
    // 5 is above the floor and is stored as given, while the walking acceleration distance of 0.05
    // was raised to 0.1.
    EXPECT_EQ(5.0f, unit->m_SpeedProfile.decelerationDist);
    EXPECT_EQ(3.0f, unit->m_RotationProfile.maxSpeed);
    EXPECT_EQ(0.5f, unit->m_RotationProfile.minSpeed);
    // The turning distances are taken unchanged: 0.05 stays 0.05, and even -1 is stored.
    EXPECT_EQ(0.05f, unit->m_RotationProfile.accelerationDist);
    EXPECT_EQ(-1.0f, unit->m_RotationProfile.decelerationDist);
    // The angles are stored in radians. After the two calls the degrees are 90, 45 and 180: the 0
    // given for the middle angle was overwritten, and its neighbours were left alone.
    EXPECT_FLOAT_EQ(90.0f * 0.017453294f, unit->m_UserAngles[0]);
    EXPECT_FLOAT_EQ(45.0f * 0.017453294f, unit->m_UserAngles[1]);
    EXPECT_FLOAT_EQ(180.0f * 0.017453294f, unit->m_UserAngles[2]);

    EXPECT_EQ("",
              LogOf("_u:SetGetPositionFromSurface(false) _u:SetAllowPriorityWhileResolving(true)"
                    " _u:SetUseSmoothRotation(false) _u:AllowAvoidingCollisions(true)"
                    " _u:PushLowerPriorityFromPath(true) _u:SetUsageFrustumCulling(true)"
                    " _u:OutputDebugInfo(true) _u:SetPathLoop(true) _u:SetUseSmoothPath(false)"
                    " _u:EnableCollisionExtarnalAnimation(true)"));
    // The unit and its path each hold a flag for using the walk surface, and both must be off
    // after the one call. If only one followed, placement and path building would disagree about
    // the surface.
    EXPECT_FALSE(unit->m_PositionFromSurface);
    EXPECT_FALSE(unit->m_Path.m_UseSurface);
    EXPECT_TRUE(unit->m_PriorityWhileResolving);
    EXPECT_FALSE(unit->m_SmoothRotation);
    EXPECT_TRUE(unit->m_AvoidCollisions);
    EXPECT_TRUE(unit->m_PushLowerPriority);
    EXPECT_TRUE(unit->m_FrustumCulling);
    EXPECT_TRUE(unit->m_DebugOutput);
    EXPECT_TRUE(unit->m_Path.m_Loop);
    EXPECT_FALSE(unit->m_Path.m_Smooth);
    EXPECT_TRUE(unit->m_CollisionAnimationEnabled);
    // Puts the debug switch back, so that nothing after the checks runs with debug output on.
    unit->m_DebugOutput = false;
}

// Reads the unit as the fixture leaves it: no path has been built, so it counts as being on its
// position, and both the path length and the place along the path are 0.
TEST_F(UnitScriptTest, ReadersGiveTheStoredValues)
{
    // Each result is put in a Lua global of its own, because the C++ side can only read globals
    // once the script has ended.
    ASSERT_EQ("", Run("rotation = _u:GetRotationSpeed() speed = _u:GetSpeed()"
                      " moving = _u:GetCurrentMoveSpeed() radius = _u:GetRadius()"
                      " scale = _u:GetScale() name = _u:GetName() state = _u:GetUnitState()"
                      " mesh = _u:GetGeomObjectName() dummy = _u:GetRootDummyName()"
                      " collided = _u:WasCollisionDetected() there = _u:OnPosition()"
                      " length = _u:GetPathLength() along = _u:GetPositionOnPath()"));
    // The reader turns the stored radians back into degrees, so a script gets the unit it passes
    // to SetRotationSpeed. The round trip may lose the last digits, hence the float comparison.
    EXPECT_FLOAT_EQ(90.0f, float(Number("rotation")));
    EXPECT_EQ("10", Global("speed"));
    EXPECT_EQ("10", Global("moving"));
    EXPECT_FLOAT_EQ(unit->m_Radius, float(Number("radius")));
    EXPECT_EQ("1", Global("scale"));
    EXPECT_EQ("_u", Global("name"));
    EXPECT_EQ("Moving", Global("state"));
    EXPECT_EQ("X", Global("mesh"));
    EXPECT_EQ("X_dummy", Global("dummy"));
    EXPECT_EQ("false", Global("collided"));
    EXPECT_EQ("true", Global("there"));
    EXPECT_EQ("0", Global("length"));
    EXPECT_EQ("0", Global("along"));
    // The casts to int give the three pairs the same type, which the braced list needs. 7 is none
    // of the named states and stands for an unknown one: the reader must then give an empty
    // string, not an error or nil.
    for (const auto& state : {std::make_pair(int(CUnit::kResolve), "Resolve"),
                              std::make_pair(int(CUnit::kAvoid), "Avoid"), std::make_pair(7, "")})
    {
        // The state is written directly, as the point is only how the reader turns it into a name.
        unit->m_State = state.first;
        ASSERT_EQ("", Run("state = _u:GetUnitState()"));
        EXPECT_EQ(state.second, Global("state"));
    }
}

// Covers settings whose result depends on more than their argument: a list of allowed names, the
// sign of the value, or the switch's earlier position.
TEST_F(UnitScriptTest, SettingsThatRefuseOrFollowOtherValues)
{
    // The names are compared with their case, so 'automatic' is refused although 'Automatic' is
    // valid. The refusal must leave the type as it was, which the next line checks before the
    // valid call changes it.
    EXPECT_EQ("Error at function CUnit::SetAccelerationType, bad acceleration type, only valid "
              "values are (Automatic, Manual).\n",
              LogOf("_u:SetAccelerationType('automatic')"));
    EXPECT_EQ(int(CUnit::kAutomaticAcceleration), unit->m_AccelerationType);
    EXPECT_EQ("", LogOf("_u:SetAccelerationType('Manual')"));
    EXPECT_EQ(int(CUnit::kManualAcceleration), unit->m_AccelerationType);

    // The first call stores 3 without a log line, so the only line comes from the refused -1. The
    // field must then still hold 3, which shows that a refusal neither clamps the value nor clears
    // it.
    EXPECT_EQ("Units Error: Unable to set ZPosChangeSpeed as negative value. \n",
              LogOf("_u:SetZPosChangeSpeed(3) _u:SetZPosChangeSpeed(-1)"));
    EXPECT_EQ(3.0f, unit->m_ZSpeed);

    // Switching acceleration off from on restores the top speed; off again changes nothing.
    ASSERT_EQ("", Run("_u:SetMaxSpeed(12) _u:SetSpeed(4) _u:SetUseAcceleration(false)"));
    // Acceleration was already off, so the first SetUseAcceleration(false) leaves the speed of 4
    // alone. Only the switch from on to off in the next script replaces it with the maximum of 12.
    EXPECT_EQ(4.0f, unit->m_Speed);
    ASSERT_EQ("", Run("_u:SetUseAcceleration(true) _u:SetUseAcceleration(false)"));
    EXPECT_EQ(12.0f, unit->m_Speed);
    ASSERT_EQ("",
              Run("_u:SetMaxRotSpeed(2) _u:SetRotationSpeed(10) _u:SetUseRotAcceleration(false)"));
    // Turning follows the same rule, but the two values use different units. SetRotationSpeed(10)
    // is in degrees and is stored as about 0.1745, while SetMaxRotSpeed(2) is stored as it is.
    // After the switch from on to off the rotation speed is therefore 2 radians, not 2 degrees.
    EXPECT_FLOAT_EQ(10.0f * 0.017453294f, unit->m_RotationSpeed);
    ASSERT_EQ("", Run("_u:SetUseRotAcceleration(true) _u:SetUseRotAcceleration(false)"));
    EXPECT_EQ(2.0f, unit->m_RotationSpeed);

    // Set by hand first, so that the false below can only come from SetUseAnimationSet(true):
    // using the animation set turns the collision animation off.
    unit->m_CollisionAnimationEnabled = true;
    ASSERT_EQ("", Run("_u:SetUseAnimationSet(true)"));
    EXPECT_TRUE(unit->m_UseAnimationSet);
    EXPECT_FALSE(unit->m_CollisionAnimationEnabled);
}

// Each call must log exactly its text, since the whole log is compared: a missing name line, a
// second line or a space before the line break makes the row fail. When a message changes in the
// unit's methods, its row has to change with it.
TEST_F(UnitScriptTest, BadArgumentsAreLoggedAndChangeNothing)
{
    // The second line that many messages carry to tell which unit was meant. Rows without it
    // belong to calls that log the message alone.
    const std::string name = "\tUnit name: \"_u\"\n";
    // Two rules show through the rows. Where a boolean is expected, 1 and 0 are refused, although
    // Lua itself counts both as true. Where a number is expected, a string is refused if it cannot
    // be read as one, such as 'up' or 'fast'. SetCustomPath('nowhere') has an argument of the
    // right type and fails only on the lookup of the path.
    const struct
    {
        const char* call;
        // Must be a std::string, not a pointer: most rows join a literal with the name line, and
        // the text joined there would be gone once the table is built.
        std::string log;
    } cases[] = {
        {"_u:SetPosition(1, 2, {})",
         "Units Error: bad parameters at function Unit::SetPosition\n" + name},
        {"_u:ForceSetPosition({}, 2, 3)",
         "Units Error: bad parameters at function Unit::ForceSetPosition\n" + name},
        {"_u:SetSpeed(true)", "Units Error: bad parameters at function Unit::SetSpeed \n" + name},
        {"_u:SetRadius()", "Units Error: bad parameters at function Unit::SetRadius \n" + name},
        {"_u:SetGetPositionFromSurface(1)",
         "Units Error: bad parameters at function Unit::SetGetPositionFromSurface \n" + name},
        {"_u:SetAllowPriorityWhileResolving(1)",
         "Units Error: bad parameters at function Unit::SetAllowPriorityWhileResolving \n" + name},
        {"_u:SetUseSmoothRotation(1)",
         "Error at function CUnit::SetUseSmoothRotation bad parameter 1, expected boolean.\n" +
             name},
        {"_u:SetRotationSpeed({})",
         "Units Error: bad parameters at function Unit::SetRotationSpeed \n" + name},
        {"_u:SetZPosChangeSpeed('up')",
         "Units Error: bad parameter(1) at function Unit::SetZPosChangeSpeed expected number \n" +
             name},
        {"_u:AllowAvoidingCollisions(0)",
         "Units Error: bad parameter(1) at function Unit::AllowAvoidingCollisions expected "
         "boolean \n" +
             name},
        {"_u:PushLowerPriorityFromPath(0)",
         "Units Error: bad parameter(1) at function Unit::PushLowerPriorityFromPath expected "
         "boolean \n" +
             name},
        {"_u:SetMaxSpeed('fast')",
         "Units Error: bad parameter(1) at function Unit::SetMaxSpeed expected number \n" + name},
        {"_u:SetMinSpeed()",
         "Units Error: bad parameter(1) at function Unit::SetMinSpeed expected number \n" + name},
        {"_u:SetAccelerationDist({})",
         "Units Error: bad parameter(1) at function Unit::SetAccelerationDist expected number \n" +
             name},
        {"_u:SetDecelerationDist({})",
         "Units Error: bad parameter(1) at function Unit::SetDecelerationDist expected number \n" +
             name},
        {"_u:SetUseAcceleration(1)",
         "Units Error: bad parameter(1) at function Unit::SetUseAcceleration expected boolean \n" +
             name},
        {"_u:SetAccelerationType({})",
         "Units Error: bad parameter(1) at function Unit::SetAccelerationType expected string. \n" +
             name},
        {"_u:SetDestSpeed({})",
         "Units Error: bad parameter(1) at function Unit::SetDestSpeed expected number. \n" + name},
        {"_u:SetMaxRotSpeed({})",
         "Units Error: bad parameter(1) at function Unit::SetMaxRotSpeed expected number \n" +
             name},
        {"_u:SetMinRotSpeed({})",
         "Units Error: bad parameter(1) at function Unit::SetMinRotSpeed expected number \n" +
             name},
        {"_u:SetRotAccelerationDist({})",
         "Units Error: bad parameter(1) at function Unit::SetRotAccelerationDist expected "
         "number \n" +
             name},
        {"_u:SetRotDecelerationDist({})",
         "Units Error: bad parameter(1) at function Unit::SetRotDecelerationDist expected "
         "number \n" +
             name},
        {"_u:SetUseRotAcceleration(1)",
         "Units Error: bad parameter(1) at function Unit::SetUseRotAcceleration expected "
         "boolean \n" +
             name},
        {"_u:SetUserAngles(1, {}, 3)",
         "Units Error: bad parameters at function Unit::SetUserAngles\n"},
        {"_u:SetUserAngleZ({})", "Units Error: bad parameters at function Unit::SetUserAngleZ \n"},
        {"_u:SetUsageFrustumCulling(1)",
         "Units Error: bad parameter(1) at function Unit::SetUsageFrustumCulling expected "
         "boolean \n" +
             name},
        {"_u:SetBoundingBoxScale({})",
         "Units Error: bad parameter(1) at function Unit::SetBoundingBoxScale expected number \n" +
             name},
        {"r = _u:SetRandomPosition(1, 2, {}, 4)",
         "Units Error: bad parameter(3) at function Unit::SetRandomPosition expected number.\n" +
             name},
        {"r = _u:IsValidSurfacePosition({}, 2, 3)",
         "Units Error: bad parameter(1) at function Unit::IsValidSurfacePosition\n" + name},
        {"_u:GetRandomSurfacePosition({})",
         "Units Error: bad parameter(1) at function Unit::GetRandomSurfacePosition expected "
         "number \n" +
             name},
        {"_u:GetRandomSurfacePositionEx(1, 2, 3, 4, {})",
         "Units Error: bad parameter(5) at function Unit::GetRandomSurfacePositionEx expected "
         "number \n"},
        {"_u:GetRandomSurfacePositionCollection({})",
         "Error at function CUnit::GetRandomSurfacePositionCollection bad parameter 1, expected "
         "string.\n"},
        {"r = _u:GetDistanceToUnit(5)",
         "Units Error: bad parameters at function Unit::GetDistanceToUnit()\n" + name},
        {"r = _u:GetDistanceToObject()",
         "Units Error: bad parameters at function Unit::GetDistanceToObject()\n" + name},
        {"r = _u:IsInFOV('_u')",
         "Error at function CUnit::IsInfront bad parameter 1, expected unit.\n"},
        {"_u:SetFOV({})", "Error at function CUnit::SetFOV bad parameter 1, expected number.\n"},
        {"_u:Link(1)", "Units Error: bad parameters at function Unit::Link\n" + name},
        {"_u:Unlink(1)", "Units Error: bad parameters at function Unit::UnLink\n" + name},
        {"_u:Link(lua_Object())", "CUnit::Link lua_Object does not have attached Object\n"},
        {"_u:Unlink(lua_Object())", "CUnit::Unlink lua_Object does not have attached Object\n"},
        {"_u:SetVisible(1)",
         "Units Error: bad parameter(1) at function Unit::SetVisible expected boolean \n" + name},
        {"_u:SetScale({})", "Error at function CUnit::SetScale bad parameter 1, expected float.\n"},
        {"_u:SetVariable('mood', {})",
         "Error at function CUnit::SetVariable bad parameter 2, expected string.\n"},
        {"_u:SetVariable({}, 'calm')",
         "Error at function CUnit::SetVariable bad parameter 1, expected string.\n"},
        {"r = _u:GetVariable({})",
         "Error at function CUnit::GetVariable bad parameter 1, expected string.\n"},
        {"_u:OutputDebugInfo(1)",
         "Units Error: bad parameter(1) at function Unit::OutputDebugInfo expected boolean \n" +
             name},
        {"_u:AddDebugString({})",
         "Error at function CUnit::AddDebugString bad parameter 1, expected string.\n" + name},
        {"_u:AddCoroutine({})",
         "Error at function CUnit::AddCoroutine bad parameter 1, expected string.\n"},
        {"_u:BuildPath(1, 2)", "Units Error: bad parameters at function Unit::BuildPath\n" + name},
        {"_u:FollowPath(1, 2, {})",
         "Units Error: bad parameters at function Unit::FollowPath (GoToPath)\n" + name},
        {"_u:MoveTo({}, 2, 3)",
         "Units Error: bad parameters at function Unit::MoveTo (GoTo)\n" + name},
        {"_u:FollowRoundPath(Parent, 2)",
         "Error at function CUnit::FollowRoundPath bad parameter(2). Expected lua_Object. \n"},
        {"_u:FollowRoundPath(2, Parent)",
         "Error at function CUnit::FollowRoundPath bad parameter(1). Expected lua_Object. \n"},
        {"_u:FollowRoundPathPos(1, 2, 3, 4, {}, 6)",
         "Units Error: bad parameter(5) at function Unit::FollowRoundPathPos expected number\n" +
             name},
        {"_u:SetPositionOnPath({})",
         "Error at function CUnit::SetPositionOnPath bad parameter 1, expected number.\n"},
        {"_u:SetCustomPath({})",
         "Error at function CUnit::SetCustomPath bad parameter 1, expected string.\n" + name},
        {"_u:SetCustomPath('nowhere')", "Failed to set custom path 'nowhere' (doesn't exist)\n"},
        {"_u:SetPathLoop(1)",
         "Error at function CUnit::SetPathLoop bad parameter 1 expected boolean.\n"},
        {"_u:SetUseSmoothPath(1)",
         "Error at function CUnit::SetUseSmoothPath bad parameter 1, expected boolean.\n"},
        {"_u:BuildIntermediatePath('p', {})",
         "Error at function CUnit::BuildIntermediatePath bad parameter 2, expected number.\n"},
        {"_u:BuildIntermediatePath({}, 5)",
         "Error at function CUnit::BuildIntermediatePath bad parameter 1, expected string.\n"},
        {"r = _u:TurnToObject(3)",
         "Units Error: bad parameters at function Unit::TurnToObject (TurnTo)\n" + name},
        {"r = _u:c_TurnToUnit()",
         "Units Error: bad parameters at function Unit::TurnToUnit (TurnTo)\n" + name},
        {"_u:TurnToPosition(1, {}, 3)",
         "Units Error: bad parameters at function Unit::TurnToPosition (GoTo)\n" + name},
        {"r = _u:TurnToPathDirection(1, 2, {})",
         "Units Error: bad parameters at function Unit::TurnToPathDirection (GoTo)\n" + name},
        {"_u:TurnToPositionAtOnce(1, 2, {})",
         "Error: At function CUnit::TurnToPositionAtOnce wrong parameter(3) expected number(Z "
         "position.)\n"},
        {"_u:TurnToPositionAtOnce({}, 2, 3)",
         "Error: At function CUnit::TurnToPositionAtOnce wrong parameter(1) expected number(X "
         "position.)\n"},
        {"_u:TurnByAngle({})",
         "Error at function CUnit::TurnByAngle bad parameter 1, expected float.\n"},
    };
    // Taken before the first row, because many of the calls would move the unit if a bad argument
    // slipped through.
    const D3DXVECTOR3 position = unit->m_Position;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.log, LogOf(c.call));
    }
    // One unit goes through all the rows, so these checks cover the calls together: if one fails,
    // some row changed the field, but the output does not say which. The speed of 10 is the one
    // the fixture gives the unit.
    EXPECT_EQ(position, unit->m_Position);
    EXPECT_EQ(10.0f, unit->m_Speed);
    EXPECT_TRUE(unit->m_Variables.empty());
    EXPECT_TRUE(unit->m_DebugStrings.empty());
    EXPECT_EQ(0.0f, unit->m_ZSpeed);
}

// Shows what a script gets back when a call fails. Only the results matter here, so the script
// goes through Run and the logged lines are not compared.
TEST_F(UnitScriptTest, FailedCallsGiveTheirFallbackResults)
{
    ASSERT_EQ("", Run("a = _u:SetRandomPosition(1, 2, 3) b = _u:GetDistanceToUnit(5)"
                      " c = _u:GetDistanceToObject() d = _u:IsInFOV() e = _u:GetVariable({})"
                      " f = _u:TurnToObject(3) g = _u:GetAnimationLength({})"
                      " h = _u:TurnToPathDirection(1, 2, {}) i = _u:IsValidSurfacePosition()"));
    // A result that was never returned would read as "nil", so "false" shows that these calls
    // really return a value. The name of the global is added to the message because all seven
    // share one line of code.
    for (const char* global : {"a", "b", "c", "d", "f", "h", "i"})
        EXPECT_EQ("false", Global(global)) << global;
    // GetVariable is the exception: a bad key gives nil, the same as a variable that was never
    // set.
    EXPECT_EQ("nil", Global("e"));
    // GetAnimationLength keeps to its number type and gives 0.
    EXPECT_EQ("0", Global("g"));
}

// Objects of the wrong class are handled differently from plain values. GetDistanceToUnit(5) logs
// a line and gives false, but GetDistanceToUnit(Parent) raises a Lua error that ends the script.
// SetPositionFromObject raises one even for the number 5.
TEST_F(UnitScriptTest, ArgumentsOfAnotherClassAreLuasTypeError)
{
    for (const char* call :
         {"_u:Link(Manager)", "_u:Unlink(Manager)", "_u:TurnToObject(_u)",
          "_u:c_TurnToUnit(Parent)", "_u:GetDistanceToUnit(Parent)", "_u:GetDistanceToObject(_u)",
          "_u:FollowRoundPath(Parent, _u)", "_u:IsInFOV(Parent)", "_u:SetPositionFromObject(5)"})
    {
        SCOPED_TRACE(call);
        // Only the word "expected" is looked for, as the rest of the message differs between the
        // calls. An empty string, meaning that the call went through, fails the check as well.
        const std::string error = Run(call);
        EXPECT_NE(std::string::npos, error.find("expected")) << error;
    }
}

TEST_F(UnitScriptTest, PositionsAreVectorsAndPlacementRespectsOtherUnits)
{
    // The two arguments are not used by GetPosition and must do no harm. The result is a table
    // with the Vector metatable, and its parts are read by the indices 1 to 3.
    ASSERT_EQ("", Run("p = _u:GetPosition(1, 2) tagged = getmetatable(p) == Vector"
                      " x, y, z = p[1], p[2], p[3]"));
    EXPECT_EQ("true", Global("tagged"));
    EXPECT_EQ("5", Global("x"));
    EXPECT_EQ("5", Global("y"));
    EXPECT_EQ("0", Global("z"));

    CUnit* other = CloneUnit("_b");
    ASSERT_NE(nullptr, other);
    // The other unit is placed by writing its field, which passes by the checks that SetPosition
    // would make.
    other->m_Position = D3DXVECTOR3(20, 20, 0);
    // The target is only 0.1 away from the other unit at (20, 20), too close to be free. The unit
    // must stay at (5, 5, 0), not stop somewhere near the target.
    EXPECT_EQ("Error in function Unit:SetPosition. Failed to set new position, position already "
              "occupied.\n",
              LogOf("_u:SetPosition(20.1, 20, 0)"));
    EXPECT_EQ(D3DXVECTOR3(5, 5, 0), unit->m_Position);
    // A free place is taken with its height as given: without a walk surface, z stays 7.
    EXPECT_EQ("", LogOf("_u:SetPosition(30, 20, 7)"));
    EXPECT_EQ(D3DXVECTOR3(30, 20, 7), unit->m_Position);
    // ForceSetPosition does not ask whether the place is free, so the unit ends on the very spot
    // where the other one stands.
    EXPECT_EQ("", LogOf("_u:ForceSetPosition(20, 20, 1)"));
    EXPECT_EQ(D3DXVECTOR3(20, 20, 1), unit->m_Position);

    // A circle of radius 0 round the other unit: every try lands on it.
    unit->m_Position = D3DXVECTOR3(1, 1, 0);
    // The arguments are the centre x, y and z, then the radius. Finding no free place is an
    // expected outcome: it gives false and leaves the unit at (1, 1, 0), but logs nothing.
    EXPECT_EQ("", LogOf("r = _u:SetRandomPosition(20, 20, 0, 0)"));
    EXPECT_EQ("false", Global("r"));
    EXPECT_EQ(D3DXVECTOR3(1, 1, 0), unit->m_Position);
    ASSERT_EQ("", Run("r = _u:SetRandomPosition(50, 50, 2, 3)"));
    EXPECT_EQ("true", Global("r"));
    // The place is random, but its distance from the centre (50, 50) is fixed: it must be 3, so
    // the position is chosen on the circle and not inside it. The tolerance covers the rounding of
    // the sine and cosine.
    D3DXVECTOR2 offset(unit->m_Position.x - 50, unit->m_Position.y - 50);
    EXPECT_NEAR(3.0f, D3DXVec2Length(&offset), 1e-4f);
    EXPECT_EQ(2.0f, unit->m_Position.z);

    // No walk surface: every position counts as valid, and none is random.
    EXPECT_EQ("", LogOf("valid = _u:IsValidSurfacePosition(1, 2, 3)"
                        " random = _u:GetRandomSurfacePosition(4)"
                        " ring = _u:GetRandomSurfacePositionEx(1, 2, 3, 4, 5)"
                        " grouped = _u:GetRandomSurfacePositionCollection('none')"
                        " rx = ring[1] + ring[2] + ring[3]"
                        " gx = grouped[1] + grouped[2] + grouped[3]"));
    EXPECT_EQ("true", Global("valid"));
    // The three random calls fail in different ways. GetRandomSurfacePosition gives nil, which a
    // script must test for before indexing. The other two still give a value with parts 1 to 3,
    // and these add up to 0.
    EXPECT_EQ("nil", Global("random"));
    EXPECT_EQ("0", Global("rx"));
    EXPECT_EQ("0", Global("gx"));
}

// SetPosition and IsValidSurfacePosition judge the same place differently, and the test holds both
// to it: (45, 20) can be taken by SetPosition but is not a valid surface position.
TEST_F(UnitScriptTest, OnAWalkSurfacePositionsMustLieOnItOrCloseToANode)
{
    // Nodes every 10 over 0..40 in x and y.
    BuildSurface(surface, {"00000", "00000", "00000", "00000", "00000"}, 10.0f, 10.0f);
    const char kOff[] = "Error in function Unit:SetPosition. Trying to set incorrect position. "
                        "Position must be on surface\n";
    // The rows must run in this order, as each starts from where the one before left the unit, and
    // the last one switches the surface check off for good.
    const struct
    {
        const char* call;
        const char* log;
        // Where the unit stands after the call, not the place asked for. The refused move to (100,
        // 20) therefore expects (45, 20, 0), the result of the row before it.
        D3DXVECTOR3 position;
    } cases[] = {
        {"_u:SetPosition(20, 25, 0)", "", {20, 25, 0}},
        // Past the grid's edge, 5 from the nearest node, within the two cell sizes.
        {"_u:SetPosition(45, 20, 0)", "", {45, 20, 0}},
        {"_u:SetPosition(100, 20, 0)", kOff, {45, 20, 0}},
        {"_u:SetGetPositionFromSurface(false) _u:SetPosition(100, 20, 0)", "", {100, 20, 0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.log, LogOf(c.call));
        EXPECT_EQ(c.position, unit->m_Position);
    }
    // The surface check has to be switched on again first, since the last row turned it off. The
    // height 99 does not matter for a valid position. A random position is always a node, so x and
    // y leave no remainder when divided by the spacing of 10. The collection 'middle' gets just
    // the node at (20, 30), because its neighbours are 10 away, and so its random pick can be
    // checked exactly.
    ASSERT_EQ("", Run("_u:SetGetPositionFromSurface(true)"
                      " on = _u:IsValidSurfacePosition(20, 20, 99)"
                      " off = _u:IsValidSurfacePosition(45, 20, 0)"
                      " p = _u:GetRandomSurfacePosition() px, py = p[1] % 10, p[2] % 10"
                      " Manager:AddNodesToCollectionByPosition('middle', 20, 30, 0, 1)"
                      " m = _u:GetRandomSurfacePositionCollection('middle')"
                      " mx, my = m[1], m[2]"));
    EXPECT_EQ("true", Global("on"));
    EXPECT_EQ("false", Global("off"));
    EXPECT_EQ("0", Global("px"));
    EXPECT_EQ("0", Global("py"));
    EXPECT_EQ("20", Global("mx"));
    EXPECT_EQ("30", Global("my"));
}

TEST_F(UnitScriptTest, NeighboursDistancesAndTheFieldOfView)
{
    // The unit is alone at this point. It must not be found as its own neighbour, and having none
    // gives nil without a log line.
    EXPECT_EQ("", LogOf("nearest = _u:GetNearestUnit()"));
    EXPECT_EQ("nil", Global("nearest"));
    // The clone's Lua global is the unit's name followed by the given ending, which is why the
    // scripts below write _u_near and _u_far.
    CUnit* closeBy = CloneUnit("_near");
    CUnit* farAway = CloneUnit("_far");
    ASSERT_NE(nullptr, closeBy);
    ASSERT_NE(nullptr, farAway);
    // With the unit at the origin looking along x, the numbers are easy to follow. The near unit
    // at (4, 3, 0) is 5 away and about 37 degrees off the heading. The far one is 12 away,
    // straight up, at 90 degrees.
    unit->m_Position = D3DXVECTOR3(0, 0, 0);
    unit->m_Direction = D3DXVECTOR3(1, 0, 0);
    closeBy->m_Position = D3DXVECTOR3(4, 3, 0);
    farAway->m_Position = D3DXVECTOR3(0, 0, 12);
    ASSERT_EQ("",
              Run("nearest = rawequal(_u:GetNearestUnit(), _u_near)"
                  " toUnit = _u:GetDistanceToUnit(_u_far)"
                  " toObject = _u:GetDistanceToObject(Parent)"
                  " self = _u:IsInFOV(_u) ahead = _u:IsInFOV(_u_near) above = _u:IsInFOV(_u_far)"));
    // rawequal compares the objects themselves and skips any __eq method, so this holds only if
    // the call hands back the very object that the global holds, not a second one for the same
    // unit.
    EXPECT_EQ("true", Global("nearest"));
    EXPECT_EQ("12", Global("toUnit"));
    // Parent stands at (1, 2, 3).
    EXPECT_FLOAT_EQ(std::sqrt(14.0f), float(Number("toObject")));
    // A unit never sees itself, even though its distance to itself is 0.
    EXPECT_EQ("false", Global("self"));
    EXPECT_EQ("true", Global("ahead"));
    EXPECT_EQ("false", Global("above"));
    // Exactly at half the field of view is inside.
    closeBy->m_Position = D3DXVECTOR3(5, 5, 0);
    // (5, 5, 0) is 45 degrees off the heading, half of a 90 degree field of view. The test fails
    // if the limit is compared without equality.
    ASSERT_EQ("", Run("edge = _u:IsInFOV(_u_near)"));
    EXPECT_EQ("true", Global("edge"));
}

TEST_F(UnitScriptTest, VariablesDebugStringsAndVisibility)
{
    // The count is given as the number 3 and accepted, because Lua turns numbers into strings
    // where a string is wanted. Reading a name that was never set gives nil and logs nothing.
    EXPECT_EQ("", LogOf("_u:SetVariable('mood', 'calm') _u:SetVariable('count', 3)"
                        " mood = _u:GetVariable('mood') count = _u:GetVariable('count')"
                        " missing = _u:GetVariable('none') _u:AddDebugString('first')"));
    EXPECT_EQ("calm", Global("mood"));
    EXPECT_EQ("3", Global("count"));
    EXPECT_EQ("nil", Global("missing"));
    // Has to be an ASSERT: reading element 0 of an empty vector on the next line would be
    // undefined.
    ASSERT_EQ(1u, unit->m_DebugStrings.size());
    EXPECT_EQ("first", unit->m_DebugStrings[0]);

    ASSERT_EQ("", Run("_u:SetVisible(false)"));
    // Hiding goes from the root dummy down to the mesh "X" below it, so both are checked, and both
    // must come back when the unit is shown again.
    EXPECT_FALSE(scene->GetGeomObject("X_dummy")->IsVisible());
    EXPECT_FALSE(scene->GetGeomObject("X")->IsVisible());
    // Below a light, a mesh object is out of the dummy's reach.
    EXPECT_TRUE(scene->GetGeomObject("X_bulb")->IsVisible());
    ASSERT_EQ("", Run("_u:SetVisible(true)"));
    EXPECT_TRUE(scene->GetGeomObject("X_dummy")->IsVisible());
    EXPECT_TRUE(scene->GetGeomObject("X")->IsVisible());
}

TEST_F(UnitScriptTest, LinkAndUnlinkKeepTheWorldPlacement)
{
    Object* child = Get("Child_A");
    // A copy, not a reference: the matrix in the child is rewritten below, and the comparison
    // needs the old values.
    const D3DXMATRIX before = child->world;
    ASSERT_EQ("", Run("_u:Link(Child_A)"));
    EXPECT_EQ(Get("X_dummy"), child->parent);
    // Recomputes the child's world matrix from its new parent. Without this step the child could
    // still hold its old matrix, and the comparison would pass even if Link had not adjusted the
    // local one.
    child->UpdateWorld(child->parent->world);
    // All 16 elements are compared, so rotation and scale must survive as well as the position.
    // The tolerance is for the rounding in the matrix products.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(before[i], child->world[i], 1e-5f) << i;
    ASSERT_EQ("", Run("_u:Unlink(Child_A)"));
    // Unlink hangs the object below the scene root, whatever its parent was before Link.
    EXPECT_EQ(scene->GetRoot(), child->parent);
    child->UpdateWorld(child->parent->world);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(before[i], child->world[i], 1e-5f) << i;
    // The unit's own dummy cannot go below itself.
    ASSERT_EQ("", Run("dummy = MainScene:GetObject('X_dummy')"));
    // Linking the dummy to its own unit would make it its own parent and close a loop in the tree.
    // The call logs a line, and the dummy stays below the root.
    EXPECT_EQ("CUnit::Link wrong argument passed\n", LogOf("_u:Link(dummy)"));
    EXPECT_EQ(scene->GetRoot(), Get("X_dummy")->parent);
}

TEST_F(UnitScriptTest, PathMethodsCheckTheirTargets)
{
    // Without a walk surface no route is found: the target is forgotten.
    ASSERT_EQ("", Run("built = _u:BuildPath(10, 10, 0)"));
    EXPECT_EQ("false", Global("built"));
    // kNotSet in x marks that there is no destination. A later call with the same target is then
    // not mistaken for an unchanged one.
    EXPECT_EQ(CUnit::kNotSet, unit->m_Destination.x);
    EXPECT_FALSE(unit->m_OnPosition);
    // An unchanged target is not built again.
    unit->m_Destination = D3DXVECTOR3(10, 10, 0);
    // Set by hand so that the check below can tell whether a new build was started, since the
    // failed build above ended with this flag off.
    unit->m_OnPosition = true;
    // The height differs, 5 against the stored 0, and the target still counts as unchanged, so
    // only x and y are compared. The result true proves that nothing was built, because without a
    // surface a build gives false, as above.
    ASSERT_EQ("", Run("built = _u:BuildPath(10, 10, 5)"));
    EXPECT_EQ("true", Global("built"));
    EXPECT_TRUE(unit->m_OnPosition);

    auto path = std::make_unique<CPath>();
    path->m_UseSurface = false;
    path->BuildLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 8, 0));
    // The manager takes over ownership, so path is null from here on. The key is the name by which
    // the scripts below find it.
    manager->m_CustomPaths["lane"] = std::move(path);
    // The last of the lane's samples lies just past its end, which a lane that does not loop
    // cannot give: the join is made from the others.
    EXPECT_EQ("Error at function CPath::BuildIntermediatePath, failed to get nearest position on "
              "new path.\n",
              LogOf("_u:SetCustomPath('lane') length = _u:GetPathLength()"
                    " joined = _u:BuildIntermediatePath('lane', 5)"));
    // The flag was true before this script, so taking on the lane has made the unit count as no
    // longer being at its target.
    EXPECT_FALSE(unit->m_OnPosition);
    EXPECT_EQ("8", Global("length"));
    // The joined path is still made: the call gives a number and not false, even though it logged
    // a line for the sample it had to leave out.
    EXPECT_EQ("5", Global("joined"));

    // Only checks that both calls run without a Lua error. What the angle does to the direction is
    // measured in the next test.
    ASSERT_EQ("", Run("_u:TurnToPositionAtOnce(1, 2, 3) _u:TurnByAngle(math.pi / 2)"));
}

// The angle is in radians, unlike the degrees of SetRotationSpeed. A positive quarter turn takes
// the x axis to the y axis, so (1, 0, 0) becomes (0, 1, 0). The small tolerance is needed because
// the cosine of a rounded pi / 2 is not exactly 0.
TEST_F(UnitScriptTest, TurnByAngleTurnsTheDirectionAboutZ)
{
    unit->m_Direction = D3DXVECTOR3(1, 0, 0);
    ASSERT_EQ("", Run("_u:TurnByAngle(math.pi / 2) d = _u:GetDirection()"
                      " dx, dy, dz = d[1], d[2], d[3]"));
    EXPECT_NEAR(0.0f, float(Number("dx")), 1e-6f);
    EXPECT_NEAR(1.0f, float(Number("dy")), 1e-6f);
    EXPECT_NEAR(0.0f, float(Number("dz")), 1e-6f);
}

TEST_F(UnitScriptTest, SetPositionFromObjectTakesItsPlaceAndHeading)
{
    // Child_B has a rotation of its own below Parent.
    ASSERT_EQ("", Run("MainScene:GetObject('Child_B') _u:SetPositionFromObject(Child_B)"));
    const Object* source = Get("Child_B");
    // The place is read from the fourth row of the world matrix, not the local one, so the
    // position of the parent is included.
    EXPECT_NEAR(source->world._41, unit->m_Position.x, 1e-5f);
    EXPECT_NEAR(source->world._42, unit->m_Position.y, 1e-5f);
    EXPECT_NEAR(source->world._43, unit->m_Position.z, 1e-5f);
    // Works out the expected heading from the world matrix. For a turn by t about z, _21 is -sin t
    // and _22 is cos t, so a equals t. The direction lies a quarter turn behind it: an object
    // without rotation gives (0, -1), and one turned by 90 degrees gives (1, 0).
    const float a = -std::atan2(source->world._21, source->world._22);
    EXPECT_NEAR(std::cos(a - D3DX_PI / 2), unit->m_Direction.x, 1e-5f);
    EXPECT_NEAR(std::sin(a - D3DX_PI / 2), unit->m_Direction.y, 1e-5f);
    EXPECT_TRUE(unit->m_SmoothRotation);
}
TEST_F(UnitScriptTest, AnimationsOfTheControllerAndTheirRecords)
{
    // Adding an animation does not start it, so IsAnimationStarted is still false. Asking for the
    // speed of 'Run', which was never added, gives 0 without a log line.
    EXPECT_EQ("", LogOf("_u:AddMatrixAnimation('Walk', 0, 10) _u:AddMeshAnimation('Wave', 0, 2)"
                        " started = _u:IsAnimationStarted()"
                        " _u:SetAnimationSpeed('Walk', 2) speed = _u:GetAnimationSpeed('Walk')"
                        " none = _u:GetAnimationSpeed('Run')"));
    EXPECT_EQ("false", Global("started"));
    EXPECT_EQ("2", Global("speed"));
    EXPECT_EQ("0", Global("none"));
    ASSERT_NE(nullptr, unit->m_pAnimations->FindAnimation("Wave"));
    // The kind of animation decides what it moves: a mesh animation acts on the unit's geometry, a
    // matrix animation on its root dummy.
    EXPECT_EQ(unit->m_pGeometry, unit->m_pAnimations->FindAnimation("Wave")->target);
    EXPECT_EQ(unit->m_pRootDummy, unit->m_pAnimations->FindAnimation("Walk")->target);
    // The pack's figure cannot be skinned on the test device, which the controller logs.
    ASSERT_EQ("", Run("_u:AddSkeletalAnimation('Step', 'X_Bip01', 'X', 0, 4)"));
    // A skeletal animation is recorded even when the controller has logged a problem, and its
    // target is the bone object named in the call.
    ASSERT_NE(nullptr, unit->m_pAnimations->FindAnimation("Step"));
    EXPECT_EQ(Get("X_Bip01"), unit->m_pAnimations->FindAnimation("Step")->target);

    // The text is searched for and not compared whole, as the log may hold other lines about the
    // same failure.
    const std::string log = LogOf("_u:StartUnblockedAnimation('Run', 2, true, false)");
    EXPECT_NE(std::string::npos, log.find("\tFailed to start animation \"Run\" for unit \"_u\"\n"))
        << log;
    // A start that fails must not be remembered, so the record of the last animation stays empty.
    EXPECT_EQ("", unit->m_LastAnimation.name);

    // One call fills the whole record and switches the collision animation on as well. The number
    // of loops is cut to a whole number, so 2.7 becomes 2.
    EXPECT_EQ("", LogOf("_u:SetCollisionExternalAnimation('Walk', 2.7, 0.5, false, true)"));
    EXPECT_TRUE(unit->m_CollisionAnimationEnabled);
    EXPECT_EQ("Walk", unit->m_CollisionAnimation.name);
    EXPECT_EQ(2, unit->m_CollisionAnimation.loops);
    EXPECT_EQ(0.5f, unit->m_CollisionAnimation.blendTime);
    EXPECT_FALSE(unit->m_CollisionAnimation.startForChild);
    EXPECT_TRUE(unit->m_CollisionAnimation.resetOnEnd);

    EXPECT_EQ("", LogOf("_u:AddSpeedDependentAnimation('Walk', 5)"
                        " _u:AddSpeedDependentAnimation('Walk', 0.0005)"));
    // Adding 'Walk' a second time changes its record and does not add another. The base speed
    // given then, 0.0005, is raised to the minimum of 0.001.
    ASSERT_EQ(1u, unit->m_SpeedDependentAnimations.size());
    EXPECT_EQ(0.001f, unit->m_SpeedDependentAnimations[0].baseSpeed);
    // 0 is refused outright, while the small positive 0.0005 was accepted and raised. The limit
    // for refusing and the minimum that is stored are separate rules.
    EXPECT_EQ("Failed to add speed dependent animation, unit speed must be > 0.\n",
              LogOf("_u:AddSpeedDependentAnimation('Walk', 0)"));
    EXPECT_EQ("Failed to add speed dependent animation, no animation with name Run at unit _u.\n",
              LogOf("_u:AddSpeedDependentAnimation('Run', 3)"));
    // Neither refused call has added a record or removed the one for 'Walk'.
    EXPECT_EQ(1u, unit->m_SpeedDependentAnimations.size());
}

TEST_F(UnitScriptTest, AStartedAnimationIsRememberedAsTheLastOne)
{
    ASSERT_EQ("", Run("MainScene:GetObject('Spinner')"));
    // Matrix animations act on the root dummy, so this swap must come before 'Spin' is added for
    // Spinner to become its target.
    unit->m_pRootDummy = Get("Spinner");
    EXPECT_EQ("",
              LogOf("_u:AddMatrixAnimation('Spin', 0, 10)"
                    " _u:StartUnblockedAnimation('Spin', 2.9, false, true)"
                    " started = _u:IsAnimationStarted() spinning = _u:IsAnimationStarted('Spin')"));
    // Without a name the call asks whether an animation is running at all, with a name about that
    // one. Both must be true after the start.
    EXPECT_EQ("true", Global("started"));
    EXPECT_EQ("true", Global("spinning"));
    EXPECT_EQ("Spin", unit->m_LastAnimation.name);
    // The count is cut to a whole number here too: 2.9 becomes 2 and is not rounded to 3.
    EXPECT_EQ(2, unit->m_LastAnimation.loops);
    EXPECT_FALSE(unit->m_LastAnimation.startForChild);
    EXPECT_TRUE(unit->m_LastAnimation.resetOnEnd);
    EXPECT_EQ("", LogOf("_u:StartUnblockedAnimationBlending('Spin', 1, 0.25, true, false)"));
    // The blending start overwrites the record of the first one, so the loops go from 2 to 1 and
    // the blend time is the 0.25 just given.
    EXPECT_EQ(1, unit->m_LastAnimation.loops);
    EXPECT_EQ(0.25f, unit->m_LastAnimation.blendTime);
    EXPECT_EQ("", LogOf("_u:StopAnimation('Spin', true)"));
    // Gives the unit its own dummy back, so that it does not end the test holding an object that
    // is not part of it.
    unit->m_pRootDummy = Get("X_dummy");
}

TEST_F(UnitScriptTest, AnimationSetCountsTheRunAtItsCurrentEntry)
{
    ASSERT_EQ("", Run("_u:AddMatrixAnimation('Walk', 0, 10) _u:AddMatrixAnimation('Stand', 0, 5)"));
    // The set keeps its order and its repeats. Counting by name covers only the unbroken run at
    // the current entry: for Walk, Walk, Stand, Walk the result for 'Walk' is 2, as Stand ends the
    // run before the last Walk. 'Stand' gives 0 because it is not the current entry.
    EXPECT_EQ(
        "", LogOf("for _, n in ipairs({'Walk', 'Walk', 'Stand', 'Walk'}) do"
                  " _u:AddAnimationToSet(n) end"
                  " count = _u:GetNumAnimationsInSet() walks = _u:GetNumAnimationsInSetName('Walk')"
                  " stands = _u:GetNumAnimationsInSetName('Stand')"
                  " current = _u:GetCurrentSetAnimation()"
                  " _u:AddSetAnimationParameters('Walk', 1, 2) _u:SetAnimationSetLoop(true)"));
    EXPECT_EQ("4", Global("count"));
    EXPECT_EQ("2", Global("walks"));
    EXPECT_EQ("0", Global("stands"));
    EXPECT_EQ("Walk", Global("current"));
    EXPECT_TRUE(unit->m_AnimationSetLoop);
    EXPECT_EQ(1.0f, unit->m_SetAnimationParameters["Walk"].startSpeed);
    EXPECT_EQ(2.0f, unit->m_SetAnimationParameters["Walk"].endSpeed);
    // Only animations that the controller already knows can join the set, so each one has to be
    // added there first.
    EXPECT_EQ("Error at CUnit::AddAnimationToSet failed to add animation Run to set,\n"
              " animation with given name was not added to controller\n",
              LogOf("_u:AddAnimationToSet('Run')"));
    ASSERT_EQ("", Run("_u:ClearAnimationSet() count = _u:GetNumAnimationsInSet()"
                      " current = _u:GetCurrentSetAnimation()"));
    // An empty set has no current entry, and the reader then gives an empty string, not nil.
    EXPECT_EQ("0", Global("count"));
    EXPECT_EQ("", Global("current"));
}

TEST_F(UnitScriptTest, BadArgumentsOfTheAnimationMethods)
{
    const std::string name = "\tUnit name: \"_u\"\n";
    // The animation 'a' is never added in this test. The rows thus also show that argument types
    // are checked before the name is looked up, since otherwise the log would report an unknown
    // animation.
    const struct
    {
        const char* call;
        std::string log;
    } cases[] = {
        {"_u:AddSkeletalAnimation('a', 'Bip', 'X', 0)",
         "Units Error: bad parameters at function Unit::AddSkeletalAnimation\n" + name},
        {"_u:AddMeshAnimation('a', {}, 2)",
         "Units Error: bad parameters at function Unit::AddMeshAnimation\n" + name},
        {"_u:AddMatrixAnimation({}, 1, 2)",
         "Units Error: bad parameters at function Unit::AddMatrixAnimation\n" + name},
        {"_u:StartUnblockedAnimation('a', 1, true, 0)",
         "Units Error: bad parameters (4: bResetOnEnd) at function "
         "Unit::StartUnblockedAnimation\n" +
             name},
        {"_u:StartUnblockedAnimation('a', {}, true, false)",
         "Units Error: bad parameters (2: fNumberOfCycles) at function "
         "Unit::StartUnblockedAnimation\n" +
             name},
        {"_u:StartUnblockedAnimation({}, 1, true, false)",
         "Units Error: bad parameters (1: sAnimationName) at function "
         "Unit::StartUnblockedAnimation\n" +
             name},
        {"_u:StartUnblockedAnimationBlending('a', 1, {}, true, false)",
         "Units Error: bad parameter 3 at function Unit::StartUnblockedAnimationBlending\n" + name},
        {"_u:StopAnimation('a')",
         "Units Error: bad parameters at function Unit::StopAnimation\n" + name},
        {"r = _u:GetAnimationLength()",
         "Units Error: bad parameters at function AnimationController::GetAnimationLength\n"},
        {"_u:SetAnimationSpeed('a', {})",
         "Units Error: bad parameter(2) at function Unit::SetAnimationSpeeed. expected number\n" +
             name},
        {"_u:SetAnimationSpeed({}, 1)",
         "Units Error: bad parameter(1) at function Unit::SetAnimationSpeeed. expected string\n" +
             name},
        {"_u:GetAnimationSpeed({})",
         "Error at function CUnit::GetAnimationSpeed bad parameter 1, expected string.\n" + name},
        {"_u:AddSpeedDependentAnimation('a', {})",
         "Error at function CUnit::AddSpeedDependentAnimation bad parameter 1, expected number.\n"},
        {"_u:AddSpeedDependentAnimation({}, 1)",
         "Error at function CUnit::AddSpeedDependentAnimation bad parameter 2, expected string.\n" +
             name},
        {"_u:SetCollisionExternalAnimation('a', 1, 0, 1, false)",
         "Units Error: bad parameter 4 at function Unit::SetCollisionExternalAnimation\n"},
        {"_u:EnableCollisionExtarnalAnimation(1)",
         "Error at function CUnit::EnableCollisionExtarnalAnimation bad parameter 1, expected "
         "boolean.\n"},
        {"_u:SetUseAnimationSet(1)",
         "Error at function CUnit::SetUseAnimationSet bad parameter 1, expected boolean.\n"},
        {"_u:AddAnimationToSet({})",
         "Error at function CUnit::AddAnimationToSet bad parameter 1, expected string.\n"},
        {"_u:AddSetAnimationParameters('a', 1, {})",
         "Error at function CUnit::AddSetAnimationParameters bad parameter 3, expected number.\n"},
        {"_u:AddSetAnimationParameters('a', {}, 2)",
         "Error at function CUnit::AddSetAnimationParameters bad parameter 2, expected number.\n"},
        {"_u:AddSetAnimationParameters({}, 1, 2)",
         "Error at function CUnit::AddSetAnimationParameters bad parameter 1, expected string.\n"},
        {"_u:SetAnimationSetLoop(1)",
         "Error at function CUnit::SetAnimationSetLoop bad parameter 1, expected boolean.\n"},
        {"_u:GetNumAnimationsInSetName({})",
         "Error at function CUnit::GetNumAnimationsInSetName bad parameter 1, expected string.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.log, LogOf(c.call));
    }
    // A valid SetCollisionExternalAnimation switches this on, so the flag shows that the refused
    // call stopped before it changed anything.
    EXPECT_FALSE(unit->m_CollisionAnimationEnabled);
    // The refused AddSetAnimationParameters calls must not leave a record behind, not even an
    // empty one for 'a'.
    EXPECT_TRUE(unit->m_SetAnimationParameters.empty());
}
} // namespace
