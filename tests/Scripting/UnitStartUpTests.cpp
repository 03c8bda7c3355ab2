// The units' start-up over the scripting test pack with fixture scripts: the globals the engine
// hands the scripts, the steps that stop it, and failures across the Lua boundary repeated in
// the state it builds without leaving a trace.
#include "ScriptTestSupport.h"
#include "TestPackFixture.h"

#include "Scripting/UnitController.h"
#include "Scripting/UnitManager.h"
#include "Scripting/lua_Proxy.h"
#include "Utils/TuningControl.h"

#include <luabind/luabind.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

namespace
{
// The utilities, with bare "\n" line ends as the shipped file has them.
const char kUnitUtil[] = "Vector = {}\n"
                         "Vector.__index = Vector\n"
                         "utilities = 'loaded'\n";

// The scene script: Init looks at what it was given; Render runs the case named by the global
// "Case" and then notes that the frame got to its end.
const char kUnits[] = "-- the units' scene\r\n"
                      "function lua_Proxy:Init()\r\n"
                      "  initSelf = rawequal(self, Proxy)\r\n"
                      "  initSawUtilities = utilities\r\n"
                      "  self:GetScene()\r\n"
                      "end\r\n"
                      "Cases = {}\r\n"
                      "function Cases.WrongArguments() UnitScene:GetGeomObject({}) end\r\n"
                      "function Cases.FailingLink()\r\n"
                      "  Ctrl:AddParameterLink('Units.Shaky', function(v) error('shaky at ' .. v) "
                      "end)\r\n"
                      "end\r\n"
                      "function Cases.ListenerThrows() Proxy:SendMessage('hello') end\r\n"
                      "function Cases.NativeThrows() ThrowForTest() end\r\n"
                      "function Cases.DotCall() Proxy.GetTime(5) end\r\n"
                      "function Cases.GuardedError() RaiseHoldingAGuard() end\r\n"
                      "function UnitManager:Init()\r\n"
                      "  managerSelf = rawequal(self, Manager)\r\n"
                      "  managerSawInit = initSelf\r\n"
                      "end\r\n"
                      "frames, finished = 0, 0\r\n"
                      "function lua_Proxy:Render()\r\n"
                      "  frames = frames + 1\r\n"
                      "  if Case then Cases[Case]() end\r\n"
                      "  finished = frames\r\n"
                      "end";

// A controller started over its own fixture scripts; a text left null is no file.
struct StartUp
{
    StartUp(const char* unitUtil, const char* units)
    {
        if (unitUtil)
            scripts.Add("UnitUtil.lua", unitUtil);
        if (units)
            scripts.Add("Units.lua", units);
        // The walk surface's own start-up tests prepare it; the cases here that want it ask.
        controller.m_WalkSurfaceWanted = false;
    }
    ~StartUp()
    {
        if (controller.m_pLuaState)
            lua_close(controller.m_pLuaState);
    }

    bool Start(Scene* scene, TuningControl* tuning)
    {
        return controller.InitLuaState(scene, tuning, "Units.lua", "Unit_walk_01.bin");
    }
    lua_State* State() const { return controller.m_pLuaState; }

