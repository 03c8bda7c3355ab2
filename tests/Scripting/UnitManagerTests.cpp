// The unit manager over the scripting test pack: units added under their names or, for a name
// met before, on numbered copies of their objects; clones with the source's settings; lookups,
// deletion (also in the middle of the units' update) and the custom-path and switch methods
// with the lines they log for bad arguments.
#include "Scripting/UnitFixture.h"

#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scripting/Path.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
// Adds to the fixture a way to reach a unit through its script global. The tests need it because
// Manager:Clone hands the script a boolean, and units made by AddUnit inside a script chunk never
// reach C++ as pointers.
class UnitManagerTest : public UnitTest
{
protected:
    // Reads the global as a unit, so a test sees the object a script would see. The pop takes off
    // what lua_getglobal pushed, leaving the stack at its former height however often a test calls
    // this.
    CUnit* Unit(const char* global)
    {
        lua_getglobal(state, global);
        CUnit* found = ScriptClass<CUnit>::ToObject(state, -1);
        lua_pop(state, 1);
        return found;
    }
};

// Checks the unit that SetUp made through CreateUnit, then a clone of it, to show that priorities
// count up in order of creation: 1 for "_u", 2 for "_u_b".
TEST_F(UnitManagerTest, CreatedUnitStandsOnItsDummyWithTheRadiusOfItsMeshAndTheNextPriority)
{
    // CreateUnit's returned pointer and the script global must be the same object, not two
    // wrappers around one unit.
    EXPECT_EQ(unit, Unit("_u"));
    EXPECT_EQ("_u", unit->m_Name);
    EXPECT_EQ(Get("X_dummy"), unit->m_pRootDummy);
    EXPECT_EQ(scene->GetGeomObject("X"), unit->m_pGeometry);
    EXPECT_EQ(D3DXVECTOR3(5, 5, 0), unit->m_Position);
    // The mesh is 0.5 long in x, turned by the dummy into y.
    EXPECT_NEAR(0.25f, unit->m_Radius, 1e-5f);
    EXPECT_EQ(1, unit->m_Priority);
    EXPECT_EQ(manager, unit->m_pManager);
    EXPECT_EQ(&surface, unit->m_pSurface);
    EXPECT_EQ(&surface, unit->m_Path.m_pSurface);
    EXPECT_EQ(scene.get(), unit->m_pScene);
    // The unit also keeps a registry reference to its own script value. It must lead back to this
    // unit, just as the global does.
    lua_rawgeti(state, LUA_REGISTRYINDEX, unit->m_UnitTableRef);
    EXPECT_EQ(unit, ScriptClass<CUnit>::ToObject(state, -1));
    lua_pop(state, 1);

    CUnit* clone = CloneUnit("_b");
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(2, clone->m_Priority);
    // An assertion rather than an expectation, since the next line indexes the second element.
    ASSERT_EQ(2u, manager->m_Units.size());
    EXPECT_EQ(clone, manager->m_Units[1]);
}

// The first AddUnit takes the objects and the name as given. Later calls with the same name take a
// numbered copy of the objects, and the global is named after the mesh copy, not after the
// requested name: mesh "X" with number 01 gives "_X_01", the next call "_X_02".
TEST_F(UnitManagerTest, ARepeatedUnitNameGoesOnNumberedCopiesOfTheObjects)
{
    // The counter is the process's: the name is this test's own.
    ASSERT_EQ("", Run("first = Manager:AddUnit('X_dummy', 'X', '_repeated', 'UnitAI')\n"
                      "second = Manager:AddUnit('X_dummy', 'X', '_repeated', 'UnitAI')\n"
                      "third = Manager:AddUnit('X_dummy', 'X', '_repeated', 'UnitAI')\n"
                      "same = rawequal(first, _repeated) and rawequal(second, _X_01)"
                      " and rawequal(third, _X_02)"));
    EXPECT_EQ("true", Global("same"));
    CUnit* second = Unit("_X_01");
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(Get("X_dummy_01"), second->m_pRootDummy);
    // The number is appended to the names of the copied objects as well, so dummy, mesh and unit
    // of one copy share the suffix "_01".
    EXPECT_EQ(scene->GetGeomObject("X_01"), second->m_pGeometry);
    // The copy of the hierarchy hangs where the source does, each copy under its parent's copy.
    EXPECT_EQ(Get("X_dummy")->parent, Get("X_dummy_01")->parent);
    EXPECT_EQ(Get("X_dummy_01"), Get("X_01")->parent);
    EXPECT_EQ(Get("X_armature_01"), Get("X_Bip01_01")->parent);
    EXPECT_NE(nullptr, Get("X_bulb_01"));
    // Lights get no copy.
    EXPECT_EQ(nullptr, Get("X_lamp_01"));
    EXPECT_EQ(Get("X_dummy_02"), Unit("_X_02")->m_pRootDummy);
    EXPECT_EQ("", NewLog());
}

