// The script proxy: its eight script methods with their argument checks, the engine's calls into
// the scripts (Init, Render, CameraChanged), tuning values mirrored into globals, message
// listeners, and the deletion of the scene wrapper with its object wrappers.
#include "ScriptTestSupport.h"

#include "Graphics/DebugInfo.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Scripting/UnitController.h"
#include "Scripting/lua_Object.h"
#include "Scripting/lua_Proxy.h"
#include "Scripting/lua_Scene.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Drives the script proxy from both sides: Lua chunks call its methods through the global Proxy,
// while the tests call OnInit, OnRender and OnCameraChanged on the native object. SetUp makes a
// new Lua state, wires the proxy to the fixture's scene and tuning tree and empties the log.
// Results come back as globals, as fields of the native objects and as log text; taking the log
// empties it, so a check sees only what was logged since the previous one. Wrappers for single
// objects are made by a chunk and then listed by hand in the scene wrapper, which Proxy:GetScene()
// has to make first.
class LuaProxyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failure here ends SetUp at once and skips the test's body, but TearDown still runs,
        // with m_pState null.
        ASSERT_TRUE(m_Controller.CreateLuaState());
        m_pState = m_Controller.m_pLuaState;
        lua_Proxy::Register(m_pState);
        lua_Scene::Register(m_pState);
        // The chunks call lua_Object() and lua_GeomObject() as constructors, so both classes must
        // be registered before a test's body starts.
        lua_Object::Register(m_pState);
        lua_GeomObject::Register(m_pState);
        m_pProxy = ScriptClass<lua_Proxy>::PushNew(m_pState);
        ASSERT_NE(nullptr, m_pProxy);
        // Pops the userdata that PushNew left, so tests begin with an empty stack, and the global
        // keeps the proxy from being collected until a test clears it.
        lua_setglobal(m_pState, "Proxy");
        m_pProxy->m_pScene = &m_Scene;
        m_pProxy->m_pTuning = &m_Tuning;
        m_Log.Take();
    }
    void TearDown() override
    {
        // Null when SetUp stopped early or when a test closed the state itself and cleared the
        // pointer; without the check the state would be closed twice.
        if (m_pState)
            lua_close(m_pState);
    }

    // Answers the error text of the chunk, or an empty string when it ran through. A chunk can
    // therefore hand back a string by raising it with error(text, 0), where level 0 adds no
    // position.
    std::string Run(const char* chunk) { return RunChunk(m_pState, chunk); }
    std::string Global(const char* name) { return GlobalText(m_pState, name); }

    // The native object behind the userdata a global holds; null for anything else.
    template <class T> T* GlobalObject(const char* global)
    {
        // The object is borrowed: after the pop it is the global that keeps the userdata alive, so
        // the pointer must not outlast that reference.
        lua_getglobal(m_pState, global);
        T* object = ScriptClass<T>::ToObject(m_pState, -1);
        lua_pop(m_pState, 1);
        return object;
    }

    // The wrapper a global holds, given the object and its debug output on, and listed in the
    // scene wrapper as the scene's own methods list theirs.
    template <class Wrapper> lua_Object* ListWrapper(const char* global, Object& object)
    {
        // Asks for the exact wrapper class, so a global holding anything else gives null here and
        // the caller's ASSERT_NE stops the test.
        lua_Object* wrapper = GlobalObject<Wrapper>(global);
        if (!wrapper || !m_pProxy->m_pSceneWrapper)
            return nullptr;
        wrapper->m_pObject = &object;
        wrapper->m_DebugOutput = true;
        // From here on the scene wrapper draws this wrapper's debug information and deletes it
        // along with itself.
        m_pProxy->m_pSceneWrapper->m_Wrappers.push_back(wrapper);
        return wrapper;
    }

    // TearDown closes the state before these members are destroyed, so finalizers run by the
    // closing still find the scene, the tuning tree and the log alive.
    UnitController m_Controller;
    lua_State* m_pState = nullptr;
    lua_Proxy* m_pProxy = nullptr;
    Scene m_Scene{nullptr};
    TuningControl m_Tuning;
    LogCapture m_Log;
};

