// The object wrappers' script methods over the scripting test pack: positions and matrices,
// linking with the world transform kept, cloning, visibility, materials, animations, the
// hierarchy print, and the calls they refuse.
#include "Scripting/WrapperFixture.h"

#include "Graphics/Material.h"
#include "Scene/AnimationController.h"
#include "Scene/Camera.h"
#include "Scene/Mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
// The wrappers are made once in SetUp, and the scripts in the tests then use them as globals named
// after their objects. Most checks compare C++ state in the scene with what a script did, or
// compare the whole new log with an exact text, so an extra log line makes a test fail.
class ObjectWrapperTest : public WrapperTest
{
protected:
    void SetUp() override
    {
        WrapperTest::SetUp();
        // The results of the calls are dropped, since the calls themselves leave the globals that
        // the tests use. GetObject gives the first six names plain lua_Object wrappers, while
        // TwoMeshes and X get lua_GeomObject ones. X_dummy is plain here, so a test that needs its
        // geometry methods has to ask for it again with GetGeomObject.
        ASSERT_EQ("", Run("for _, name in ipairs({'Parent', 'Child_A', 'Child_B', 'Grandchild',"
                          " 'X_dummy', 'X_lamp'}) do MainScene:GetObject(name) end\n"
                          "for _, name in ipairs({'TwoMeshes', 'X'}) do"
                          " MainScene:GetGeomObject(name) end"));
        // Whatever the set-up logged is dropped, so that NewLog() in a test body starts empty and
        // can be compared as a whole.
        ForgetLog();
    }

    // Compares each axis with an absolute tolerance, so a failure shows which component is off.
    // Exact equality would fail on the rounding of sines and cosines.
    static void ExpectNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tolerance)
    {
        EXPECT_NEAR(expected.x, actual.x, tolerance);
        EXPECT_NEAR(expected.y, actual.y, tolerance);
        EXPECT_NEAR(expected.z, actual.z, tolerance);
    }
    // Checks the matrix stored in the object and does not compute it. Callers run UpdateTree()
    // first and pass a copy taken before the move, because a reference to the object's own matrix
    // would be compared with itself.
    static void ExpectWorldKept(const D3DXMATRIX& before, const Object* object)
    {
        for (int i = 0; i < 16; ++i)
            EXPECT_NEAR(before[i], object->world[i], 1e-5f) << "element " << i;
    }
};

TEST_F(ObjectWrapperTest, GetPositionIsAVectorOfTheWorldPosition)
{
    // The 7 is a surplus argument, which must not disturb the call. Comparing the metatable with
    // Vector shows that the result is a script vector and not just a table of three numbers.
    ASSERT_EQ("", Run("v = Grandchild:GetPosition(7)\n"
                      "tagged = getmetatable(v) == Vector\n"
                      "x, y, z = v[1], v[2], v[3]"));
    EXPECT_EQ("true", Global("tagged"));
    // Parent (1, 2, 3) + Child_A (1, 0, 0) + Grandchild (0, 1, 0).
    EXPECT_FLOAT_EQ(2, Number("x"));
    EXPECT_FLOAT_EQ(3, Number("y"));
    EXPECT_FLOAT_EQ(3, Number("z"));
}