// Each refused AddUnit yields nil and logs one exact line. The rows cover an unknown dummy, an
// unknown or unsuitable mesh, a name already taken, a missing argument and one of the wrong type.
TEST_F(UnitManagerTest, FailedAdditionsReturnNilWithTheirLines)
{
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"Manager:AddUnit('Nowhere', 'X', '_a1', 'UnitAI')",
         "Error while adding unit. Unit dummy name \"Nowhere\" is incorrect\n"},
        {"Manager:AddUnit('X_dummy', 'Nothing', '_a2', 'UnitAI')",
         "Error while adding unit. Unit mesh name \"Nothing\" is incorrect\n"},
        // A light is an object but no mesh object.
        {"Manager:AddUnit('X_dummy', 'X_lamp', '_a3', 'UnitAI')",
         "Error while adding unit. Unit mesh name \"X_lamp\" is incorrect\n"},
        // The fixture's unit was not added through AddUnit: its name was never met there.
        {"Manager:AddUnit('X_dummy', 'X', '_u', 'UnitAI')",
         "Error while adding unit. Unit with name \"_u\" already exist.\n"},
        {"Manager:AddUnit('X_dummy', 'X', '_a4')",
         "Units Error: bad parameters at function UnitManager::AddUnit\n"},
        {"Manager:AddUnit('X_dummy', 'X', {}, 'UnitAI')",
         "Units Error: bad parameters at function UnitManager::AddUnit\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // The call's result goes into the global "r", which can be read once LogOf has run the
        // chunk. The log is compared whole, line break included.
        EXPECT_EQ(c.log, LogOf(std::string("r = ") + c.call));
        EXPECT_EQ("nil", Global("r"));
    }
}

// The settings are given distinct values first, so a clone that fell back on defaults or mixed up
// two fields would show. The variables and the path are filled too, to prove that they stay
// behind.
TEST_F(UnitManagerTest, CloneCopiesTheSettingsButNotThePathAnimationsOrVariables)
{
    unit->m_Speed = 3.0f;
    unit->m_RotationSpeed = 0.5f;
    // Four values in member order. The clone is checked at both ends, 7 for maxSpeed and 4 for
    // decelerationDist, which a partial copy would miss.
    unit->m_SpeedProfile = {7.0f, 2.0f, 3.0f, 4.0f};
    unit->m_PushLowerPriority = true;
    unit->m_BoundingBoxScale = 2.0f;
    unit->m_Scale = 1.5f;
    unit->m_Variables["mood"] = "calm";
    // A line of length 3, from x = 1 to x = 4, so the clone's path length of 0 below shows that
    // the path was not taken over.
    unit->m_Path.BuildLine(D3DXVECTOR3(1, 2, 3), D3DXVECTOR3(4, 2, 3));
    ASSERT_EQ("", Run("made = Manager:Clone('_u', '_b', 'UnitAI')"));
    EXPECT_EQ("true", Global("made"));
    // The clone's global is the source's name plus the postfix, "_u" + "_b", while its objects
    // take the postfix on their own names: "X_dummy_b" and "X_b".
    CUnit* clone = Unit("_u_b");
    ASSERT_NE(nullptr, clone);
    EXPECT_EQ(Get("X_dummy_b"), clone->m_pRootDummy);
    EXPECT_EQ(scene->GetGeomObject("X_b"), clone->m_pGeometry);
    EXPECT_EQ(3.0f, clone->m_Speed);
    EXPECT_EQ(0.5f, clone->m_RotationSpeed);
    EXPECT_EQ(7.0f, clone->m_SpeedProfile.maxSpeed);
    EXPECT_EQ(4.0f, clone->m_SpeedProfile.decelerationDist);
    EXPECT_TRUE(clone->m_PushLowerPriority);
    EXPECT_EQ(2.0f, clone->m_BoundingBoxScale);
    EXPECT_EQ(1.5f, clone->m_Scale);
    EXPECT_TRUE(clone->m_Variables.empty());
    EXPECT_EQ(0.0f, clone->m_Path.GetLength());
    EXPECT_EQ("", NewLog());
}