TEST_F(LuaProxyTest, GetSceneMakesOneWrapperOfTheSceneThenAnswersWhatMainSceneHolds)
{
    EXPECT_EQ("", Run("a = Proxy:GetScene() b = Proxy:GetScene() same = rawequal(a, b)"));
    EXPECT_EQ("true", Global("same"));
    lua_Scene* wrapper = GlobalObject<lua_Scene>("MainScene");
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(&m_Scene, wrapper->m_pScene);
    EXPECT_EQ(wrapper, m_pProxy->m_pSceneWrapper);
    EXPECT_TRUE(m_pProxy->m_SceneWrapped);

    // Later calls read the global MainScene back without looking at its type, so a script that
    // overwrites it gets its own value, here the string 'other'.
    EXPECT_EQ("", Run("MainScene = 'other' c = Proxy:GetScene()"));
    EXPECT_EQ("other", Global("c"));
    EXPECT_EQ("", m_Log.Take());
}

TEST_F(LuaProxyTest, GetTimeFollowsTheApplicationClockFromZeroAndStopsWhileItIsPaused)
{
    CTimer* clock = GetGlobalTimer();
    EXPECT_EQ("", Run("t0 = Proxy:GetTime()"));
    EXPECT_EQ("0", Global("t0"));
    // Moves the clock on from whatever it reads now, since the proxy counts from its own start: it
    // answered 0 before and answers 2.5 after, whatever the clock's own time is.
    clock->SetTime(static_cast<float>(clock->GetTime()) + 2.5f);
    EXPECT_EQ("", Run("t1 = Proxy:GetTime()"));
    EXPECT_EQ("2.5", Global("t1"));

    clock->Pause();
    // An update of the paused clock must move nothing: the proxy's time stays at 2.5 and the frame
    // step reads 0.
    clock->Update();
    EXPECT_EQ("", Run("t2 = Proxy:GetTime() step = Proxy:GetElapsedTime()"));
    // The clock belongs to the whole process, so it has to be resumed here or it would stand still
    // for the tests that follow.
    clock->Resume();
    EXPECT_EQ("2.5", Global("t2"));
    EXPECT_EQ("0", Global("step"));

    clock->SetElapsedTime(0.25f);
    EXPECT_EQ("", Run("step = Proxy:GetElapsedTime()"));
    EXPECT_EQ("0.25", Global("step"));
    EXPECT_EQ("", m_Log.Take());
}

TEST_F(LuaProxyTest, RegisterInCtrlCopiesTheTuningValueOnceAndNeverAgain)
{
    // The path is looked up below "LuaVariables.", and a value that does not exist yet is created
    // at 0, which is then copied into the global.
    EXPECT_EQ("", Run("Proxy:RegisterInCtrl('Speed', 'People.Speed', false, '')"));
    EXPECT_EQ("0", Global("Speed"));
    EXPECT_TRUE(m_Tuning.Exists("LuaVariables.People.Speed"));
    // The tree now holds 3 and its links have been called, yet the global stays 0: the copy is
    // made at registration and is not refreshed.
    m_Tuning.GetValueRef("LuaVariables.People.Speed") = 3.0f;
    m_Tuning.CallAllLinks();
    EXPECT_EQ("0", Global("Speed"));

    *m_Tuning.GetValue("LuaVariables.People.Count", 7.0f) = 7.0f;
    // With false as the third argument the callback's name is ignored: no function Unused exists,
    // and still nothing is logged. The existing 7 is copied, not reset to 0.
    EXPECT_EQ("", Run("Proxy:RegisterInCtrl('Count', 'People.Count', false, 'Unused')"));
    EXPECT_EQ("7", Global("Count"));
    // One entry for each of the two successful registrations; rejected calls add none, as the
    // tests of bad arguments show.
    EXPECT_EQ(2u, m_pProxy->m_CtrlValues.size());
    EXPECT_EQ("", m_Log.Take());
}