// Covers the difference from the rotations, which wait for the tree update: here a script can read
// the new world position in the same chunk.
TEST_F(ObjectWrapperTest, SetPositionReplacesTheLocalMatrixAndPlacesTheObjectAtOnce)
{
    Object* child = Get("Child_B");
    // Both flags are set by hand so that the test can tell which one the call clears. Grandchild
    // hangs under Child_A, a sibling of Child_B, and so lies outside the moved subtree.
    child->frozen = true;
    Get("Grandchild")->frozen = true;
    // No UpdateTree() runs between the two calls, so SetPosition must refresh the world matrix
    // itself. With Parent at (1, 2, 3), the local (0, 0, 5) gives the world position (1, 2, 8).
    ASSERT_EQ("", Run("Child_B:SetPosition(0, 0, 5) v = Child_B:GetPosition()\n"
                      "x, y, z = v[1], v[2], v[3]"));
    // The pack's 90 degree turn is dropped with the old local matrix.
    EXPECT_FLOAT_EQ(1, child->local._11);
    EXPECT_FLOAT_EQ(1, Number("x"));
    EXPECT_FLOAT_EQ(2, Number("y"));
    EXPECT_FLOAT_EQ(8, Number("z"));
    EXPECT_FALSE(child->frozen);
    // Only the object's own subtree thaws.
    EXPECT_TRUE(Get("Grandchild")->frozen);

    // One argument of the wrong type refuses the whole call: the local z below is still 5 and has
    // not become the 2 passed as the third argument.
    ASSERT_EQ("", Run("Child_B:SetPosition(1, 'y', 2)"));
    EXPECT_EQ("Object Error: bad parameters at function Object::SetPosition\n"
              "\tObject name: \"Child_B\"\n",
              NewLog());
    EXPECT_FLOAT_EQ(5, child->local._43);
}

TEST_F(ObjectWrapperTest, RotationsTurnTheObjectsOwnFrameOrItsParentsAndWaitForTheUpdate)
{
    Object* child = Get("Child_A");
    // The angles are read from the world matrix, in the same chunk as the turn, so they still show
    // the state before it.
    ASSERT_EQ("", Run("Child_A:RotateZ(90) e = Child_A:GetEulerAngles() before = e[2]"));
    // The world matrix is the last update's: no turn yet.
    EXPECT_FLOAT_EQ(0, Number("before"));
    // About its own axis the object keeps its place.
    ExpectNear(D3DXVECTOR3(1, 0, 0),
               D3DXVECTOR3(child->local._41, child->local._42, child->local._43), 1e-6f);
    // Brings the new local matrix into the world matrix. Without it the angles read next would
    // still be zero.
    scene->GetRoot()->UpdateTree();
    // The angles come back in radians, and the 90 degree turn about Z appears in the second
    // element as 1.5707964, with the first and third at 0. A script that expects x, y, z order
    // would read the wrong element.
    ASSERT_EQ("", Run("e = Child_A:GetEulerAngles() x, y, z = e[1], e[2], e[3]"));
    EXPECT_NEAR(0, Number("x"), 1e-6);
    EXPECT_NEAR(1.5707964, Number("y"), 1e-6);
    EXPECT_EQ(0, Number("z"));

    // About the parent's axis the place turns with it.
    ASSERT_EQ("", Run("Child_A:RotateParentZ(90)"));
    ExpectNear(D3DXVECTOR3(0, 1, 0),
               D3DXVECTOR3(child->local._41, child->local._42, child->local._43), 1e-6f);
    // Half a turn about X flips the object's own Z axis, so _33 goes from 1 to -1. The two earlier
    // Z turns do not touch that element. The local matrix changes at once, so no update is needed
    // before the check.
    ASSERT_EQ("", Run("Child_A:RotateX(180)"));
    EXPECT_NEAR(-1, child->local._33, 1e-6);
    EXPECT_EQ("", NewLog());
}

TEST_F(ObjectWrapperTest, SetScaleMultipliesTheCurrentScale)
{
    // Each call scales what is already there: 1 * 2 * 2 = 4 on the diagonal. The scale acts in the
    // object's own frame, before the translation, so _41 stays 1; applied after it, the place
    // would also have moved out to 4.
    ASSERT_EQ("", Run("Child_A:SetScale(2) Child_A:SetScale(2)"));
    const Object* child = Get("Child_A");
    EXPECT_FLOAT_EQ(4, child->local._11);
    EXPECT_FLOAT_EQ(4, child->local._33);
    EXPECT_FLOAT_EQ(1, child->local._41);
}