// The order matters: the first clone is made under the default setting, the second after the
// switch is turned off. The switch affects later clones and leaves the existing one alone.
TEST_F(UnitManagerTest, CloneMeshesAreDeepCopiesUnlessSwitchedOff)
{
    ASSERT_NE(nullptr, CloneUnit("_deep"));
    ASSERT_EQ("", Run("Manager:SetCloneUnitMeshes(false)"));
    ASSERT_NE(nullptr, CloneUnit("_shallow"));
    const Mesh* source = scene->GetGeomObject("X")->GetMesh(0);
    const Mesh* deep = scene->GetGeomObject("X_deep")->GetMesh(0);
    const Mesh* shallow = scene->GetGeomObject("X_shallow")->GetMesh(0);
    // Addresses are compared, not contents: a deep copy owns a vertex buffer of its own, while a
    // shallow one points at the source's, so a change to those vertices would show on both.
    EXPECT_NE(source->vertexData, deep->vertexData);
    EXPECT_EQ(source->vertexData, shallow->vertexData);
}

TEST_F(UnitManagerTest, RefusedClonesReturnFalseWithTheirLines)
{
    // Takes the name "_u_b" beforehand, so that the row with postfix "_b" runs into an existing
    // unit.
    ASSERT_NE(nullptr, CloneUnit("_b"));
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"Manager:Clone('_nobody', '_c', 'UnitAI')",
         "Error at function UnitManager::Clone no unit with name _nobody.\n"},
        {"Manager:Clone('_u', '', 'UnitAI')",
         "Error at function UnitManager::Clone bad clone name postfix (postfix is empty "
         "string).\n"},
        {"Manager:Clone('_u', '_c', '')",
         "Error at function UnitManager::Clone bad AI function name (AI function name is empty "
         "string).\n"},
        {"Manager:Clone('_u', '_b', 'UnitAI')",
         "Error at function UnitManager::Clone bad clone name postfix (unit with name _u_b "
         "already exist).\n"},
        {"Manager:Clone('_u', '_c', {})",
         "Error at function UnitManager::Clone() bad parameter 3 string expected.\n"},
        {"Manager:Clone('_u', {}, 'UnitAI')",
         "Error at function UnitManager::Clone() bad parameter 2 string expected.\n"},
        {"Manager:Clone({}, '_c', 'UnitAI')",
         "Error at function UnitManager::Clone() bad parameter 1 string expected.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Empties the log before each row, so that NewLog returns just the line of this call.
        ForgetLog();
        ASSERT_EQ("", Run(std::string("r = ") + c.call));
        EXPECT_EQ(c.log, NewLog());
        // A refused Clone gives false, where a refused AddUnit gives nil.
        EXPECT_EQ("false", Global("r"));
    }
    // Still the fixture's unit and "_u_b": no refused call left a half-made unit in the list.
    EXPECT_EQ(2u, manager->m_Units.size());
}

// The lookup must return the very value held by the global, which rawequal checks without
// metamethods. An unknown name gives nil and a line, and a table as argument gives a different
// line.
TEST_F(UnitManagerTest, GetUnitGivesTheUnitsGlobalOrNil)
{
    EXPECT_EQ("", LogOf("same = rawequal(Manager:GetUnit('_u'), _u)"));
    EXPECT_EQ("true", Global("same"));
    EXPECT_EQ("Error at function UnitManager::GetUnit no unit with name _x.\n",
              LogOf("missing = Manager:GetUnit('_x')"));
    EXPECT_EQ("nil", Global("missing"));
    EXPECT_EQ("Error at function UnitManager::GetUnit bad parameter 1 expected string.\n",
              LogOf("Manager:GetUnit({})"));
}

