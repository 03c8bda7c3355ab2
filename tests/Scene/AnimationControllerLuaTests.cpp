// Tests of the scripts' AnimationController methods: the argument checks in reading order with
// their failure lines, the values left on the stack, and the calls they make.
#include "AnimationFixture.h"

#include "Scene/AnimationController.h"
#include "Scene/AnimationControllerLua.h"
#include "Scene/Object.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <lua.hpp>

#include <functional>
#include <string>

namespace
{
// Gives each test a fresh Lua state, a keyed door and a controller, and reads results back through
// the stack, the log and the door. SetUp leaves a sentinel table at index 1, so a test's arguments
// start at index 2, and Left names only what lies above the sentinel. The log and the clock are
// global and outlive a test, which is why SetUp rewinds the clock and marks the log's length. The
// door is declared before the controller, so the controller, whose records point at it, is
// destroyed first.
class AnimationControllerLuaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_TimeMode = 1;
        GetGlobalTimer()->SetTime(0);
        m_nLogMark = g_Log.GetText().size();
        // Below the arguments, of no type a body takes: the bodies must leave it alone.
        lua_newtable(state);
    }
    void TearDown() override { lua_close(state); }

    // Text logged since SetUp. Positions found in it count from that mark, not from the start of
    // the whole log.
    std::string NewLog() const { return g_Log.GetText().substr(m_nLogMark); }
    // The stack above the caller's table, bottom to top, as Lua type names.
    std::string Left() const
    {
        // An untouched stack of the sentinel, "Open" and 30 gives "string number"; the sentinel
        // alone gives an empty string.
        std::string types;
        for (int i = 2; i <= lua_gettop(state); ++i)
            types +=
                std::string(types.empty() ? "" : " ") + lua_typename(state, lua_type(state, i));
        return types;
    }

    lua_State* state = luaL_newstate();
    Object door{AnimationFixture::KeyFramed("Door", 60, 500, 2000)};
    AnimationController controller;

private:
    size_t m_nLogMark = 0;
};

// Both frame numbers lose their fraction: 0.75 becomes 0 and 31.9 becomes 31. Frame 31 at 30
// frames a second is 1033.33 ms, cut to 1033, hence the pass length of 1.033 seconds once the
// record is started.
TEST_F(AnimationControllerLuaTest, AddAnimationTakesTruncatedFramesOfTheWrappedObject)
{
    lua_pushstring(state, "Open");
    lua_pushnumber(state, 0.75);
    lua_pushnumber(state, 31.9);
    AnimationControllerLua::AddAnimation(state, controller, &door);

    EXPECT_EQ("", Left());
    EXPECT_EQ("", NewLog());
    const AnimationRecord* record = controller.FindAnimation("Open");
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(&door, record->target);
    EXPECT_EQ(0, record->startFrame);
    EXPECT_EQ(31, record->endFrame);
    EXPECT_EQ(AnimationKind::MatrixAnimation, record->kind);
    ASSERT_TRUE(controller.Start("Open", 1, 0, false, false));
    EXPECT_FLOAT_EQ(1.033f, door.passLength);
}