TEST_F(ObjectWrapperTest, NumberArgumentsOfTheMatrixMethodsAreChecked)
{
    // A missing argument is refused like one of the wrong type. The matrix methods name the
    // parameter and the expected type, while the last two give a general text. OutputDebugInfo
    // does not accept the number 1 as a boolean.
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"Child_A:RotateX('a')",
         "Object Error: bad parameter (1) at function lua_Object::RotateX expected number\n"},
        {"Child_A:RotateY()",
         "Object Error: bad parameter (1) at function lua_Object::RotateY expected number\n"},
        {"Child_A:RotateZ({})",
         "Object Error: bad parameter (1) at function lua_Object::RotateZ expected number\n"},
        {"Child_A:RotateParentZ(true)", "Object Error: bad parameter (1) at function "
                                        "lua_Object::RotateParentZ expected number\n"},
        {"Child_A:SetScale(nil)",
         "Object Error: bad parameter (1) at function lua_Object::SetScale expected number\n"},
        {"Child_A:SetBoundingBoxSize('big')",
         "Object Error: bad parameters at function lua_Object::SetBoundingBoxSize\n"},
        {"Child_A:OutputDebugInfo(1)",
         "Object Error: bad parameters at function lua_Object::OutputDebugInfo\n"},
    };
    // A copy by value, compared exactly after the loop: a refused call must leave no trace, not
    // even a rounding difference.
    const D3DXMATRIX local = Get("Child_A")->local;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // The line with the object's name is the same for every case, so it is added here and left
        // out of the table.
        EXPECT_EQ(std::string(c.log) + "\tObject name: \"Child_A\"\n", LogOf(c.call));
    }
    EXPECT_TRUE(local == Get("Child_A")->local);
}

TEST_F(ObjectWrapperTest, SetMatrixFromObjectCopiesTheLocalOrTheWorldMatrix)
{
    Object* target = Get("Grandchild");
    target->frozen = true;
    // The local matrix is copied as it stands, so Grandchild gets Child_B's offset relative to its
    // own parent Child_A, not Child_B's place in the world.
    ASSERT_EQ("", Run("Grandchild:SetMatrixFromObject(Child_B)"));
    EXPECT_TRUE(Get("Child_B")->local == target->local);
    EXPECT_FALSE(target->frozen);
    // X's world matrix goes unchanged into the local matrix, with no correction for the parent.
    // Grandchild still hangs under Child_A, which is not at the origin, so it does not end up
    // where X is.
    ASSERT_EQ("", Run("Grandchild:SetMatrixFromObjectAbs(X)"));
    EXPECT_TRUE(Get("X")->world == target->local);
    EXPECT_EQ("", NewLog());
}

TEST_F(ObjectWrapperTest, LinkAndUnlinkKeepTheWorldMatrix)
{
    Object* child = Get("Child_B");
    // Copied before the first link and used again after the unlink, so an error built up over both
    // moves would show as well.
    const D3DXMATRIX before = child->world;
    child->frozen = true;
    ASSERT_EQ("", Run("X_dummy:Link(Child_B)"));
    // The parent pointer, the stored parent name and the old parent's list of children must change
    // together. Parent had Child_A and Child_B, so one child is left.
    EXPECT_EQ(Get("X_dummy"), child->parent);
    EXPECT_EQ("X_dummy", child->parentName);
    EXPECT_EQ(1u, Get("Parent")->children.size());
    EXPECT_FALSE(child->frozen);
    // Recomputes the world matrix from the new parent and the new local matrix. Without this step
    // the old world matrix could still be in place, and the comparison would prove nothing.
    scene->GetRoot()->UpdateTree();
    ExpectWorldKept(before, child);

    // Unlinking hands the child to the scene's root instead of leaving it without a parent, so it
    // stays in the tree and is still updated.
    ASSERT_EQ("", Run("X_dummy:Unlink(Child_B)"));
    EXPECT_EQ(scene->GetRoot(), child->parent);
    EXPECT_EQ(3u, Get("X_dummy")->children.size());
    scene->GetRoot()->UpdateTree();
    ExpectWorldKept(before, child);

    // A geometry object's wrapper is an object too.
    const D3DXMATRIX meshes = Get("TwoMeshes")->world;
    // Passes a lua_GeomObject where Link takes a lua_Object, so the argument check has to accept
    // the derived wrapper class.
    ASSERT_EQ("", Run("Grandchild:Link(TwoMeshes)"));
    EXPECT_EQ(Get("Grandchild"), Get("TwoMeshes")->parent);
    scene->GetRoot()->UpdateTree();
    ExpectWorldKept(meshes, Get("TwoMeshes"));
    EXPECT_EQ("", NewLog());
}