// The other unit and the manager are made to refer to the unit by hand, since no update has run to
// find neighbours or collisions. Deleting must clear all of these references, or they would point
// at a unit that is gone.
TEST_F(UnitManagerTest, ADeletedUnitLeavesEveryListAndItsGlobalRefusesCalls)
{
    CUnit* other = CloneUnit("_b");
    ASSERT_NE(nullptr, other);
    other->m_Neighbours.insert(unit);
    other->m_CollidingUnits.push_back(unit);
    auto pair = std::make_shared<UnitPair>();
    pair->unitA = other;
    pair->unitB = unit;
    manager->m_Pairs.push_back(pair);
    unit->m_DebugOutput = true;

    // From here on the test looks at the other unit, the scene and the global, and no longer reads
    // through the deleted unit's pointer.
    EXPECT_EQ("\tUnit \"_u\" deleted.\n", LogOf("Manager:DeleteUnit('_u')"));
    ASSERT_EQ(1u, manager->m_Units.size());
    EXPECT_EQ(other, manager->m_Units[0]);
    EXPECT_TRUE(other->m_Neighbours.empty());
    EXPECT_TRUE(other->m_CollidingUnits.empty());
    EXPECT_TRUE(manager->m_Pairs.empty());
    // The mesh object stays in the scene and can still be found; deletion merely hides it.
    EXPECT_FALSE(scene->GetGeomObject("X")->IsVisible());
    // The global still holds the script object, which answers with an error line instead of
    // reaching a deleted unit. Deleting the name again fails at the lookup, and an argument that
    // is not a string is ignored without a line.
    EXPECT_EQ("Error: Unit:GetName called on a deleted object.\n", LogOf("_u:GetName()"));
    EXPECT_EQ("Error while deleting unit. No unit with name. \"_u\"\n",
              LogOf("Manager:DeleteUnit('_u')"));
    EXPECT_EQ("", LogOf("Manager:DeleteUnit({})"));
}

TEST_F(UnitManagerTest, UnitsAddedOrDeletedDuringTheUpdateChangeTheListAfterIt)
{
    CUnit* other = CloneUnit("_b");
    ASSERT_NE(nullptr, other);
    // Set by hand to stand for a script that calls the manager from within the units' update,
    // where freeing a unit or growing the list would disturb the loop over it.
    manager->m_Updating = true;
    // The new clone must be usable at once: its global answers, and GetUnit finds it although it
    // is not yet in the main list.
    ASSERT_EQ("", Run("Manager:DeleteUnit('_u')\n"
                      "made = Manager:Clone('_u_b', '_c', 'UnitAI')\n"
                      "name = _u_b_c:GetName()\n"
                      "found = rawequal(Manager:GetUnit('_u_b_c'), _u_b_c)"));
    EXPECT_EQ("true", Global("made"));
    EXPECT_EQ("_u_b_c", Global("name"));
    EXPECT_EQ("true", Global("found"));
    // The deleted unit is hidden and refuses calls at once, and waits to be freed.
    ASSERT_EQ(1u, manager->m_Units.size());
    // Of "_u" and "_u_b" the list keeps the second. The new "_u_b_c" is not counted here, as it
    // waits in m_Added.
    EXPECT_EQ(other, manager->m_Units[0]);
    EXPECT_TRUE(unit->m_Deleted);
    EXPECT_FALSE(scene->GetGeomObject("X")->IsVisible());
    EXPECT_EQ("Error: Unit:GetName called on a deleted object.\n", LogOf("_u:GetName()"));
    ASSERT_EQ(1u, manager->m_Deleted.size());
    ASSERT_EQ(1u, manager->m_Added.size());

    // With the flag down, a real Update settles both waiting lists: "_u" is dropped from m_Deleted
    // and "_u_b_c" moves behind "_u_b". The fixture's unit pointer must not be used after this.
    manager->m_Updating = false;
    manager->Update(state);
    EXPECT_TRUE(manager->m_Deleted.empty());
    EXPECT_TRUE(manager->m_Added.empty());
    ASSERT_EQ(2u, manager->m_Units.size());
    EXPECT_EQ("_u_b_c", manager->m_Units[1]->m_Name);
}

