// The luabind classes over a scene built in code: their text functions and methods, the tuning
// glue, and failures inside luabind calls that must leave the state working and not growing.
#include "Graphics/Material.h"
#include "Scene/GeomObjectFixture.h"
#include "Scene/Mesh.h"
#include "Scripting/LuaCoroutine.h"
#include "Scripting/LuabindClasses.h"
#include "ScriptTestSupport.h"
#include "Utils/Log.h"
#include "Utils/TuningControl.h"

#include <lua.hpp>
#include <luajit.h>
#include <luabind/luabind.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <iomanip>
#include <memory>
#include <sstream>
#include <string>

using namespace GeomObjectFixture;

namespace
{
// "0x" and 16 upper-case hexadecimal digits.
std::string Address(const void* address)
{
    std::ostringstream text;
    text << "0x" << std::uppercase << std::hex << std::setw(16) << std::setfill('0')
         << reinterpret_cast<uintptr_t>(address);
    return text.str();
}

size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// The units' scene with "Walker", a geometry object of two meshes on the materials "Skin" and
// "Cloth", and a Lua state with the classes registered and "UnitScene" and "Ctrl" set.
class LuabindClassesTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        for (const char* name : {"Skin", "Cloth"})
        {
            Material* material = new Material();
            material->name = name;
            scene->AddMaterial(material);
        }
        walker = AddBoxes("Walker", {BoxMesh({0, 0, 0}, {1, 1, 1}, "Skin"),
                                     BoxMesh({0, 0, 1}, {1, 1, 2}, "Cloth")});
        L = luaL_newstate();
        luaL_openlibs(L);
        RegisterLuabindClasses(L);
        SetLuabindGlobal(L, "UnitScene", scene.get());
        SetLuabindGlobal(L, "Ctrl", tuning.get());
        m_nLogMark = g_Log.GetText().size();
    }
    void TearDown() override
    {
        // The links hold references into the state.
        tuning.reset();
        if (L)
            lua_close(L);
        GeomObjectTest::TearDown();
    }

    // The chunk run under lua_pcall: empty when it ran, else the error message.
    std::string Run(const std::string& chunk) { return RunChunk(L, chunk.c_str()); }

    // tostring() of the expression's value.
    std::string Text(const std::string& expression)
    {
        const std::string error = Run("result = tostring(" + expression + ")");
        if (!error.empty())
            return "error: " + error;
        lua_getglobal(L, "result");
        std::string text = lua_tostring(L, -1);
        lua_pop(L, 1);
        return text;
    }

    // The global function run as the engine runs script functions. Empty when it ran, else
    // the error it raised or the failure of the call.
    std::string CallInCoroutine(const char* function)
    {
        const int base = lua_gettop(L);
        lua_getglobal(L, function);
        lua_pushnil(L);
        const LuaCoroutine::Result result =
            LuaCoroutine::Call(L, base + 1, base + 2, "Test_Coroutine");
        lua_settop(L, base);
        switch (result.outcome)
        {
        case LuaCoroutine::Outcome::Finished:
            return "";
        case LuaCoroutine::Outcome::CreateFailed:
            return "create: " + result.message;
        case LuaCoroutine::Outcome::ResumeFailed:
            return "resume: " + result.message;
        case LuaCoroutine::Outcome::Raised:
            break;
        }
        return result.message;
    }

    // The case run a few times to settle the state, then 1,000 times: the stack and the heap
    // stay where they were. The compiler's traces would count in the heap: it is off.
    void ExpectNoGrowth(const std::function<void(int)>& round)
    {
        luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF);
        for (int i = 0; i < 10; ++i)
            round(i);
        const int top = lua_gettop(L);
        const size_t heap = LuaHeapAfterCollection(L);
        for (int i = 0; i < 1000; ++i)
            round(i);
        EXPECT_EQ(top, lua_gettop(L));
        EXPECT_TRUE(LuaHeapKept(heap, LuaHeapAfterCollection(L))) << heap;
    }

    std::string NewLog() const { return g_Log.GetText().substr(m_nLogMark); }

    std::unique_ptr<TuningControl> tuning = std::make_unique<TuningControl>();
    GeomObject* walker = nullptr;
    lua_State* L = nullptr;

private:
    size_t m_nLogMark = 0;
};