TEST_F(ObjectWrapperTest, LinkAndUnlinkRefuseAChildTheyCannotMove)
{
    // Builds an object that has no parent while its script wrapper still points to it. Link and
    // Unlink have no old parent to take such a child from, and must notice that before changing
    // anything.
    Object* loose = Get("X_lamp");
    Get("X_dummy")->RemoveChild(loose);
    loose->parent = nullptr;
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"X_dummy:Link(lua_Object())",
         "lua_Object::Link lua_Object does not have attached Object\n"},
        {"X_dummy:Unlink(lua_GeomObject())",
         "lua_Object::Unlink lua_Object does not have attached Object\n"},
        {"X_dummy:Link(X_lamp)", "Error at function lua_Object::Link, object \"X_lamp\" has no "
                                 "parent.\n"},
        {"X_dummy:Unlink(X_lamp)", "Error at function lua_Object::Unlink, object \"X_lamp\" has "
                                   "no parent.\n"},
        // An object under its own subtree would close a loop in the tree.
        {"Grandchild:Link(Parent)", "Error at function lua_Object::Link, object \"Parent\" lies "
                                    "above \"Grandchild\".\n"},
        {"Parent:Link(Parent)", "Error at function lua_Object::Link, object \"Parent\" lies above "
                                "\"Parent\".\n"},
    };
    // Parent is the child in the two loop cases. Its parent and local matrix are checked after the
    // loop, because a refusal that came too late could already have changed either of them.
    const D3DXMATRIX local = Get("Parent")->local;
    // An object counts as lying above itself, so linking Parent to Parent is refused with the same
    // message as linking it under its grandchild.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.log, LogOf(c.call));
    }
    EXPECT_EQ(scene->GetRoot(), Get("Parent")->parent);
    EXPECT_TRUE(local == Get("Parent")->local);
    EXPECT_EQ(nullptr, loose->parent);
}

TEST_F(ObjectWrapperTest, ObjectArgumentsOfAnotherClassRaiseTheArgumentError)
{
    // A number, a wrapper of another class, a plain table and a missing argument. These raise a
    // Lua error, which Run returns, whereas an empty wrapper of the right class passes the
    // argument check and is only logged.
    for (const char* call : {"X_dummy:Link(5)", "X_dummy:Unlink(MainScene)",
                             "Child_A:SetMatrixFromObject({})", "Child_A:SetMatrixFromObjectAbs()"})
    {
        SCOPED_TRACE(call);
        const std::string message = Run(call);
        EXPECT_NE(std::string::npos, message.find("lua_Object expected")) << message;
    }
    // The state goes on.
    ASSERT_EQ("", Run("name = Child_A:GetName()"));
    EXPECT_EQ("Child_A", Global("name"));
}

TEST_F(ObjectWrapperTest, NamesOfTheObjectAndItsParent)
{
    ASSERT_EQ("", Run("a, b = Grandchild:GetName(), Grandchild:GetParentName()"));
    EXPECT_EQ("Grandchild", Global("a"));
    EXPECT_EQ("Child_A", Global("b"));
}

TEST_F(ObjectWrapperTest, PrintHierarchyToLogWritesTheSubtreeDepthFirst)
{
    // The object the call is made on has no dash, and each level below adds one. Child_A's subtree
    // is finished before Child_B is printed.
    ASSERT_EQ("", Run("Parent:PrintHierarchyToLog()"));
    EXPECT_EQ("Hierarchy.\n"
              "\"Parent\"\n"
              "-\"Child_A\"\n"
              "--\"Grandchild\"\n"
              "-\"Child_B\"\n",
              NewLog());
}