TEST_F(LuaProxyTest, RegisterInCtrlRunsTheCallbackOnceWithTheValueInItsOwnCoroutine)
{
    *m_Tuning.GetValue("LuaVariables.Rate", 1.5f) = 1.5f;
    // With true as the third argument the callback runs during the registration itself, and gets
    // the tuning value, 1.5, as its only argument.
    EXPECT_EQ("", Run("calls = 0 function OnRate(v) calls = calls + 1 got = v end\n"
                      "Proxy:RegisterInCtrl('Rate', 'Rate', true, 'OnRate')"));
    EXPECT_EQ("1", Global("calls"));
    EXPECT_EQ("1.5", Global("got"));
    // The coroutine is kept in a global named after the callback with "_coroutine" added. Its type
    // is read by raising it as an error.
    EXPECT_EQ("thread", Run("error(type(OnRate_coroutine), 0)"));
    EXPECT_EQ("", m_Log.Take());

    // The same tuning value under a second global. The raising callback does not undo the
    // registration: Rate2 still gets 1.5, and the log names the coroutine that failed.
    EXPECT_EQ("", Run("function Fails(v) error('bad rate ' .. v, 0) end\n"
                      "Proxy:RegisterInCtrl('Rate2', 'Rate', true, 'Fails')"));
    EXPECT_EQ("1.5", Global("Rate2"));
    EXPECT_EQ("Error while updating ctrl values (coroutine Fails_coroutine).\n"
              "LUA: bad rate 1.5\n",
              m_Log.Take());

    EXPECT_EQ("", Run("Proxy:RegisterInCtrl('Rate3', 'Rate', true, 'NoSuchFunction')"));
    EXPECT_EQ("1.5", Global("Rate3"));
    // A result of 0 means the log begins with this prefix; the rest is Lua's own wording and is
    // left unchecked.
    EXPECT_EQ(0u, m_Log.Take().find("LUA: "));
}

TEST_F(LuaProxyTest, BadArgumentsAreReportedLastFirstAndMakeNothing)
{
    // Arguments are checked from the last to the first, and the first bad one found ends the call.
    // Four nils therefore report parameter 4, and ({}, {}, 'yes', 'cb') passes 4 and reports 3,
    // though 1 and 2 are wrong as well.
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"Proxy:RegisterInCtrl(nil, nil, nil, nil)",
         "Error: Bad parameter(4) at function lua_Proxy::RegisterInCtrl expected string\n"},
        {"Proxy:RegisterInCtrl({}, {}, 'yes', 'cb')",
         "Error: Bad parameter(3) at function lua_Proxy::RegisterInCtrl expected boolean\n"},
        {"Proxy:RegisterInCtrl({}, {}, true, 'cb')",
         "Error: Bad parameter(2) at function lua_Proxy::RegisterInCtrl expected string\n"},
        {"Proxy:RegisterInCtrl({}, 'c', true, 'cb')",
         "Error: Bad parameter(1) at function lua_Proxy::RegisterInCtrl expected string\n"},
        {"r = Proxy:GetCtrlValue({})",
         "Error: Bad parameter(1) at function lua_Proxy::GetLuaString expected string.\n"},
        {"r = Proxy:ValueChanged()",
         "Error: Bad parameter(1) at function lua_Proxy::ValueChanged expected string.\n"},
        {"r = Proxy:GetSceneByName(true)",
         "Error: Bad parameter(1) at function lua_Proxy::GetSceneByName expected string.\n"},
        {"Proxy:SendMessage({})",
         "Error: Bad parameter(1) at function lua_Proxy::SendMessage expected string.\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        // The global r is filled beforehand, so a nil found later is the method's answer and not
        // merely a global that was never set.
        EXPECT_EQ("", Run(("r = 'untouched' " + std::string(c.call)).c_str()));
        EXPECT_EQ(c.log, m_Log.Take());
        // The calls with a result answer nil.
        if (c.call[0] == 'r')
        {
            EXPECT_EQ("nil", Global("r"));
        }
    }
    // The arguments are checked before anything is recorded, so none of the rejected registrations
    // left an entry.
    EXPECT_TRUE(m_pProxy->m_CtrlValues.empty());
    EXPECT_EQ(0, lua_gettop(m_pState));
}

