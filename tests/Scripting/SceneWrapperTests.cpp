// The scene wrapper's script methods over the scripting test pack: wrappers found by name and
// kept in globals, the name searches, the clone of a unit's tree, and the calls it refuses.
#include "Scripting/WrapperFixture.h"

#include "Graphics/Material.h"
#include "Scene/Mesh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using SceneWrapperTest = WrapperTest;

// Counts the places where piece starts in text. Overlapping matches count separately, because each
// search resumes one character after the last hit: "aa" in "aaa" gives 2.
size_t Count(const std::string& text, const std::string& piece)
{
    size_t n = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++n;
    return n;
}

// Lists the direct children in the order the object holds them, so a comparison checks order as
// well as names. The object is dereferenced unchecked and must not be null.
std::vector<std::string> ChildNames(const Object* object)
{
    std::vector<std::string> names;
    for (const Object* child : object->children)
        names.push_back(child->name);
    return names;
}

TEST_F(SceneWrapperTest, GetObjectWrapsAnyKindOnceInTheGlobalOfItsName)
{
    // rawequal ignores metamethods, so "same" holds when both calls and the global X_lamp give one
    // identical Lua value, not merely wrappers of the same object.
    ASSERT_EQ("", Run("a = MainScene:GetObject('X_lamp')\n"
                      "b = MainScene:GetObject('X_lamp')\n"
                      "same = rawequal(a, b) and rawequal(a, X_lamp)\n"
                      "kind = getmetatable(a) == lua_Object\n"
                      "name = a:GetName()"));
    EXPECT_EQ("true", Global("same"));
    EXPECT_EQ("true", Global("kind"));
    EXPECT_EQ("X_lamp", Global("name"));
    // Two lookups leave one entry in the list: the second call reused the first wrapper.
    ASSERT_EQ(1u, mainScene->m_Wrappers.size());
    EXPECT_EQ(Get("X_lamp"), mainScene->m_Wrappers[0]->m_pObject);
    EXPECT_EQ(scene.get(), mainScene->m_Wrappers[0]->m_pScene);
    EXPECT_EQ("", NewLog());
}