TEST_F(ObjectWrapperTest, CloneOfAnObjectIsAPlainObjectBesideIt)
{
    // The argument is a suffix for the name, so Child_A gives Child_A_copy. The second call passes
    // a table to the geometry wrapper's Clone and adds just its refusal to the log.
    ASSERT_EQ("", Run("Child_A:Clone('_copy') TwoMeshes:Clone({})"));
    const Object* copy = Get("Child_A_copy");
    ASSERT_NE(nullptr, copy);
    EXPECT_EQ(ObjectType::Object, copy->GetType());
    // With the same parent and an equal local matrix, the copy stands exactly where the original
    // does. Grandchild is not copied along with it.
    EXPECT_EQ(Get("Parent"), copy->parent);
    EXPECT_TRUE(Get("Child_A")->local == copy->local);
    EXPECT_TRUE(copy->children.empty());
    EXPECT_EQ("Object Error: bad parameters at function lua_GeomObject::Clone\n"
              "\tObject name: \"TwoMeshes\"\n",
              NewLog());
}

TEST_F(ObjectWrapperTest, CloneOfAGeomObjectHangsUnderTheNamedParentOrItsOwn)
{
    // The second argument names the new parent. 'Nope' matches no object, so that copy falls back
    // to the original's own parent, the root. X_dummy is fetched again as a geometry object
    // because its global from SetUp is a plain wrapper with the simpler Clone.
    ASSERT_EQ("", Run("TwoMeshes:Clone('_g', 'Child_B') TwoMeshes:Clone('_h', 'Nope')"
                      " MainScene:GetGeomObject('X_dummy'):Clone('_d', '')"));
    EXPECT_EQ(Get("Child_B"), Get("TwoMeshes_g")->parent);
    EXPECT_EQ(scene->GetRoot(), Get("TwoMeshes_h")->parent);
    // The suffix reaches the materials too: the copy's first mesh uses "Red_g", not the original's
    // "Red".
    EXPECT_EQ("Red_g", scene->GetGeomObject("TwoMeshes_g")->GetMesh(0)->GetMaterial()->GetName());
    // The whole geometry subtree, without the light and what hangs below it.
    EXPECT_NE(nullptr, Get("X_Bip01 Head_d"));
    // The copying stops at the light, so X_bulb is left out as well, although it is a geometry
    // object itself.
    EXPECT_EQ(nullptr, Get("X_lamp_d"));
    EXPECT_EQ(nullptr, Get("X_bulb_d"));
}

TEST_F(ObjectWrapperTest, SetVisibleReachesTheGeometryBelowGeometryOnly)
{
    // Replaces the plain wrapper from SetUp with a geometry one, whose SetVisible walks down the
    // subtree. The walk ends at an object that is not geometry, which is why X_bulb below the
    // light stays visible.
    ASSERT_EQ("", Run("X_dummy = MainScene:GetGeomObject('X_dummy')\n"
                      "X_dummy:SetVisible(false) v = X_dummy:IsVisible()"));
    EXPECT_EQ("false", Global("v"));
    for (const char* name : {"X_dummy", "X", "X_armature", "X_Bip01", "X_Bip01 Head"})
        EXPECT_FALSE(scene->GetGeomObject(name)->IsVisible()) << name;
    // Below the light.
    EXPECT_TRUE(scene->GetGeomObject("X_bulb")->IsVisible());
    ForgetLog();
    // In Lua the number 0 counts as true, so taking it as a flag would show the object. The method
    // insists on a real boolean.
    ASSERT_EQ("", Run("X_dummy:SetVisible(0)"));
    EXPECT_EQ("Object Error: bad parameters at function lua_GeomObject::SetVisible\n"
              "\tObject name: \"X_dummy\"\n",
              NewLog());
}