TEST_F(LuabindClassesTest, TextFunctionsNameTheClassAndUpperCaseAddress)
{
    const Mesh* second = walker->GetMesh(1);
    const Material* skin = walker->GetMesh(0)->GetMaterial();
    const struct
    {
        const char* expression;
        std::string expected;
    } cases[] = {
        {"UnitScene", "Scene(" + Address(scene.get()) + ")"},
        {"UnitScene:GetGeomObject('Walker')", "GeomObject(Walker, " + Address(walker) + ")"},
        {"UnitScene:GetGeomObject('Walker'):GetMesh(1)", "Mesh(" + Address(second) + ")"},
        // The material's text says "Object".
        {"UnitScene:GetGeomObject('Walker'):GetMesh(0):GetMaterial()",
         "Object(Skin, " + Address(skin) + ")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, Text(c.expression)) << c.expression;
    // The tuning tree keeps luabind's own text.
    EXPECT_EQ(0u, Text("Ctrl").find("TuningControl")) << Text("Ctrl");
}

// What the shipped scene script does to the unit meshes, and the Object methods on a
// GeomObject.
TEST_F(LuabindClassesTest, MethodsReachTheSceneObjects)
{
    walker->keyMatrices->assign(2, IdentityMatrix());
    *walker->keyTimes = {0.0f, 1.0f};
    ASSERT_EQ("", Run("local g = UnitScene:GetGeomObject('Walker')\n"
                      "g:SetEnableHardwareSkinning(true)\n"
                      "g:GetMesh(1):SetEnableHardwareSkinning(false)\n"
                      "g:EnableAmbient(true, false)\n"
                      "g:SetVisible(false, true)\n"
                      "for i = 0, g:GetNumMeshes() - 1 do\n"
                      "  g:GetMesh(i):GetMaterial():SetEffectNameTemplate('DiffuseSkin')\n"
                      "end\n"
                      "g:StartMatrixAnimation(0, 500, 0, 2, 3, false, true)\n"
                      "name, count = g:GetName(), g:GetNumMeshes()"));
    EXPECT_TRUE(walker->GetMesh(0)->hardwareSkinning);
    EXPECT_FALSE(walker->GetMesh(1)->hardwareSkinning);
    EXPECT_TRUE(walker->ambientEnabled);
    EXPECT_FALSE(walker->IsVisible());
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ("DiffuseSkin",
                  walker->GetMesh(uint32_t(i))->GetMaterial()->technique.GetEffectNameTemplate());
    EXPECT_TRUE(walker->started);
    EXPECT_EQ(3, walker->loops);
    EXPECT_FLOAT_EQ(0.5f, walker->passLength);
    EXPECT_FLOAT_EQ(2.0f, walker->timer.GetSpeed());
    EXPECT_TRUE(walker->resetToStartAtEnd);
    EXPECT_EQ("Walker", Text("name"));
    EXPECT_EQ("2", Text("count"));
}

TEST_F(LuabindClassesTest, UnknownObjectIsNil)
{
    EXPECT_EQ("nil", Text("UnitScene:GetGeomObject('Nobody')"));
    EXPECT_NE(std::string::npos, Run("UnitScene:GetGeomObject('Nobody'):GetNumMeshes()")
                                     .find("attempt to index a nil value"));
}

// Start-up hands over a missing scene or tuning tree as nil, replacing what the global held.
TEST_F(LuabindClassesTest, NullGlobalsAreNil)
{
    SetLuabindGlobal(L, "UnitScene", static_cast<Scene*>(nullptr));
    SetLuabindGlobal(L, "Ctrl", static_cast<TuningControl*>(nullptr));
    EXPECT_EQ("nil", Text("UnitScene"));
    EXPECT_EQ("nil", Text("Ctrl"));
    EXPECT_EQ(0, lua_gettop(L));
}

TEST_F(LuabindClassesTest, MeshOutsideTheRangeIsLoggedAndNil)
{
    for (const char* index : {"2", "100", "-1"})
    {
        SCOPED_TRACE(index);
        const size_t mark = g_Log.GetText().size();
        EXPECT_EQ("nil",
                  Text(std::string("UnitScene:GetGeomObject('Walker'):GetMesh(") + index + ")"));
        const std::string log = g_Log.GetText().substr(mark);
        EXPECT_THAT(log, ::testing::EndsWith(" - Error at function GeomObject::GetMesh, mesh "
                                             "number must be in range [0, 1].\n"));
        EXPECT_EQ(1u, Count(log, "\n")) << log;
    }
}

TEST_F(LuabindClassesTest, GetCreatesAMissingParameterWithTheDefault)
{
    EXPECT_EQ("2.5", Text("Ctrl:Get('Units.Walk.Speed', 2.5)"));
    ASSERT_TRUE(tuning->Exists("Units.Walk.Speed"));
    EXPECT_FLOAT_EQ(2.5f, tuning->GetValueRef("Units.Walk.Speed"));

    tuning->GetValueRef("Units.Walk.Pause") = 7;
    EXPECT_EQ("7", Text("Ctrl:Get('Units.Walk.Pause', 2.5)"));
}

TEST_F(LuabindClassesTest, LinkedFunctionIsCalledAtOnceAndOnEveryChange)
{
    tuning->GetValueRef("Units.Count") = 3;
    ASSERT_EQ("", Run("seen = {}\n"
                      "Ctrl:AddParameterLink('Units.Count', function(v) seen[#seen + 1] = v end)"));
    EXPECT_EQ("3", Text("table.concat(seen, ',')"));
    tuning->GetValueRef("Units.Count") = 4.5f;
    tuning->CallLinks("Units.Count");
    EXPECT_EQ("3,4.5", Text("table.concat(seen, ',')"));
    // A missing path is created with 0.
    ASSERT_EQ("", Run("Ctrl:AddParameterLink('Units.Fresh', function(v) fresh = v end)"));
    EXPECT_EQ("0", Text("fresh"));
}

// The link calls its function on the main thread, also when a coroutine made it: that
// coroutine may be collected long before the value changes.
TEST_F(LuabindClassesTest, LinkMadeInACoroutineRunsOnTheMainThread)
{
    ASSERT_EQ("",
              Run("calls = {}\n"
                  "function MakeLink()\n"
                  "  Ctrl:AddParameterLink('Units.Late', function(v)\n"
                  "    local running, main = coroutine.running()\n"
                  "    calls[#calls + 1] = v .. ((running == nil or main) and ' main' or ' co')\n"
                  "  end)\n"
                  "end"));
    ASSERT_EQ("", CallInCoroutine("MakeLink"));
    tuning->GetValueRef("Units.Late") = 6;
    tuning->CallLinks("Units.Late");
    ASSERT_EQ("", Run("Test_Coroutine = nil"));
    LuaHeapAfterCollection(L);
    tuning->GetValueRef("Units.Late") = 7;
    tuning->CallLinks("Units.Late");
    EXPECT_EQ("0 main,6 main,7 main", Text("table.concat(calls, ',')"));
}

TEST_F(LuabindClassesTest, DroppedLinkReleasesItsFunction)
{
    ASSERT_EQ("", Run("held = setmetatable({}, {__mode = 'v'})\n"
                      "local f = function() end\n"
                      "held[1] = f\n"
                      "Ctrl:AddParameterLink('Units.Drop', f)"));
    LuaHeapAfterCollection(L);
    EXPECT_EQ("function", Text("type(held[1])"));
    tuning->RemoveParameterLinks("Units\\.Drop");
    LuaHeapAfterCollection(L);
    EXPECT_EQ("nil", Text("held[1]"));
}

// A script calling a luabind method with arguments of the wrong types, inside the coroutine
// call: luabind's error reaches the resume, and the next call works.
TEST_F(LuabindClassesTest, WrongArgumentTypesInACoroutineAreReported)
{
    ASSERT_EQ("", Run("function BadCall() UnitScene:GetGeomObject({}) end\n"
                      "function GoodCall() found = UnitScene:GetGeomObject('Walker') end"));
    ExpectNoGrowth(
        [this](int)
        {
            ASSERT_NE(std::string::npos, CallInCoroutine("BadCall").find("No matching overload"));
            ASSERT_EQ("", CallInCoroutine("GoodCall"));
            ASSERT_EQ("GeomObject(Walker, " + Address(walker) + ")", Text("found"));
        });
}

// A linked function that raises when it is linked (inside the luabind call) and when the value
// changes from native code with no Lua frame above: each failure is logged, and the links after
// it still run.
TEST_F(LuabindClassesTest, FailingLinkedFunctionIsLoggedAndTheOthersRun)
{
    ASSERT_EQ(
        "", Run("function LinkShaky()\n"
                "  Ctrl:AddParameterLink('Units.Shaky', function(v) error('shaky at ' .. v) end)\n"
                "end"));
    float received = -1;
    int rounds = 0;
    ExpectNoGrowth(
        [&](int i)
        {
            ++rounds;
            tuning->GetValueRef("Units.Shaky") = 0;
            ASSERT_EQ("", CallInCoroutine("LinkShaky"));
            tuning->AddParameterLink("Units.Shaky", [&](float value) { received = value; });
            tuning->GetValueRef("Units.Shaky") = float(i + 1);
            tuning->CallLinks("Units.Shaky");
            ASSERT_EQ(float(i + 1), received);
            ASSERT_EQ("2.5", Text("Ctrl:Get('Units.Calm', 2.5)"));
            tuning->RemoveParameterLinks("Units\\.Shaky");
        });
    const std::string log = NewLog();
    EXPECT_EQ(1u, Count(log, "shaky at 1000\n"));
    // Each line is "LUA: " and the message: the chunk, the line and the text.
    EXPECT_EQ(size_t(2 * rounds), Count(log, " - LUA: [string \""));
    EXPECT_EQ(size_t(rounds), Count(log, "\"]:2: shaky at 0\n"));
}

// A native exception from a luabind-bound function becomes a Lua error with its text.
TEST_F(LuabindClassesTest, NativeExceptionBecomesALuaError)
{
    luabind::module(L)[luabind::def("ThrowForTest", &ThrowForTest)];
    ExpectNoGrowth(
        [this](int)
        {
            ASSERT_EQ("std::runtime_error: 'no such unit'", Run("ThrowForTest()"));
            ASSERT_EQ("2", Text("UnitScene:GetGeomObject('Walker'):GetNumMeshes()"));
        });
}
} // namespace