TEST_F(LuaProxyTest, WithoutATuningTreeTheTuningMethodsLogAndMakeNothing)
{
    m_pProxy->m_pTuning = nullptr;
    EXPECT_EQ("", Run("Proxy:RegisterInCtrl('Speed', 'People.Speed', false, '')\n"
                      "v = Proxy:GetCtrlValue('A.B') c = Proxy:ValueChanged('A.B')"));
    EXPECT_EQ("Error at function lua_Proxy::RegisterInCtrl TunningControl is not set.\n"
              "Error at function lua_Proxy::GetCtrlValue TunningControl is not set.\n"
              "Error at function lua_Proxy::ValueChanged TunningControl is not set.\n",
              m_Log.Take());
    EXPECT_EQ("nil", Global("Speed"));
    EXPECT_EQ("nil", Global("v"));
    // The answer is nil here, not the false that ValueChanged gives for an unchanged name, so a
    // script can tell the two apart only by comparing with nil.
    EXPECT_EQ("nil", Global("c"));
    EXPECT_TRUE(m_pProxy->m_CtrlValues.empty());
}

TEST_F(LuaProxyTest, GetCtrlValueReadsExactlyThePathCreatingItAtZero)
{
    *m_Tuning.GetValue("Units.Speed", 4.0f) = 4.0f;
    // Unlike RegisterInCtrl, this takes the path as it is, without the "LuaVariables." prefix.
    // Reading a path that does not exist creates it at 0, so a misspelt path shows up as a new
    // value and not as an error.
    EXPECT_EQ("", Run("a = Proxy:GetCtrlValue('Units.Speed') b = Proxy:GetCtrlValue('New.Key')"));
    EXPECT_EQ("4", Global("a"));
    EXPECT_EQ("0", Global("b"));
    EXPECT_TRUE(m_Tuning.Exists("New.Key"));
    EXPECT_FALSE(m_Tuning.Exists("LuaVariables.New.Key"));
}

TEST_F(LuaProxyTest, ValueChangedAnswersFromTheChangedNamesWhichEachRenderEmpties)
{
    EXPECT_EQ("", Run("function lua_Proxy:Render() end"));
    EXPECT_EQ("", Run("before = Proxy:ValueChanged('Speed')"));
    // Entered by hand, in place of a change in the tuning tree. The name is matched whole and
    // stays in the list until the next OnRender.
    m_pProxy->m_ChangedValues.push_back("Speed");
    EXPECT_EQ("", Run("during = Proxy:ValueChanged('Speed') other = Proxy:ValueChanged('Rate')"));
    m_pProxy->OnRender(m_pState);
    EXPECT_EQ("", Run("after = Proxy:ValueChanged('Speed')"));
    EXPECT_EQ("false", Global("before"));
    EXPECT_EQ("true", Global("during"));
    EXPECT_EQ("false", Global("other"));
    EXPECT_EQ("false", Global("after"));
}

TEST_F(LuaProxyTest, GetSceneByNameWrapsANamedSceneOnceAndAnswersNilForOthers)
{
    Scene extra(nullptr);
    // The middle field is the wrapper, null until a script first asks for the scene by name.
    m_pProxy->m_NamedScenes.push_back({&extra, nullptr, "Extra"});
    // The first call also stores the wrapper in a global of the scene's name, here Extra, so
    // comparing with that global checks both at once. An unknown name gives nil and no log line.
    EXPECT_EQ("", Run("a = Proxy:GetSceneByName('Extra') b = Proxy:GetSceneByName('Extra')\n"
                      "same = rawequal(a, b) and rawequal(a, Extra)\n"
                      "none = Proxy:GetSceneByName('Nowhere')"));
    EXPECT_EQ("true", Global("same"));
    EXPECT_EQ("nil", Global("none"));
    lua_Scene* wrapper = GlobalObject<lua_Scene>("Extra");
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(&extra, wrapper->m_pScene);
    EXPECT_EQ(wrapper, m_pProxy->m_NamedScenes[0].wrapper);
    EXPECT_EQ("", m_Log.Take());
}