// Besides the log line, each row states what becomes of the pending points: a refusal over the
// name discards them, while one over the type keeps both for another try.
TEST_F(UnitManagerTest, CustomPathsAreBuiltFromThePendingPointsByType)
{
    const struct
    {
        const char* call;
        const char* log;
        size_t pointsLeft;
    } cases[] = {
        {"Manager:BuildCustomPath('', 'Points')",
         "Error at function UnitManager::BuildCustomPath failed to build new path, path name is "
         "empty string.\n",
         0},
        {"Manager:RebuildCustomPath('', 'Points')",
         "Error at function UnitManager::RebuildCustomPath failed to build new path, path name "
         "is empty string.\n",
         0},
        {"Manager:BuildCustomPath('built', 'Points')",
         "Error at function UnitManager::BuildCustomPath failed to build new path, path with name "
         "built already exist.\n",
         0},
        // The type is case-sensitive.
        {"Manager:BuildCustomPath('new', 'points')",
         "Error at function UnitManager::BuildCustomPath failed to build new path, bad path "
         "type.\n",
         2},
        {"Manager:RebuildCustomPath('built', 'Circle')",
         "Error at function UnitManager::RebuildCustomPath failed to build new path, bad path "
         "type.\n",
         2},
    };
    // With this name taken, BuildCustomPath is refused for it, whereas RebuildCustomPath accepts
    // the name and gets as far as the bad type.
    manager->m_CustomPaths["built"] = std::make_unique<CPath>();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        ASSERT_EQ("",
                  Run("Manager:AddCustomPathPoint(0, 0, 0) Manager:AddCustomPathPoint(9, 0, 0)"));
        EXPECT_EQ(c.log, LogOf(c.call));
        EXPECT_EQ(c.pointsLeft, manager->m_PendingPoints.size());
        // Clears what a bad type left behind, so the next row starts from two points and not four.
        // It also leaves the list empty for the check after the loop.
        manager->m_PendingPoints.clear();
    }
    EXPECT_EQ("Error at function UnitManager::BuildCustomPath failed to build new path, no added "
              "path points.\n",
              LogOf("Manager:BuildCustomPath('new', 'Points')"));
    EXPECT_EQ("", LogOf("Manager:BuildCustomPath({}, 'Points')"));
}

// Reversing an empty list is harmless and silent. With points (1, 2, 3) and (4, 5, 6) the second
// comes first afterwards; the '4' given as a string is converted to a number.
TEST_F(UnitManagerTest, PendingPointsAreReversedAndNamedPathsLoopedAndMeasured)
{
    EXPECT_EQ("", LogOf("Manager:ReversePathPoints()"));
    ASSERT_EQ("", Run("Manager:AddCustomPathPoint(1, 2, 3) Manager:AddCustomPathPoint('4', 5, 6)"
                      " Manager:ReversePathPoints()"));
    ASSERT_EQ(2u, manager->m_PendingPoints.size());
    EXPECT_EQ(D3DXVECTOR3(4, 5, 6), manager->m_PendingPoints[0]);
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), manager->m_PendingPoints[1]);

    auto path = std::make_unique<CPath>();
    // The map takes ownership below, but the object itself does not move, so this plain pointer
    // still reaches the path.
    CPath* line = path.get();
    line->m_pSurface = nullptr;
    line->m_UseSurface = false;
    // With the surface switched off, the line from (0, 0, 0) to (3, 4, 0) has length 5, the value
    // the script must get back.
    ASSERT_TRUE(line->BuildLine(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(3, 4, 0)));
    manager->m_CustomPaths["line"] = std::move(path);
    // SetPathLoop passes over an unknown path name in silence, unlike GetCustomPathLength, which
    // logs a line and returns 0.
    EXPECT_EQ("", LogOf("Manager:SetPathLoop('line', true) Manager:SetPathLoop('none', true)"
                        " length = Manager:GetCustomPathLength('line')"));
    EXPECT_TRUE(line->m_Loop);
    EXPECT_FLOAT_EQ(5.0f, float(Number("length")));
    EXPECT_EQ("Error at function UnitManager::GetCustomPathLength no path with name none\n",
              LogOf("length = Manager:GetCustomPathLength('none')"));
    EXPECT_EQ("0", Global("length"));
}