TEST_F(ObjectWrapperTest, MaterialsOfTheMeshesByIndex)
{
    const std::string range = "Error at function lua_GeomObject::GetMaterialName, mesh number "
                              "must be in range [0, 1].\n\tlua_GeomObject name: \"TwoMeshes\"\n";
    // A fraction is cut off, not rounded: 1.9 selects mesh 1, "Blue". With two meshes, -1 and 2
    // are the nearest indices outside the range. A script can tell the failures apart, since only
    // the argument of the wrong type gives nil.
    const struct
    {
        const char* call;
        const char* result;
        std::string log;
    } cases[] = {
        {"TwoMeshes:GetMaterialName(0)", "Red", ""},
        {"TwoMeshes:GetMaterialName(1.9)", "Blue", ""},
        {"TwoMeshes:GetMaterialName(-1)", "", range},
        {"TwoMeshes:GetMaterialName(2)", "", range},
        {"TwoMeshes:GetMaterialName('one')", "nil",
         "lua_GeomObject Error: bad parameter 1 at function lua_GeomObject::GetMaterialName "
         "expected number.\n\tlua_GeomObject name: \"TwoMeshes\"\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // The result is stored in a global in the same chunk, so one run yields both the log and
        // the value to check.
        EXPECT_EQ(c.log, LogOf(std::string("r = ") + c.call));
        EXPECT_EQ(c.result, Global("r"));
    }
}

TEST_F(ObjectWrapperTest, SetMaterialGivesAMeshAMaterialOfTheScene)
{
    ASSERT_EQ("", Run("TwoMeshes:SetMaterial('Green', 1)"));
    const GeomObject* object = scene->GetGeomObject("TwoMeshes");
    // Compares pointers: the mesh uses the scene's own material and not a copy, so a later change
    // to Green shows on this mesh too.
    EXPECT_EQ(scene->GetMaterial("Green"), object->GetMesh(1)->GetMaterial());
    EXPECT_EQ(scene->GetMaterial("Red"), object->GetMesh(0)->GetMaterial());
    EXPECT_EQ("", NewLog());

    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"TwoMeshes:SetMaterial('Skin', 'x')", "lua_GeomObject Error: bad parameter 2 at function "
                                               "lua_GeomObject::SetMaterial expected number.\n"},
        {"TwoMeshes:SetMaterial({}, 0)", "lua_GeomObject Error: bad parameter 1 at function "
                                         "lua_GeomObject::SetMaterial expected string.\n"},
        {"TwoMeshes:SetMaterial('Nope', 0)",
         "Error at function lua_GeomObject::SetMaterial, no material with name Nope.\n"},
        {"TwoMeshes:SetMaterial('Skin', -1)", "Error at function lua_GeomObject::SetMaterial, "
                                              "mesh number must be in range [0, 1].\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(std::string(c.log) + "\tlua_GeomObject name: \"TwoMeshes\"\n", LogOf(c.call));
    }
    // Green on mesh 1 comes from the accepted call at the top. The refused calls, among them two
    // with a valid mesh number, have changed neither mesh.
    EXPECT_EQ(scene->GetMaterial("Red"), object->GetMesh(0)->GetMaterial());
    EXPECT_EQ(scene->GetMaterial("Green"), object->GetMesh(1)->GetMaterial());
}

TEST_F(ObjectWrapperTest, AnimationsAreAddedToTheWrappersOwnController)
{
    // Each wrapper keeps its own animations, so 'turn' is added to Spinner and unknown to X. The
    // last line asks X for it on purpose, which gives false and a line in the log.
    ASSERT_EQ("", Run("X:AddMeshAnimation('flap', 1.9, 3.7)\n"
                      "X:AddSkeletalAnimation('walk', 'X_Bip01', 0, 10)\n"
                      "Spinner = MainScene:GetObject('Spinner')\n"
                      "Spinner:AddAnimation('turn', 0, 30)\n"
                      "Spinner:StartUnblockedAnimation('turn', -1, false, false)\n"
                      "Spinner:SetAnimationSpeed('turn', 2)\n"
                      "started = Spinner:IsAnimationStarted('turn')\n"
                      "other = X:IsAnimationStarted('turn')"));
    AnimationController& geom = *Wrapper<lua_GeomObject>("X")->m_pAnimations;
    const AnimationRecord* flap = geom.FindAnimation("flap");
    ASSERT_NE(nullptr, flap);
    EXPECT_EQ(AnimationKind::MeshAnimation, flap->kind);
    // The frame numbers are cut to integers, so 1.9 and 3.7 become 1 and 3.
    EXPECT_EQ(1, flap->startFrame);
    EXPECT_EQ(3, flap->endFrame);
    const AnimationRecord* walk = geom.FindAnimation("walk");
    ASSERT_NE(nullptr, walk);
    EXPECT_EQ(AnimationKind::SkeletalAnimation, walk->kind);
    // The script gave the bone by name, and the record holds the object itself.
    EXPECT_EQ(Get("X_Bip01"), walk->target);
    const AnimationRecord* turn =
        Wrapper<lua_Object>("Spinner")->m_pAnimations->FindAnimation("turn");
    ASSERT_NE(nullptr, turn);
    EXPECT_EQ(2.0f, turn->speed);
    EXPECT_EQ("true", Global("started"));
    // Another wrapper's controller has its own names.
    EXPECT_EQ("false", Global("other"));
    EXPECT_NE(std::string::npos, NewLog().find("unknown animation \"turn\""));
}