// Notes each message behind its own prefix, so one shared vector shows both who was called and in
// what order. The vector is held by reference and must outlive the listener.
class RecordingListener : public lua_Proxy::MessageListener
{
public:
    RecordingListener(std::vector<std::string>& heard, const char* name)
        : m_Heard(heard), m_Name(name)
    {
    }
    void OnMessage(std::string& message) override
    {
        m_Heard.push_back(m_Name + message);
        // OnMessage may change the string it is given. If the proxy passed one string on from
        // listener to listener, the second would note "2: spoilt".
        message = "spoilt";
    }

private:
    std::vector<std::string>& m_Heard;
    std::string m_Name;
};

TEST_F(LuaProxyTest, SendMessageCallsEveryListenerInOrderWithTheWholeText)
{
    std::vector<std::string> heard;
    RecordingListener first(heard, "1: "), second(heard, "2: ");
    m_pProxy->m_Listeners.push_back(&first);
    m_pProxy->m_Listeners.push_back(&second);
    // The assignment after the call shows that the chunk goes on once the listeners have run.
    EXPECT_EQ("", Run("Proxy:SendMessage('Crosswalk occupied: Cross_01_entry') heardAt = 1"));
    EXPECT_EQ((std::vector<std::string>{"1: Crosswalk occupied: Cross_01_entry",
                                        "2: Crosswalk occupied: Cross_01_entry"}),
              heard);
    EXPECT_EQ("", m_Log.Take());
}

TEST_F(LuaProxyTest, OnInitRunsProxyInitAsAMethodAndFailsWhenItIsMissingOrRaises)
{
    // No Init is defined yet, which counts as a failure and logs Lua's own message.
    EXPECT_FALSE(m_pProxy->OnInit(m_pState));
    EXPECT_EQ(0u, m_Log.Take().find("LUA: "));

    // Defined with a colon on the class table, so OnInit has to pass the proxy as self; rawequal
    // checks that it is the very userdata the global holds.
    EXPECT_EQ("", Run("function lua_Proxy:Init() initialized = rawequal(self, Proxy) end"));
    EXPECT_TRUE(m_pProxy->OnInit(m_pState));
    EXPECT_EQ("true", Global("initialized"));
    EXPECT_EQ("", m_Log.Take());

    // Replaces the earlier Init. The function is looked up at each call, so the new one takes
    // effect without a new proxy.
    EXPECT_EQ("", Run("function lua_Proxy:Init() error('cannot start', 0) end"));
    EXPECT_FALSE(m_pProxy->OnInit(m_pState));
    EXPECT_EQ("LUA: cannot start\n", m_Log.Take());
    EXPECT_EQ(0, lua_gettop(m_pState));
}

TEST_F(LuaProxyTest, AMissingRenderLogsTwiceEveryFrameAndARaisingOneItsMessage)
{
    for (int frame = 0; frame < 2; ++frame)
    {
        m_pProxy->OnRender(m_pState);
        const std::string log = m_Log.Take();
        EXPECT_EQ(0u, log.find("LUA: ")) << log;
        // Exactly two messages are wanted: one at position 0, a second right after a line break,
        // and no further line break before the log's last character. They come from the failed
        // making of the coroutine and the resume that is tried all the same.
        const size_t second = log.find("\nLUA: ");
        EXPECT_NE(std::string::npos, second) << log;
        EXPECT_EQ(log.size() - 1, log.find('\n', second + 1)) << log;
    }
    EXPECT_EQ("", Run("frames = 0 function lua_Proxy:Render() frames = frames + 1 "
                      "error('frame ' .. frames, 0) end"));
    m_pProxy->OnRender(m_pState);
    // An error raised inside Render is worded differently from a missing Render: it has the
    // proxy's own prefix and is logged once.
    EXPECT_EQ("Proxy:Render() failed : frame 1\n", m_Log.Take());
    EXPECT_EQ(0, lua_gettop(m_pState));
}