// A clone is made first, so that the manager's switches have to reach more than one unit.
TEST_F(UnitManagerTest, SwitchesReachEveryUnit)
{
    CUnit* other = CloneUnit("_b");
    ASSERT_NE(nullptr, other);
    EXPECT_EQ("", LogOf("Manager:SetUsageFrustumCulling(true) Manager:OutputDebugInfo(true)"
                        " Manager:SetBoundingBoxScale(3)"));
    // Scale 3 must triple the box about its centre. A side from 0 to 2 has size 2 and becomes -2
    // to 4, which is 6 long.
    const D3DXVECTOR3 low = unit->m_pGeometry->GetBoundsMin();
    const D3DXVECTOR3 high = unit->m_pGeometry->GetBoundsMax();
    for (CUnit* u : {unit, other})
    {
        EXPECT_TRUE(u->m_FrustumCulling);
        EXPECT_TRUE(u->m_DebugOutput);
        EXPECT_EQ(3.0f, u->m_BoundingBoxScale);
    }
    // The manager keeps the debug switch for itself as well as passing it to the units.
    EXPECT_TRUE(manager->m_DebugOutput);
    // Grown by the size on each side: low - size, high + size.
    const D3DXVECTOR3 size = high - low;
    EXPECT_NEAR(low.x - size.x, unit->m_BoundingBoxCorners[0].x, 1e-5f);
    EXPECT_NEAR(high.z + size.z, unit->m_BoundingBoxCorners[6].z, 1e-5f);
    EXPECT_NEAR(high.y + size.y, unit->m_BoundingBoxCorners[3].y, 1e-5f);
    EXPECT_NEAR(low.y - size.y, unit->m_BoundingBoxCorners[1].y, 1e-5f);
    // Switched off again before teardown, when the state's collection frees the units.
    ASSERT_EQ("", Run("Manager:OutputDebugInfo(false)"));
}

// Each row breaks one argument, so the logged number shows which was refused. The types are strict
// for booleans: 0 and 1 are refused even though Lua treats both as true. The AddNodes calls stay
// silent on a table.
TEST_F(UnitManagerTest, BadArgumentsOfTheManagersMethodsAreLogged)
{
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"Manager:SetUsageFrustumCulling(1)",
         "Error at function UnitManager::SetUsageFrustumCulling() bad parameter 1, boolean "
         "expected.\n"},
        {"Manager:SetBoundingBoxScale('big')",
         "Error at function UnitManager::SetBoundingBoxScale() bad parameter 1 number "
         "expected.\n"},
        {"Manager:OutputDebugInfo('yes')",
         "Error at function UnitManager::OutputDebugInfo() bad parameter 1 boolean expected.\n"},
        {"Manager:AddCustomPathPoint(1, 2, {})",
         "Error at function UnitManager::AddCustomPathPoint bad parameter 3 expected number.\n"},
        {"Manager:AddCustomPathPoint(1, {}, 3)",
         "Error at function UnitManager::AddCustomPathPoint bad parameter 2 expected number.\n"},
        {"Manager:AddCustomPathPoint({}, 2, 3)",
         "Error at function UnitManager::AddCustomPathPoint bad parameter 1 expected number.\n"},
        {"Manager:SetPathLoop('a', 1)",
         "Error at function UnitManager::SetPathLoop bad parameter 2, boolean expected. \n"},
        {"Manager:SetPathLoop({}, true)",
         "Error at function UnitManager::SetPathLoop bad parameter 1, string expected. \n"},
        {"Manager:GetCustomPathLength({})",
         "Error at function UnitManager::GetCustomPathLength bad parameter 1, string "
         "expected. \n"},
        {"Manager:SetCloneUnitMeshes(0)",
         "Error at function UnitManager::SetCloneUnitMeshes bad parameter 1, boolean "
         "expected. \n"},
        {"Manager:AddNodesToCollectionByPosition('c', 1, 2, 3, {})", ""},
        {"Manager:AddNodesToCollectionByBoundingBox('c', {})", ""},
        {"Manager:AddNodesToCollectionByBoundingBox('c', 'Nothing')",
         "Error at UnitManager::AddNodesToCollectionByBoundingBox, no geom object with name "
         "Nothing.\n"},
        {"Manager:AddNodesToCollectionByBoundingBox('area', 'TwoMeshes')",
         "NodeCollection::AddNodes(GeomObject* _pAreaBoundingBox) not implemented. \n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.log, LogOf(c.call));
    }
    // The collection "area" exists although adding nodes to it logged a line: it is created once
    // the geometry object is found. The calls naming "c" fail before that point and leave no empty
    // collection.
    EXPECT_NE(nullptr, surface.FindCollection("area"));
    EXPECT_EQ(nullptr, surface.FindCollection("c"));
    // The refused points had two good coordinates each, yet nothing was stored, and the refused
    // SetCloneUnitMeshes(0) left the switch at its default of true.
    EXPECT_TRUE(manager->m_PendingPoints.empty());
    EXPECT_TRUE(manager->m_CloneMeshes);
}
} // namespace