TEST_F(ObjectWrapperTest, BadArgumentsOfTheAnimationMethods)
{
    // The methods on the same wrapper X end their messages in two ways, with "Object name" or with
    // "lua_GeomObject name", so each case carries its own ending. The StartAnimation message comes
    // from the controller and has no name line.
    const std::string object = "\tObject name: \"X\"\n";
    const std::string geom = "\tlua_GeomObject name: \"X\"\n";
    // A method of lua_Object only.
    const std::string dummy = "\tObject name: \"X_dummy\"\n";
    const struct
    {
        const char* call;
        std::string log;
    } cases[] = {
        {"X:AddMeshAnimation('flap', 1)",
         "lua_GeomObject Error: bad parameters at function lua_GeomObject::AddMeshAnimation\n" +
             geom},
        {"X:AddSkeletalAnimation('walk', {}, 0, 10)", "lua_GeomObject Error: bad parameters at "
                                                      "function "
                                                      "lua_GeomObject::AddSkeletalAnimation\n" +
                                                          geom},
        {"X_dummy:SetAnimationSpeed('walk', 'fast')",
         "Error: bad parameter(2) at function lua_Object::SetAnimationSpeeed. expected number\n" +
             dummy},
        {"X_dummy:SetAnimationSpeed({}, 2)",
         "Error: bad parameter(1) at function lua_Object::SetAnimationSpeeed. expected string\n" +
             dummy},
        {"X:IsAnimationStarted({})", "Object Error: bad parameter(1) at function "
                                     "lua_Object::IsAnimationStarted. expected string\n" +
                                         object},
        {"X:SetStartAnimationFromParent(true, 1)", "Error at function "
                                                   "lua_Object::SetStartAnimationFromParent bad "
                                                   "parameter 2 expected boolean.\n" +
                                                       object},
        {"X:SetStartAnimationFromParent(1, true)", "Error at function "
                                                   "lua_Object::SetStartAnimationFromParent bad "
                                                   "parameter 1 expected boolean.\n" +
                                                       object},
        {"X:StartAnimation('walk', 1, false)",
         "Units Error: bad parameters at function AnimationController::Start\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.log, LogOf(c.call));
    }
    // The first case was a refused AddMeshAnimation for 'flap'. No half-filled record may stay
    // behind under that name.
    EXPECT_EQ(nullptr, Wrapper<lua_GeomObject>("X")->m_pAnimations->FindAnimation("flap"));
}

TEST_F(ObjectWrapperTest, SetStartAnimationFromParentMarksTheSubtreeWhenRecursive)
{
    // The second argument asks for recursion. Without it only Parent changes, and Child_A keeps
    // its true; with it the flag reaches Grandchild, two levels down.
    ASSERT_EQ("", Run("Parent:SetStartAnimationFromParent(false, false)"));
    EXPECT_FALSE(Get("Parent")->startWithParent);
    EXPECT_TRUE(Get("Child_A")->startWithParent);
    ASSERT_EQ("", Run("Parent:SetStartAnimationFromParent(false, true)"));
    EXPECT_FALSE(Get("Grandchild")->startWithParent);
    EXPECT_EQ("", NewLog());
}

TEST_F(ObjectWrapperTest, DistancesToTheCameraAndToAUnit)
{
    // The lookup asks for the camera type, and the static_cast relies on that, since it checks
    // nothing at run time.
    scene->SetCurrentCamera(
        static_cast<Camera*>(scene->GetObject("Camera_01", ObjectType::Camera)));
    ASSERT_EQ("", Run("d = Parent:GetDistanceToCamera()"));
    // Camera (0, -10, 0), Parent (1, 2, 3).
    EXPECT_NEAR(std::sqrt(1.0 + 144.0 + 9.0), Number("d"), 1e-4);
    // Without a camera the method logs the reason and returns 0, so script arithmetic on the
    // result does not fail on a nil.
    scene->SetCurrentCamera(nullptr);
    ASSERT_EQ("", Run("d = Parent:GetDistanceToCamera()"));
    EXPECT_EQ(0, Number("d"));
    EXPECT_EQ("Error at function lua_Object::GetDistanceToCamera, the scene has no camera.\n",
              NewLog());

    ForgetLog();
    // Both calls return 0, but the log differs: the string is reported as a bad parameter, while
    // the empty wrapper adds no line. The exact comparison of the log below depends on that.
    ASSERT_EQ("",
              Run("u = Parent:GetDistanceToUnit('unit') w = X:GetDistanceToUnit(lua_Object())"));
    EXPECT_EQ(0, Number("u"));
    EXPECT_EQ(0, Number("w"));
    EXPECT_EQ("Error at function lua_Object::GetDistanceToUnit bad parameter 1, expected unit.\n"
              "\tObject name: \"Parent\"\n",
              NewLog());
}

TEST_F(ObjectWrapperTest, DebugSwitchesReachTheWrapper)
{
    ASSERT_EQ("", Run("Child_A:OutputDebugInfo(true) Child_A:SetBoundingBoxSize(12.5)"));
    // Both settings are stored in the wrapper and not in the scene object. 12.5 has an exact float
    // form, so a plain equality check is enough.
    const lua_Object* wrapper = Wrapper<lua_Object>("Child_A");
    EXPECT_TRUE(wrapper->m_DebugOutput);
    EXPECT_EQ(12.5f, wrapper->m_BoundingBoxSize);
    EXPECT_EQ("", NewLog());
}

TEST_F(ObjectWrapperTest, AWrapperWithoutAnObjectLogsTheMethodAndDoesNothing)
{
    // Calling the class makes a wrapper with no object behind it. The arguments are valid, so the
    // receiver is the one thing that can be refused, and the message names the wrapper's class and
    // the method.
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"lua_Object():GetPosition()",
         "Error: lua_Object:GetPosition called on a wrapper without an object.\n"},
        {"lua_Object():SetPosition(1, 2, 3)",
         "Error: lua_Object:SetPosition called on a wrapper without an object.\n"},
        {"lua_Object():RotateZ(90)",
         "Error: lua_Object:RotateZ called on a wrapper without an object.\n"},
        {"lua_Object():Link(Child_A)", "Error: lua_Object:Link called on a wrapper without an "
                                       "object.\n"},
        {"lua_Object():SetMatrixFromObject(Child_A)",
         "Error: lua_Object:SetMatrixFromObject called on a wrapper without an object.\n"},
        {"lua_GeomObject():GetMaterialName(0)",
         "Error: lua_GeomObject:GetMaterialName called on a wrapper without an object.\n"},
        {"lua_GeomObject():GetName()",
         "Error: lua_GeomObject:GetName called on a wrapper without an object.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Assigning to r works for methods that return a value and for those that return none, as
        // Lua fills a missing result with nil.
        EXPECT_EQ(c.log, LogOf(std::string("r = ") + c.call));
        EXPECT_EQ("nil", Global("r"));
    }
    EXPECT_EQ(scene->GetRoot(), Get("Parent")->parent);
}
} // namespace