TEST_F(LuaProxyTest, AChangedStackDepthBetweenFramesIsLoggedOnceForEachSuchFrame)
{
    EXPECT_EQ("", Run("function lua_Proxy:Render() end"));
    m_pProxy->OnRender(m_pState);
    m_pProxy->OnRender(m_pState);
    EXPECT_EQ("", m_Log.Take());
    // A value left on the stack takes the depth from 0 to 1 between two frames, which is logged.
    // The frame after it finds 1 again and stays quiet, since each frame is compared with the one
    // before and not with the first.
    lua_pushnil(m_pState);
    m_pProxy->OnRender(m_pState);
    EXPECT_EQ("ERROR stack size is changing.", m_Log.Take());
    m_pProxy->OnRender(m_pState);
    EXPECT_EQ("", m_Log.Take());
    // The depth now grows to 2, 3 and 4, a change before each frame, so each of them logs.
    for (int frame = 0; frame < 3; ++frame)
    {
        lua_pushnil(m_pState);
        m_pProxy->OnRender(m_pState);
        EXPECT_EQ("ERROR stack size is changing.", m_Log.Take());
    }
    lua_settop(m_pState, 0);
}

TEST_F(LuaProxyTest, RenderDrawsTheDebugInformationOfTheSceneWrappersObjects)
{
    EXPECT_EQ("", Run("function lua_Proxy:Render() end Proxy:GetScene() shown = lua_Object()"));
    Object object("Lamp_01");
    lua_Object* wrapper = ListWrapper<lua_Object>("shown", object);
    ASSERT_NE(nullptr, wrapper);

    CDebugInfo& overlay = CDebugInfo::GetInstance();
    // The overlay is one object for the whole process, so it is emptied before the drawing, to
    // count only this frame's lines, and again afterwards.
    overlay.Clear();
    // Each edge is a line with two indices, so the twelve edges of one cube give 12 * 2 = 24.
    m_pProxy->OnRender(m_pState);
    // The cube round the object: twelve edges.
    EXPECT_EQ(24u, overlay.GetLines().indices.size());
    overlay.Clear();
    wrapper->m_DebugOutput = false;
}

TEST_F(LuaProxyTest, AnArgumentErrorOfTheDispatcherInsideRenderLeavesNoTraceFrameAfterFrame)
{
    // A "." call: the dispatcher's check of its first argument raises inside the coroutine.
    EXPECT_EQ("", Run("frames = 0 function lua_Proxy:Render() frames = frames + 1\n"
                      "if frames > 1000 then return end Proxy.GetTime(5) end"));
    int depth = 0;
    size_t heap = 0;
    for (int frame = 1; frame <= 1000; ++frame)
    {
        // Each frame raises anew, and a coroutine or message left behind each time would add up
        // over the thousand frames.
        m_pProxy->OnRender(m_pState);
        const std::string log = m_Log.Take();
        ASSERT_EQ(0u, log.find("Proxy:Render() failed : ")) << log;
        ASSERT_NE(std::string::npos, log.find("lua_Proxy expected")) << log;
        // The measure is taken at frame 100 so that what the first frames allocate for good is not
        // mistaken for a leak; the 900 frames after it must keep both the depth and the heap.
        if (frame == 100)
        {
            depth = lua_gettop(m_pState);
            heap = LuaHeapAfterCollection(m_pState);
        }
    }
    EXPECT_EQ(depth, lua_gettop(m_pState));
    EXPECT_TRUE(LuaHeapKept(heap, LuaHeapAfterCollection(m_pState))) << heap;
    // Frame 1001 returns before the faulty call, showing that Render still works after a thousand
    // errors.
    m_pProxy->OnRender(m_pState);
    EXPECT_EQ("", m_Log.Take());
    EXPECT_EQ("1001", Global("frames"));
}