// Arguments are read from the top of the stack down, and each accepted one is removed before the
// next is checked. The remaining types therefore show exactly where reading stopped: a bad last
// argument leaves everything, a bad first one leaves only itself.
TEST_F(AnimationControllerLuaTest, BadArgumentsAreLoggedAndWhatWasReadStaysRemoved)
{
    const struct
    {
        const char* name;
        std::function<void(lua_State*)> push;
        // One signature for all three bodies. Start and Stop take no object, so their rows wrap
        // them in lambdas that ignore the third parameter.
        std::function<void(lua_State*, AnimationController&, Object*)> body;
        const char* line;
        const char* left;
    } cases[] = {
        {"AddAnimation: end not a number",
         [](lua_State* L)
         {
             lua_pushstring(L, "Open");
             lua_pushnumber(L, 0);
             lua_pushstring(L, "end");
         },
         AnimationControllerLua::AddAnimation,
         "Units Error: bad parameters at function AnimationController::AddAnimation\n",
         "string number string"},
        {"AddAnimation: no name",
         [](lua_State* L)
         {
             // Both numbers are accepted and removed, so the name is looked for at the sentinel
             // table. It is refused there and must stay, which leaves nothing above it.
             lua_pushnumber(L, 0);
             lua_pushnumber(L, 30);
         },
         AnimationControllerLua::AddAnimation,
         "Units Error: bad parameters at function AnimationController::AddAnimation\n", ""},
        {"AddAnimation: name a table",
         [](lua_State* L)
         {
             lua_newtable(L);
             lua_pushnumber(L, 0);
             lua_pushnumber(L, 30);
         },
         AnimationControllerLua::AddAnimation,
         "Units Error: bad parameters at function AnimationController::AddAnimation\n", "table"},
        {"Start: a number for ResetOnEnd",
         [](lua_State* L)
         {
             lua_pushstring(L, "Open");
             lua_pushnumber(L, 1);
             lua_pushboolean(L, 1);
             lua_pushnumber(L, 1);
         },
         [](lua_State* L, AnimationController& c, Object*) { AnimationControllerLua::Start(L, c); },
         "Units Error: bad parameters at function AnimationController::Start\n",
         "string number boolean number"},
        {"Start: nil for StartForChild",
         [](lua_State* L)
         {
             lua_pushstring(L, "Open");
             lua_pushnumber(L, 1);
             lua_pushnil(L);
             lua_pushboolean(L, 0);
         },
         [](lua_State* L, AnimationController& c, Object*) { AnimationControllerLua::Start(L, c); },
         "Units Error: bad parameters at function AnimationController::Start\n",
         "string number nil"},
        {"Start: a string for NumberOfCycles",
         [](lua_State* L)
         {
             lua_pushstring(L, "Open");
             // The two booleans above are already gone when this string is refused as a number, so
             // the two strings remain.
             lua_pushstring(L, "twice");
             lua_pushboolean(L, 0);
             lua_pushboolean(L, 0);
         },
         [](lua_State* L, AnimationController& c, Object*) { AnimationControllerLua::Start(L, c); },
         "Units Error: bad parameters at function AnimationController::Start\n", "string string"},
        {"Stop: a string for StopChildAnimation",
         [](lua_State* L)
         {
             lua_pushstring(L, "Open");
             lua_pushstring(L, "yes");
         },
         [](lua_State* L, AnimationController& c, Object*) { AnimationControllerLua::Stop(L, c); },
         "Units Error: bad parameters at function AnimationController::Stop\n", "string string"},
        {"Stop: no name", [](lua_State* L) { lua_pushboolean(L, 1); },
         [](lua_State* L, AnimationController& c, Object*) { AnimationControllerLua::Stop(L, c); },
         "Units Error: bad parameters at function AnimationController::Stop\n", ""},
    };
    // Registered beforehand so that a Start or Stop that wrongly went ahead would find its record
    // and show on the door, as a started pass or a clock speed of 0.
    controller.AddMatrixAnimation("Open", &door, 0, 30);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Drops what the previous row left behind but keeps the sentinel at index 1.
        lua_settop(state, 1);
        // Several rows expect the same failure line, so the search begins here; otherwise an
        // earlier row's line would satisfy a later one.
        const size_t mark = NewLog().size();
        c.push(state);
        c.body(state, controller, &door);

        // The failure lines are the scripts' diagnostics.
        EXPECT_NE(std::string::npos, NewLog().find(c.line, mark)) << NewLog().substr(mark);
        EXPECT_EQ(c.left, Left());
        EXPECT_TRUE(lua_istable(state, 1));
    }
    EXPECT_FALSE(door.started);
    EXPECT_FLOAT_EQ(1, door.timer.GetSpeed());
    EXPECT_EQ(&door, controller.FindAnimation("Open")->target);
}

// The booleans are pushed as StartForChild, then ResetOnEnd. Their values differ, so
// resetToStartAtEnd being true shows that the two were not swapped.
TEST_F(AnimationControllerLuaTest, StartAndStopCallTheControllerAndTakeTheirArguments)
{
    controller.AddMatrixAnimation("Open", &door, 0, 30);
    lua_pushstring(state, "Open");
    lua_pushnumber(state, 2);
    lua_pushboolean(state, 0);
    lua_pushboolean(state, 1);
    AnimationControllerLua::Start(state, controller);

    EXPECT_EQ("", Left());
    EXPECT_TRUE(door.started);
    EXPECT_EQ(2, door.loops);
    EXPECT_TRUE(door.resetToStartAtEnd);
    EXPECT_NEAR(0, door.timer.GetTime(), 1e-6);

    lua_pushstring(state, "Open");
    lua_pushboolean(state, 0);
    AnimationControllerLua::Stop(state, controller);
    EXPECT_EQ("", Left());
    EXPECT_FLOAT_EQ(0, door.timer.GetSpeed());
    EXPECT_EQ("", NewLog());

    // A number passes for a name.
    lua_pushnumber(state, 7);
    // Lua converts numbers to strings, so 7 is looked up as "7". The arguments are well formed:
    // all four are consumed, and the failure comes from the controller's lookup instead of the
    // argument check.
    lua_pushnumber(state, 1);
    lua_pushboolean(state, 0);
    lua_pushboolean(state, 0);
    AnimationControllerLua::Start(state, controller);
    EXPECT_EQ("", Left());
    EXPECT_NE(std::string::npos,
              NewLog().find("AnimationController::Start no animation with given name \"7\""));
}
} // namespace