TEST_F(SceneWrapperTest, LookupsOfMissingNamesAndBadArgumentsGiveNil)
{
    const struct
    {
        // The expression is pasted after "r = ", so each case leaves its answer in the global r.
        // The log text is compared whole, and an empty string means the call must log nothing.
        const char* call;
        const char* result;
        const char* log;
    } cases[] = {
        {"MainScene:GetObject('Nope')", "nil",
         "Error in function Scene:GetObject() no object with name \"Nope\"\n"},
        {"MainScene:GetObject({})", "nil", "Error in function Scene:GetObject bad parameters\n"},
        // A light is an object but no geometry object.
        {"MainScene:GetGeomObject('X_lamp')", "nil",
         "Error in function Scene:GetGeomObject() no object with name \"X_lamp\"\n"},
        {"MainScene:GetGeomObject()", "nil", "Error in function Scene:GetObject bad parameters\n"},
        {"MainScene:HasObject('X_lamp')", "true", ""},
        {"MainScene:HasObject('X_lam')", "false", ""},
        {"MainScene:HasObject(nil)", "false", "Error in function Scene:GetObject bad parameters\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // LogOf has to come first, since it runs the chunk that sets r. Every case assigns r anew,
        // so no answer carries over from the case before.
        EXPECT_EQ(c.log, LogOf(std::string("r = ") + c.call));
        EXPECT_EQ(c.result, Global("r"));
    }
    // Neither the failed lookups nor the successful HasObject('X_lamp') made a wrapper: asking
    // whether an object exists leaves the list alone.
    EXPECT_TRUE(mainScene->m_Wrappers.empty());
}

TEST_F(SceneWrapperTest, GetGeomObjectAfterGetObjectWarnsAndTheGlobalTakesTheGeomWrapper)
{
    // The object is first wrapped as a plain object, then as geometry. The second lookup replaces
    // the global TwoMeshes, so the third, although it is GetObject again, returns the geometry
    // wrapper.
    ASSERT_EQ("", Run("o = MainScene:GetObject('TwoMeshes')\n"
                      "g = MainScene:GetGeomObject('TwoMeshes')\n"
                      "geom = rawequal(TwoMeshes, g) and getmetatable(g) == lua_GeomObject\n"
                      "again = rawequal(MainScene:GetObject('TwoMeshes'), g)"));
    EXPECT_EQ("true", Global("geom"));
    // Later requests answer with the global, whichever wrapper it holds.
    EXPECT_EQ("true", Global("again"));
    // One warning for three lookups: the last GetObject finds the global already set and does not
    // warn again.
    EXPECT_EQ(1u, Count(NewLog(), "Warning. There is object and GeomObject in scene with name "
                                  "\"TwoMeshes\"\n"));
    // The replaced wrapper stays listed. The entries are in order of creation, the plain object's
    // first and the geometry object's second.
    ASSERT_EQ(2u, mainScene->m_Wrappers.size());
    EXPECT_EQ(lua_Object::kObjectKind, mainScene->m_Wrappers[0]->m_Kind);
    EXPECT_EQ(lua_Object::kGeomObjectKind, mainScene->m_Wrappers[1]->m_Kind);
}

TEST_F(SceneWrapperTest, ListedWrappersOutliveTheirGlobal)
{
    // A table with weak values does not keep its entries alive. With the global cleared, weak[1]
    // can survive the two full collections only if something else still refers to the wrapper.
    ASSERT_EQ("", Run("weak = setmetatable({}, {__mode = 'v'})\n"
                      "weak[1] = MainScene:GetObject('Parent')\n"
                      "Parent = nil collectgarbage() collectgarbage()\n"
                      "alive = weak[1] ~= nil\n"
                      "again = MainScene:GetObject('Parent')"));
    EXPECT_EQ("true", Global("alive"));
    // The global of the name is the answer, now nil.
    EXPECT_EQ("nil", Global("again"));
    // The repeated lookup added no second wrapper, even though the global it answered with was
    // nil.
    ASSERT_EQ(1u, mainScene->m_Wrappers.size());
    EXPECT_EQ(Get("Parent"), mainScene->m_Wrappers[0]->m_pObject);
}

// A wrapper made in a coroutine lets go of its wrappers after the coroutine has been collected.
TEST_F(SceneWrapperTest, AWrapperMadeInAnEndedCoroutineReleasesItsWrappersLater)
{
    // coroutine.resume returns an error instead of raising it, so Run would not report a failure
    // inside the coroutine. The null check on the wrapper below does that.
    ASSERT_EQ("", Run("local co = coroutine.create(function() made = lua_Scene() end)\n"
                      "coroutine.resume(co) co = nil collectgarbage() collectgarbage()"));
    lua_getglobal(state, "made");
    lua_Scene* made = ScriptClass<lua_Scene>::ToObject(state, -1);
    // Popping the value does not endanger the pointer, because the global "made" still refers to
    // the wrapper.
    lua_pop(state, 1);
    ASSERT_NE(nullptr, made);
    // A wrapper constructed by a script has no scene yet, and its methods refuse to work until one
    // is set.
    made->m_pScene = scene.get();
    // The many small tables give the allocator a chance to reuse the memory of the collected
    // coroutine before the wrapper is released. A release that still went through the coroutine's
    // state would then be likely to fail, and the last lookup shows that the main state still
    // works.
    EXPECT_EQ("", Run("made:GetObject('X_lamp')\n"
                      "for i = 1, 10000 do local garbage = {i} end\n"
                      "made, X_lamp = nil, nil collectgarbage() collectgarbage()\n"
                      "after = MainScene:GetObject('Parent'):GetName()"));
    EXPECT_EQ("Parent", Global("after"));
}

TEST_F(SceneWrapperTest, FillTablesWithTheWholeMatchingNamesInNameOrder)
{
    const struct
    {
        const char* call;
        // The expected names, each followed by a comma, the last one too, in the form the script
        // below joins them.
        const char* names;
    } cases[] = {
        // "OldSedan03..." matches only in part.
        {"MainScene:FillTableWithObjectNames(t, 'Sedan.*_driver_position_CarClone_.*')",
         "Sedan01_driver_position_CarClone_01,Sedan01_driver_position_CarClone_02,"},
        {"MainScene:FillTableWithObjectNames(t, 'X_.*')",
         "X_Bip01,X_Bip01 Head,X_armature,X_bulb,X_dummy,X_lamp,"},
        {"MainScene:FillTableWithGeomObjectNames(t, 'X_.*')",
         "X_Bip01,X_Bip01 Head,X_armature,X_bulb,X_dummy,"},
        {"MainScene:FillTableWithGeomObjectNames(t, 'Camera_01')", ""},
        {"MainScene:FillTableWithObjectNames(t, 'Camera_01')", "Camera_01,"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // The table is new for each case, so names from an earlier pattern cannot appear in the
        // joined string.
        ASSERT_EQ("", Run(std::string("t = {} n = ") + c.call +
                          " s = '' for i = 1, #t do s = s .. t[i] .. ',' end"));
        EXPECT_EQ(c.names, Global("s"));
        // With a comma after each name, the number of commas is the count the method must return:
        // two for the Sedan pattern, none for the empty result.
        EXPECT_EQ(Count(c.names, ","), Number("n"));
    }
    EXPECT_EQ("", NewLog());
}

TEST_F(SceneWrapperTest, FillTablesRefuseABadPatternOrAStackThatIsNotTheTable)
{
    const struct
    {
        // The text follows "MainScene:" here, and the chunk creates the table t before the call.
        const char* call;
        const char* log;
    } cases[] = {
        {"FillTableWithObjectNames(t, {})",
         "Error at function CUnit::FillTableWithObjects bad parameter 1, expected string.\n"},
        {"FillTableWithObjectNames(1, t, 'X')",
         "Error at function CUnit::FillTableWithObjects invalid parameter count.\n"},
        {"FillTableWithObjectNames('X')",
         "Error at function CUnit::FillTableWithObjects invalid parameter count.\n"},
        {"FillTableWithGeomObjectNames(t)", "Error at function Scene::FillTableWithGeomObjectNames "
                                            "bad parameter 1, expected string.\n"},
        {"FillTableWithGeomObjectNames(t, 'X', 'Y')",
         "Error at function Scene::FillTableWithGeomObjectNames invalid parameter count.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // Nothing more: no stack check follows a refused call.
        EXPECT_EQ(c.log, LogOf(std::string("t = {} r = MainScene:") + c.call));
        EXPECT_EQ("nil", Global("r"));
    }
    // A pattern that is no expression matches nothing.
    ForgetLog();
    // The unclosed parenthesis makes the pattern invalid. Unlike a refused call, which gives nil,
    // this one returns the number 0 and leaves the table empty.
    ASSERT_EQ("", Run("t = {} n = MainScene:FillTableWithObjectNames(t, 'X(') first = t[1]"));
    EXPECT_EQ(0, Number("n"));
    EXPECT_EQ("nil", Global("first"));
    EXPECT_NE(std::string::npos, NewLog().find("Error: invalid object name pattern \"X(\"\n"))
        << NewLog();
}

// Follows the clone from its root dummy down, checking parents, child order and names, then the
// skin's bones, material and vertex data against the source's.
TEST_F(SceneWrapperTest, CloneUnitObjectClonesTheRootDummysTreeBreadthFirst)
{
    ASSERT_EQ("", Run("r = MainScene:CloneUnitObject('X', '_c')"));
    EXPECT_EQ("X_c", Global("r"));
    // Looks for the method's own name alone, so other messages logged while cloning do not fail
    // the test.
    EXPECT_EQ(std::string::npos, NewLog().find("CloneUnitObject")) << NewLog();

    Object* dummy = Get("X_dummy_c");
    ASSERT_NE(nullptr, dummy);
    EXPECT_EQ(scene->GetRoot(), dummy->parent);
    EXPECT_EQ((std::vector<std::string>{"X_c", "X_armature_c"}), ChildNames(dummy));
    // The skeleton's end keeps its ending after the postfix; names past it take the postfix.
    EXPECT_EQ((std::vector<std::string>{"X_c_Bip01"}), ChildNames(Get("X_armature_c")));
    EXPECT_EQ((std::vector<std::string>{"X_Bip01 Head_c"}), ChildNames(Get("X_c_Bip01")));
    // The light is not cloned: the clone of the geometry below it hangs under the light itself.
    EXPECT_EQ(nullptr, Get("X_lamp_c"));
    EXPECT_EQ((std::vector<std::string>{"X_bulb", "X_bulb_c"}), ChildNames(Get("X_lamp")));
    // The cloned skeleton root is named X_c_Bip01, with the postfix inside the name. The skin's
    // bone list below follows another rule and appends it, giving X_Bip01_c.
    EXPECT_EQ(nullptr, Get("X_Bip01_c"));

    // The cloned skin names the bones with the postfix, on meshes and materials of its own.
    const Mesh* skin = scene->GetGeomObject("X_c")->GetMesh(0);
    const Mesh* source = scene->GetGeomObject("X")->GetMesh(0);
    // Must stop the test on a mismatch, since the lines below index both bones.
    ASSERT_EQ(2u, skin->bones.size());
    EXPECT_EQ("X_Bip01_c", skin->bones[0].name);
    EXPECT_EQ("X_Bip01 Head_c", skin->bones[1].name);
    EXPECT_EQ("X_Bip01", source->bones[0].name);
    EXPECT_EQ("Skin_c", skin->GetMaterial()->GetName());
    // The call left out its third argument, so separate vertex data is the default.
    EXPECT_NE(source->vertexData, skin->vertexData);
}

TEST_F(SceneWrapperTest, CloneUnitObjectWithoutDeepCopiesSharesTheMeshData)
{
    // The false in third place turns deep copies off: the clone's mesh points to the source's
    // vertex data instead of a copy.
    ASSERT_EQ("", Run("r = MainScene:CloneUnitObject('X', '_s', false)"));
    EXPECT_EQ("X_s", Global("r"));
    const Mesh* skin = scene->GetGeomObject("X_s")->GetMesh(0);
    EXPECT_EQ(scene->GetGeomObject("X")->GetMesh(0)->vertexData, skin->vertexData);
    // The bone names are not shared even so. Adding the postfix to the clone's must leave the
    // source's as they were.
    EXPECT_EQ("X_Bip01_s", skin->bones[0].name);
    EXPECT_EQ("X_Bip01", scene->GetGeomObject("X")->GetMesh(0)->bones[0].name);
}

TEST_F(SceneWrapperTest, CloneUnitObjectRefusesBadArgumentsAndUnknownUnits)
{
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"CloneUnitObject('X', {})",
         "Error at function Scene::CloneUnitObject bad parameter 2, expected string.\n"},
        {"CloneUnitObject({}, '_c', true)",
         "Error at function Scene::CloneUnitObject bad parameter 1, expected string.\n"},
        {"CloneUnitObject('Nope', '_c')",
         "Error at function Scene::CloneUnitObject. Failed to find unit object Nope in scene.\n"},
        // Not a geometry object.
        {"CloneUnitObject('X_lamp', '_c')",
         "Error at function Scene::CloneUnitObject. Failed to find unit object X_lamp in "
         "scene.\n"},
        {"CloneUnitObject('TwoMeshes', '_c')",
         "Error at function Scene::CloneUnitObject. Unit object TwoMeshes has no parent.\n"},
    };
    // Taken out of the tree: the unit object has no root dummy.
    Object* loose = Get("TwoMeshes");
    // Both links are cut, the root's child entry and the object's own parent pointer. The scene
    // still finds TwoMeshes by name, so its case reaches the check for a parent instead of failing
    // the lookup.
    scene->GetRoot()->RemoveChild(loose);
    loose->parent = nullptr;
    // Taken after the object is detached, so the comparison at the end measures the refused calls
    // alone: none may leave a partial clone behind.
    const size_t objects = scene->GetObjects().size();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(c.log, LogOf(std::string("r = MainScene:") + c.call));
        EXPECT_EQ("nil", Global("r"));
    }
    EXPECT_EQ(objects, scene->GetObjects().size());
}

TEST_F(SceneWrapperTest, ASceneWrapperWithoutASceneLogsTheMethodAndDoesNothing)
{
    // X exists in the test scene, so the nil results come from the wrapper's lack of a scene. The
    // refusal is logged, not raised as a Lua error, which is why the chunk goes on to the second
    // call and Run returns an empty string.
    ASSERT_EQ("", Run("s = lua_Scene() r = s:GetObject('X') n = s:CloneUnitObject('X', '_c')"));
    EXPECT_EQ("nil", Global("r"));
    EXPECT_EQ("nil", Global("n"));
    EXPECT_EQ("Error: lua_Scene:GetObject called on a wrapper without a scene.\n"
              "Error: lua_Scene:CloneUnitObject called on a wrapper without a scene.\n",
              NewLog());
}
} // namespace