TEST_F(LuaProxyTest, CameraChangedRunsWhenDefinedAndIsSkippedQuietlyWhenNot)
{
    // A marker in the global where the proxy keeps its coroutine. It would be overwritten if a
    // missing CameraChanged were tried, so its survival shows that the function is looked for
    // first.
    EXPECT_EQ("", Run("Proxy_Coroutine = 'kept'"));
    m_pProxy->OnCameraChanged(m_pState);
    EXPECT_EQ("kept", Global("Proxy_Coroutine"));
    EXPECT_EQ("", m_Log.Take());

    EXPECT_EQ("", Run("changes = 0 function lua_Proxy:CameraChanged() changes = changes + 1 end"));
    m_pProxy->OnCameraChanged(m_pState);
    EXPECT_EQ("1", Global("changes"));
    EXPECT_EQ("", m_Log.Take());

    EXPECT_EQ("", Run("function lua_Proxy:CameraChanged() error('no camera', 0) end"));
    m_pProxy->OnCameraChanged(m_pState);
    EXPECT_EQ("LUA: no camera\n", m_Log.Take());
    EXPECT_EQ(0, lua_gettop(m_pState));
}

TEST_F(LuaProxyTest, ReleasingTheProxyDeletesTheSceneWrapperAndItsObjectWrappersOnce)
{
    Object object("Bench_01");
    // Clearing the global only drops the reference; the proxy itself goes at the full collection
    // below.
    EXPECT_EQ("", Run("scene = Proxy:GetScene() kept = lua_GeomObject() Proxy = nil"));
    ASSERT_NE(nullptr, ListWrapper<lua_GeomObject>("kept", object));
    // The proxy's tuning values go with it too.
    *m_Tuning.GetValue("LuaVariables.Rate", 1.0f) = 1.0f;
    EXPECT_EQ("", Run("scene = nil"));
    lua_gc(m_pState, LUA_GCCOLLECT, 0);
    // The order of the lines shows the chain: the proxy deletes the scene wrapper, that deletes
    // the wrappers it lists, and the proxy's own line comes last.
    EXPECT_EQ("\tLuaObject \"Bench_01\" deleted.\n"
              "Lua proxy deleted.\n",
              m_Log.Take());

    // Both userdata are left without their objects: methods are refused, closing frees nothing
    // twice.
    lua_getglobal(m_pState, "MainScene");
    // The global still holds a userdata of the scene class, but the object behind it is gone, so
    // ToObject gives null where TestUserdata does not.
    EXPECT_NE(nullptr, ScriptClass<lua_Scene>::TestUserdata(m_pState, -1));
    lua_pop(m_pState, 1);
    EXPECT_EQ(nullptr, GlobalObject<lua_Scene>("MainScene"));
    EXPECT_EQ(nullptr, GlobalObject<lua_GeomObject>("kept"));
    lua_close(m_pState);
    // Keeps TearDown from closing the state a second time.
    m_pState = nullptr;
    EXPECT_EQ("", m_Log.Take());
}

TEST_F(LuaProxyTest, ClosingTheStateFinalizesTheWrappersBeforeTheProxyWithoutFreeingTwice)
{
    Object object("Bench_02");
    EXPECT_EQ("", Run("Proxy:GetScene() kept = lua_Object()"));
    ASSERT_NE(nullptr, ListWrapper<lua_Object>("kept", object));
    // Everything is still referenced here. Lua finalizes userdata in the reverse order of their
    // making, so the wrappers, made after the proxy, go first, and the proxy must not delete them
    // again: each line appears once.
    lua_close(m_pState);
    m_pState = nullptr;
    EXPECT_EQ("\tLuaObject \"Bench_02\" deleted.\n"
              "Lua proxy deleted.\n",
              m_Log.Take());
}
} // namespace