    ScriptStorage scripts;
    UnitController controller;
};

class UnitStartUpTest : public TestPackTest
{
protected:
    TuningControl m_Tuning;
    LogCapture m_Log;
};

TEST_F(UnitStartUpTest, TheStartUpSetsTheGlobalsOfTheScriptContractAndRunsProxyInit)
{
    StartUp units(kUnitUtil, kUnits);
    m_Log.Take();
    ASSERT_TRUE(units.Start(scene.get(), &m_Tuning));
    EXPECT_EQ("", m_Log.Take());
    lua_State* state = units.State();
    ASSERT_NE(nullptr, state);
    EXPECT_EQ(0, lua_gettop(state));

    EXPECT_EQ("", RunChunk(state, "local names = {}\n"
                                  "for _, n in ipairs({'Proxy', 'UnitScene', 'Ctrl', '_ToLog',\n"
                                  "    '_DebugBreak', 'dofileFromStorage', 'lua_Proxy',\n"
                                  "    'lua_Scene', 'lua_Object', 'lua_GeomObject', 'Material',\n"
                                  "    'Mesh', 'Object', 'GeomObject', 'Scene', 'TuningControl',\n"
                                  "    'Proxy_Coroutine', 'MainScene', 'Unit', 'UnitManager',\n"
                                  "    'Manager', 'Manager_Coroutine'}) do\n"
                                  "  names[#names + 1] = n .. '=' .. type(_G[n])\n"
                                  "end\n"
                                  "set = table.concat(names, ' ')"));
    EXPECT_EQ("Proxy=userdata UnitScene=userdata Ctrl=userdata _ToLog=function "
              "_DebugBreak=function dofileFromStorage=function lua_Proxy=table lua_Scene=table "
              "lua_Object=table lua_GeomObject=table Material=userdata Mesh=userdata "
              "Object=userdata GeomObject=userdata Scene=userdata TuningControl=userdata "
              "Proxy_Coroutine=thread MainScene=userdata Unit=table UnitManager=table "
              "Manager=userdata Manager_Coroutine=thread",
              GlobalText(state, "set"));

    // Init ran as the proxy's method, after the utilities.
    EXPECT_EQ("true", GlobalText(state, "initSelf"));
    EXPECT_EQ("loaded", GlobalText(state, "initSawUtilities"));
    // The globals reach the objects the start-up was given.
    lua_getglobal(state, "Proxy");
    EXPECT_EQ(units.controller.m_pProxy, ScriptClass<lua_Proxy>::ToObject(state, -1));
    lua_pop(state, 1);
    EXPECT_EQ(scene.get(), units.controller.m_pProxy->m_pScene);
    EXPECT_EQ(&m_Tuning, units.controller.m_pProxy->m_pTuning);
    EXPECT_EQ("", RunChunk(state, "unitObject = UnitScene:GetGeomObject('X'):GetName()\n"
                                  "speed = Ctrl:Get('Units.Speed', 2.5)\n"
                                  "mainObject = MainScene:HasObject('X_dummy')"));
    EXPECT_EQ("X", GlobalText(state, "unitObject"));
    EXPECT_EQ(2.5f, m_Tuning.GetValueRef("Units.Speed"));
    EXPECT_EQ("true", GlobalText(state, "mainObject"));

    const UnitController& controller = units.controller;
    EXPECT_EQ(scene.get(), controller.m_pScene);
    EXPECT_EQ(scene.get(), controller.m_pUnitScene);
    EXPECT_EQ("Units.lua", controller.m_ScriptName);
    EXPECT_EQ("Unit_walk_01.bin", controller.m_SurfaceCacheName);
    // The scene script's text with its terminating zero, for the listings of its later errors.
    EXPECT_EQ(std::string(kUnits, sizeof(kUnits)),
              std::string(controller.m_ScriptText.begin(), controller.m_ScriptText.end()));
    // Manager:Init ran as the manager's method, after Proxy:Init: the frame may update the units.
    EXPECT_EQ("true", GlobalText(state, "managerSelf"));
    EXPECT_EQ("true", GlobalText(state, "managerSawInit"));
    EXPECT_TRUE(controller.m_Initialized);
    lua_getglobal(state, "Manager");
    EXPECT_EQ(controller.m_pManager, ScriptClass<UnitManager>::ToObject(state, -1));
    lua_pop(state, 1);
    ASSERT_NE(nullptr, controller.m_pManager);
    EXPECT_EQ(scene.get(), controller.m_pManager->m_pScene);
    EXPECT_EQ(&controller.m_Surface, controller.m_pManager->m_pSurface);
    EXPECT_EQ(state, controller.m_pManager->m_pState);
}

TEST_F(UnitStartUpTest, AUnitSceneSetBeforeStaysAndNamedScenesAndANullTuningTreeReachTheProxy)
{
    Scene street(nullptr);
    StartUp units(kUnitUtil, kUnits);
    units.controller.m_pUnitScene = &street;
    units.controller.m_NamedScenes.push_back({"Street", &street});
    ASSERT_TRUE(units.Start(scene.get(), nullptr));
    lua_State* state = units.State();

    EXPECT_EQ(&street, units.controller.m_pUnitScene);
    EXPECT_EQ("", RunChunk(state, "ctrl = type(Ctrl) unitObject = UnitScene:GetGeomObject('X')\n"
                                  "mainObject = MainScene:HasObject('X')"));
    EXPECT_EQ("nil", GlobalText(state, "ctrl"));
    EXPECT_EQ("nil", GlobalText(state, "unitObject"));
    EXPECT_EQ("true", GlobalText(state, "mainObject"));

    const lua_Proxy& proxy = *units.controller.m_pProxy;
    EXPECT_EQ(nullptr, proxy.m_pTuning);
    ASSERT_EQ(1u, proxy.m_NamedScenes.size());
    EXPECT_EQ("Street", proxy.m_NamedScenes[0].name);
    EXPECT_EQ(&street, proxy.m_NamedScenes[0].scene);
    EXPECT_EQ(nullptr, proxy.m_NamedScenes[0].wrapper);
}

TEST_F(UnitStartUpTest, TheWalkSurfaceIsPreparedBeforeManagerInitAndMayFail)
{
    const struct
    {
        const char* what;
        const char* globals;
        const char* log;
        bool valid;
    } cases[] = {
        {"no surface object", "",
         "Error while initializing units. \"UnitSurface\" was not set.\n"
         "\tSet value like UnitSurface = \"Plane01\";.\n",
         false},
        {"named by the scripts", "UnitSurface = 'TwoMeshes' WidthCells = 2 HeightCells = 2\r\n",
         "Generating surface Unit_walk_01.bin at UnitController::InitRegularNet.\n", true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string script = std::string(c.globals) +
                                   "function lua_Proxy:Init() end\r\n"
                                   "function UnitManager:Init() sawSurface = UnitSurface end";
        StartUp units(kUnitUtil, script.c_str());
        units.controller.m_WalkSurfaceWanted = true;
        m_Log.Take();
        // Units start without a walk surface too.
        EXPECT_TRUE(units.Start(scene.get(), &m_Tuning));
        EXPECT_TRUE(units.controller.m_Initialized);
        EXPECT_EQ(c.log, m_Log.Take());
        EXPECT_EQ(c.valid, units.controller.m_Surface.m_Valid);
        EXPECT_EQ(c.valid ? "TwoMeshes" : "nil", GlobalText(units.State(), "sawSurface"));
    }
}

TEST_F(UnitStartUpTest, AFailingStepStopsTheStartUpBeforeTheNext)
{
    // A scene script that would start.
    const char* const runs = "ran = true\r\nfunction lua_Proxy:Init() end";
    const struct
    {
        const char* name;
        const char* unitUtil;
        const char* units;
        const char* logStart;
        int logLines;
        bool sceneScriptRan;
        // For the listings of the scene script's errors.
        bool textKept;
    } cases[] = {
        {"no utilities", nullptr, runs,
         "Error at UnitController::RunLuaFiles failed to open file 'UnitUtil.lua'\n", 1, false,
         false},
        {"failing utilities", "Vector = {}\nerror('no vectors')", runs,
         "[UnitUtil.lua] [string \"Vector = {}...\"]:2: no vectors\n"
         "1: Vector = {}\nerror('no vectors')\n2:  <<<---: no vectors\n3: \n4: \n",
         6, false, false},
        {"no scene script", kUnitUtil, nullptr,
         "Error at UnitController::RunLuaFiles failed to open file 'Units.lua'\n", 1, false, false},
        {"scene script syntax", kUnitUtil, "ran = true\r\nfunction lua_Proxy:Init(\r\n",
         "[Units.lua] [string \"ran = true...\"]:3: ", 6, false, true},
        {"no Init", kUnitUtil, "ran = true", "LUA: ", 1, true, true},
        {"Init raises", kUnitUtil, "ran = true function lua_Proxy:Init() error('no start', 0) end",
         "LUA: no start\n", 1, true, true},
        {"no Manager Init", kUnitUtil, "ran = true function lua_Proxy:Init() end", "LUA: ", 1, true,
         true},
        // The listing shows the scene script round the line of the message.
        {"Manager Init raises", kUnitUtil,
         "ran = true function lua_Proxy:Init() end\r\n"
         "function UnitManager:Init() error('no units') end\r\n",
         "Error in UnitManager:Init()\n[Units.lua] [string \"ran = true function "
         "lua_Proxy:Init() end...\"]:2: no units\n1: ran = true",
         6, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        StartUp units(c.unitUtil, c.units);
        m_Log.Take();
        EXPECT_FALSE(units.Start(scene.get(), &m_Tuning));
        const std::string log = m_Log.Take();
        EXPECT_EQ(0u, log.find(c.logStart)) << log;
        EXPECT_EQ(size_t(c.logLines), size_t(std::count(log.begin(), log.end(), '\n'))) << log;
        lua_State* state = units.State();
        ASSERT_NE(nullptr, state);
        EXPECT_EQ(0, lua_gettop(state));
        EXPECT_EQ(c.sceneScriptRan ? "true" : "nil", GlobalText(state, "ran"));
        EXPECT_EQ(c.textKept, !units.controller.m_ScriptText.empty());
        EXPECT_FALSE(units.controller.m_Initialized);
    }
}

// A native listener of the scripts' messages that fails.
class ThrowingListener : public lua_Proxy::MessageListener
{
public:
    void OnMessage(std::string&) override { throw std::runtime_error("listener refused"); }
};

size_t Count(const std::string& text, const std::string& piece)
{
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
        ++count;
    return count;
}

// Each failure the scripts can meet on the road between Lua and native code, made inside the
// frame's call of Proxy:Render in the state the start-up built, a thousand times over after a
// thousand that settle the state: each is logged, the Lua stack and the Lua heap after a full
// collection stay where they were, and the frame after them runs.
TEST_F(UnitStartUpTest, FailuresAcrossTheLuaBoundaryLeaveNoTraceInTheStartedState)
{
    StartUp units(kUnitUtil, kUnits);
    ASSERT_TRUE(units.Start(scene.get(), &m_Tuning));
    lua_State* state = units.State();
    lua_Proxy& proxy = *units.controller.m_pProxy;
    ThrowingListener listener;
    proxy.m_Listeners.push_back(&listener);
    luabind::module(state)[luabind::def("ThrowForTest", &ThrowForTest)];
    lua_register(state, "RaiseHoldingAGuard", &RaiseHoldingAGuard);
    // The value a linked function got from native code, with no Lua frame above.
    float linked = -1;

    const struct
    {
        const char* name;
        const char* logStart;
        const char* piece;
        size_t pieces;
        // The failure stays inside its call, and Render goes on to its end.
        bool renderFinishes;
    } cases[] = {
        // Wrong argument types to a luabind method inside the coroutine call.
        {"WrongArguments", "Proxy:Render() failed : ", "No matching overload", 1, false},
        // A linked function raising at link time, inside the luabind call, and again when the
        // value changes from native code.
        {"FailingLink", "LUA: ", "shaky at ", 2, true},
        // C++ exceptions from a method of our binding and from a luabind-bound function.
        {"ListenerThrows", "Error: exception in lua_Proxy:SendMessage: listener refused\n", "\n", 1,
         true},
        {"NativeThrows", "Proxy:Render() failed : std::runtime_error: 'no such unit'\n", "\n", 1,
         false},
        // The dispatcher's luaL_checkudata failing.
        {"DotCall", "Proxy:Render() failed : ", "lua_Proxy expected", 1, false},
        // luaL_error from a native function that holds a guard object.
        {"GuardedError", "Proxy:Render() failed : ", ": raised past a guard\n", 1, false},
    };
    Guard::s_Destroyed = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        lua_pushstring(state, c.name);
        lua_setglobal(state, "Case");
        const bool link = std::string(c.name) == "FailingLink";
        auto frame = [&](int i) -> std::string
        {
            if (link)
                m_Tuning.GetValueRef("Units.Shaky") = 0;
            m_Log.Take();
            proxy.OnRender(state);
            if (link)
            {
                m_Tuning.AddParameterLink("Units.Shaky", [&](float value) { linked = value; });
                m_Tuning.GetValueRef("Units.Shaky") = float(i + 1);
                m_Tuning.CallLinks("Units.Shaky");
                m_Tuning.RemoveParameterLinks("Units\\.Shaky");
                if (linked != float(i + 1))
                    return "the value's other link did not run";
            }
            const std::string log = m_Log.Take();
            if (log.find(c.logStart) != 0 || Count(log, c.piece) != c.pieces)
                return "logged otherwise: " + log;
            if ((GlobalText(state, "finished") == GlobalText(state, "frames")) != c.renderFinishes)
                return "Render ended otherwise";
            return "";
        };
        // The first thousand settle what grows once, such as the string table, which takes the
        // size the garbage strings between two collections ask for.
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ("", frame(i)) << i;
        const int depth = lua_gettop(state);
        const size_t heap = LuaHeapAfterCollection(state);
        for (int i = 0; i < 1000; ++i)
            ASSERT_EQ("", frame(i)) << i;
        EXPECT_EQ(depth, lua_gettop(state));
        EXPECT_TRUE(LuaHeapKept(heap, LuaHeapAfterCollection(state))) << heap;
    }
    lua_pushnil(state);
    lua_setglobal(state, "Case");
    m_Log.Take();
    proxy.OnRender(state);
    EXPECT_EQ("", m_Log.Take());
    EXPECT_EQ(GlobalText(state, "frames"), GlobalText(state, "finished"));
    EXPECT_EQ("12001", GlobalText(state, "frames"));
    proxy.m_Listeners.clear();
    // A finding about the platform, not a requirement.
    printf("The guard's destructor ran on %d of 2000 Lua errors raised past it in a coroutine.\n",
           Guard::s_Destroyed);
    RecordProperty("GuardDestructorsRunInCoroutine", Guard::s_Destroyed);
}
} // namespace
