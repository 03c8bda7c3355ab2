// The units' Lua state: the libraries it opens and its seed, script files from the storage with
// their numbered error listings, the scripts' natives, the stack check and the coroutine call.
#include "ScriptTestSupport.h"

#include "Scene/LuaStack.h"
#include "Scripting/LuaCoroutine.h"
#include "Scripting/UnitController.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Runs chunks and stored scripts in a fresh Lua state for each test and judges them by the globals
// they leave, the exact log text and the depth of the stack. Scripts are put into m_Storage under
// a name, and RunLuaFiles or the script function dofileFromStorage then finds them by it. The
// tests of the seed and of the error listing do without the fixture, as they call static functions
// or make states of their own. The last tests go through one helper that calls a global function
// in a coroutine, with its outcome handed back as a value.
class LuaStateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_Controller.CreateLuaState());
        m_pState = m_Controller.m_pLuaState;
        // Gives the state the globals _ToLog, _DebugBreak and dofileFromStorage, which the chunks
        // call.
        UnitController::RegisterNativeFunctions(m_pState);
        m_Log.Take();
    }
    void TearDown() override
    {
        // Null if CreateLuaState failed, as TearDown runs even then.
        if (m_pState)
            lua_close(m_pState);
    }

    UnitController m_Controller;
    lua_State* m_pState = nullptr;
    ScriptStorage m_Storage;
    LogCapture m_Log;
};

TEST_F(LuaStateTest, OnlyTheLibrariesThatReachNothingOutsideAreOpen)
{
    // Reading a missing name from _G gives nil without an error, so one chunk can try all twelve
    // names and join the answers; a failure then shows the whole set at once.
    EXPECT_EQ("", RunChunk(m_pState, "local names = {}\n"
                                     "for _, n in ipairs({'coroutine', 'table', 'string', 'math',\n"
                                     "    'bit', 'io', 'os', 'package', 'debug', 'jit', 'ffi',\n"
                                     "    'require'}) do\n"
                                     "  names[#names + 1] = n .. '=' .. type(_G[n])\n"
                                     "end\n"
                                     "opened = table.concat(names, ' ')"));
    EXPECT_EQ("coroutine=table table=table string=table math=table bit=table io=nil os=nil "
              "package=nil debug=nil jit=nil ffi=nil require=nil",
              GlobalText(m_pState, "opened"));
    EXPECT_EQ(0, lua_gettop(m_pState));
    EXPECT_EQ("", m_Log.Take());
}

TEST(LuaStateSeed, RandValuesSpreadOverTheFloatRangeInSinglePrecision)
{
    // One step of the random value is worth about 2 to the 113, so 32767 steps end just below 2 to
    // the 128, the limit of the float range. The tiny negative offset is all that is left at 0 and
    // is lost in rounding from 1 on. The values are compared exactly, so the same sum done in
    // double precision would fail.
    const struct
    {
        int random;
        double seed;
    } cases[] = {
        {0, -0x1p-126},           // minus the smallest normal float
        {1, 0x1.0001fep+113},     // the factor itself, the float 0x780000FF
        {32767, 0x1.fffffcp+127}, // just below the largest float
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.seed, UnitController::SeedFromRandom(c.random)) << c.random;
}

TEST(LuaStateSeed, TheStateDrawsFromTheSeedOfTheNextRandValue)
{
    // Three draws in one string, two whole numbers and a fraction, so that two generators agree
    // only if they share the same seed.
    auto draws = [](lua_State* state)
    {
        EXPECT_EQ("", RunChunk(state, "drawn = math.random(1, 1000000) .. ' ' .. "
                                      "math.random(1, 1000000) .. ' ' .. math.random()"));
        return GlobalText(state, "drawn");
    };
    // Seeds the C generator, looks at its next value and seeds it again, so that CreateLuaState
    // draws that very value when it seeds its own state.
    srand(4321);
    const int next = rand();
    srand(4321);
    UnitController controller;
    ASSERT_TRUE(controller.CreateLuaState());

    // The state to compare with is seeded by hand through math.randomseed, the way a script would
    // do it.
    lua_State* expected = luaL_newstate();
    luaL_openlibs(expected);
    lua_getglobal(expected, "math");
    lua_getfield(expected, -1, "randomseed");
    lua_pushnumber(expected, UnitController::SeedFromRandom(next));
    lua_call(expected, 1, 0);
    EXPECT_EQ(draws(expected), draws(controller.m_pLuaState));
    lua_close(expected);
    // The controller's state is closed by hand here, as the fixture does in its TearDown.
    lua_close(controller.m_pLuaState);
}

TEST(LuaStateListing, ReportLuaErrorListsTheLinesRoundTheOneTheMessageNames)
{
    const char* const fiveLines = "one\r\ntwo\r\nthree\r\nfour\r\nfive";
    const struct
    {
        const char* text;
        const char* message;
        const char* listing; // after the "[Units.lua] <message>" line
    } cases[] = {
        // Line 1: nothing before it.
        {fiveLines, "[string \"one...\"]:1: boom", "1: one <<<---: boom\n2: two\n3: three\n"},
        {fiveLines, "[string \"one...\"]:3: boom",
         "1: one\n2: two\n3: three <<<---: boom\n4: four\n5: five\n"},
        // The last line: two empty lines after it.
        {fiveLines, "[string \"one...\"]:5: boom",
         "3: three\n4: four\n5: five <<<---: boom\n6: \n7: \n"},
        // The tail starts at the message's last colon.
        {fiveLines, "[string \"one...\"]:2: bad argument: nil",
         "1: one\n2: two <<<---: nil\n3: three\n4: four\n"},
        // The last run of digits between two colons is the line.
        {fiveLines, "x:1: y:4: z", "2: two\n3: three\n4: four <<<---: z\n5: five\n6: \n"},
        // No number between two colons, or line breaks in the message: the header only.
        {fiveLines, "attempt to call a nil value", ""},
        {fiveLines, "at line 3: boom", ""},
        {fiveLines, "x:3a: boom", ""},
        {fiveLines, "[string \"one...\"]:2: boom\nstack traceback:", ""},
        // A number no int holds ends the report; the largest one lists past the end.
        {fiveLines, "x:2147483648: boom", ""},
        {fiveLines, "x:2147483647: boom",
         "2147483645: \n2147483646: \n2147483647:  <<<---: boom\n2147483648: \n2147483649: \n"},
        // Bare "\n" line ends: the whole text is line 1.
        {"a = 1\nb = 2\nc = 3", "x:2: boom",
         "1: a = 1\nb = 2\nc = 3\n2:  <<<---: boom\n3: \n4: \n"},
        {"", "x:0: boom", "1: \n2: \n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        // A new capture for each case, so one case's listing cannot run into the next.
        LogCapture log;
        UnitController::ReportLuaError("Units.lua", c.text, c.message);
        // The header line with the file's name and the message comes in each case, also when no
        // line number can be read and the listing is empty.
        EXPECT_EQ(std::string("[Units.lua] ") + c.message + "\n" + c.listing, log.Take());
    }
}

TEST_F(LuaStateTest, RunLuaFilesRunsAStoredScriptAndKeepsItsText)
{
    // An array and not a pointer, so that sizeof gives the length with the terminating zero, which
    // the kept text is compared with below.
    static const char script[] = "first = 1\r\nsecond = first + 1\r\n";
    m_Storage.Add("Units.lua", script);
    std::vector<char> text;
    // The third argument is optional and receives the file's text; the tests of failing scripts
    // leave it out.
    EXPECT_TRUE(UnitController::RunLuaFiles(m_pState, "Units.lua", &text));
    EXPECT_EQ("2", GlobalText(m_pState, "second"));
    // The terminating zero included.
    EXPECT_EQ(std::string(script, sizeof(script)), std::string(text.begin(), text.end()));
    EXPECT_EQ("", m_Log.Take());
}

TEST_F(LuaStateTest, RunLuaFilesReportsAMissingFileAndTheErrorsOfAScript)
{
    const struct
    {
        const char* file;
        const char* text;
        const char* log;
    } cases[] = {
        {"Missing.lua", nullptr,
         "Error at UnitController::RunLuaFiles failed to open file "
         "'Missing.lua'\n"},
        {"Syntax.lua", "a = 1\r\nb = = 2\r\nc = 3\r\n",
         "[Syntax.lua] [string \"a = 1...\"]:2: unexpected symbol near '='\n"
         "1: a = 1\n2: b = = 2 <<<---: unexpected symbol near '='\n3: c = 3\n4: \n"},
        {"First.lua", "local x = nil + 1\r\ny = 2\r\nz = 3\r\nw = 4",
         "[First.lua] [string \"local x = nil + 1...\"]:1: attempt to perform arithmetic on a "
         "nil value\n"
         "1: local x = nil + 1 <<<---: attempt to perform arithmetic on a nil value\n"
         "2: y = 2\n3: z = 3\n"},
        {"Last.lua", "y = 2\r\nz = 3\r\nerror('last')",
         "[Last.lua] [string \"y = 2...\"]:3: last\n1: y = 2\n2: z = 3\n"
         "3: error('last') <<<---: last\n4: \n5: \n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        if (c.text)
            m_Storage.Add(c.file, c.text);
        EXPECT_FALSE(UnitController::RunLuaFiles(m_pState, c.file));
        EXPECT_EQ(c.log, m_Log.Take());
        // Whether opening, compiling or running fails, the error message must not stay on the
        // stack.
        EXPECT_EQ(0, lua_gettop(m_pState));
    }
}

TEST_F(LuaStateTest, ToLogWritesItsArgumentAsItStands)
{
    // The percent signs must come out unchanged, so the text may not be used as a format string. A
    // number is logged as text, while a table or no argument at all gives an empty line.
    const struct
    {
        const char* call;
        const char* log;
    } cases[] = {
        {"_ToLog('%s%n')", "%s%n\n"},
        {"_ToLog(42)", "42\n"},
        {"_ToLog()", "\n"},
        {"_ToLog({})", "\n"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.call);
        EXPECT_EQ("", RunChunk(m_pState, c.call));
        EXPECT_EQ(c.log, m_Log.Take());
    }
    // The '#' form of select counts the values a call returned. Both natives return none, so the
    // sum is 0.
    EXPECT_EQ("",
              RunChunk(m_pState, "count = select('#', _ToLog('x')) + select('#', _DebugBreak())"));
    EXPECT_EQ("0", GlobalText(m_pState, "count"));
    EXPECT_EQ("x\n", m_Log.Take());
}

TEST_F(LuaStateTest, DofileFromStorageReturnsToTheScriptWhateverTheFileDoes)
{
    m_Storage.Add("Util.lua", "util = 'loaded'");
    m_Storage.Add("Broken.lua", "error('inside')");
    // Each "after" global is set only if the call before it came back, so the four of them show
    // that a missing file, a raising file, a good one and a nil name all return to the script.
    EXPECT_EQ("", RunChunk(m_pState, "dofileFromStorage('Missing.lua') after1 = true\n"
                                     "dofileFromStorage('Broken.lua') after2 = true\n"
                                     "dofileFromStorage('Util.lua') after3 = util\n"
                                     "dofileFromStorage(nil) after4 = true"));
    EXPECT_EQ("true", GlobalText(m_pState, "after1"));
    EXPECT_EQ("true", GlobalText(m_pState, "after2"));
    EXPECT_EQ("loaded", GlobalText(m_pState, "after3"));
    EXPECT_EQ("true", GlobalText(m_pState, "after4"));
    // Three of the four calls log, in the order they were made; the good file adds nothing. The
    // nil name is treated as an empty file name and fails like a missing file.
    EXPECT_EQ("Error at UnitController::RunLuaFiles failed to open file 'Missing.lua'\n"
              "[Broken.lua] [string \"error('inside')\"]:1: inside\n"
              "1: error('inside') <<<---: inside\n2: \n3: \n"
              "Error at UnitController::RunLuaFiles failed to open file ''\n",
              m_Log.Take());
}

TEST_F(LuaStateTest, TheStackCheckLogsAMismatchInEitherWordingAndRepairsNothing)
{
    // Puts the real depth at 1, which the first two checks expect and the next two do not.
    lua_pushnil(m_pState);
    LuaStack::CheckNamed(m_pState, "lua_Proxy::GetTime", 1);
    LuaStack::CheckWorded(m_pState, "ERROR: Function Unit:Stop stack size error. \n", 1);
    EXPECT_EQ("", m_Log.Take());
    // The first wording gives the correct depth and the current one, here 0 and 1; the second
    // gives the depth before and after, here 3 and 1.
    LuaStack::CheckNamed(m_pState, "lua_Proxy::GetTime", 0);
    LuaStack::CheckWorded(m_pState, "ERROR: Function Unit:Stop stack size error. \n", 3);
    EXPECT_EQ("Error: Stack size error at function \"lua_Proxy::GetTime\".\n"
              "       Correct stack size: 0, current size: 1.\n"
              "ERROR: Function Unit:Stop stack size error. \n"
              "       Stack size before 3 after 1\n",
              m_Log.Take());
    // The check only reports: the extra value is still there, and cleaning up is left to the
    // caller.
    EXPECT_EQ(1, lua_gettop(m_pState));
}

// The coroutine call of a global function with one argument, as the tuning callbacks make it.
LuaCoroutine::Result CallGlobal(lua_State* state, const char* name, bool resumeAfterFailedCreate)
{
    // A global that does not exist is pushed as nil, so Call always finds the function at -2 and
    // the argument at -1; the tests of missing functions rely on this.
    LuaCoroutine::PushField(state, LUA_GLOBALSINDEX, name);
    lua_pushstring(state, "argument");
    const LuaCoroutine::Result result =
        LuaCoroutine::Call(state, -2, -1, "Test_Coroutine", resumeAfterFailedCreate);
    // Call leaves the function and its argument where they are, whatever the outcome, so the
    // caller has to pop both.
    lua_pop(state, 2);
    return result;
}

TEST_F(LuaStateTest, TheCoroutineCallRunsTheFunctionWithItsArgumentInANewStoredCoroutine)
{
    // The three results are there to be dropped: the stack must be empty afterwards all the same.
    EXPECT_EQ("", RunChunk(m_pState, "function Run(self) got = self return 1, 2, 3 end"));
    const LuaCoroutine::Result result = CallGlobal(m_pState, "Run", false);
    EXPECT_EQ(LuaCoroutine::Outcome::Finished, result.outcome);
    EXPECT_EQ("argument", GlobalText(m_pState, "got"));
    // The finished coroutine stays in the global it was stored under, so its status can still be
    // asked for.
    EXPECT_EQ("dead", RunChunk(m_pState, "error(coroutine.status(Test_Coroutine), 0)"));
    EXPECT_EQ(0, lua_gettop(m_pState));
    EXPECT_EQ("", m_Log.Take());
}

TEST_F(LuaStateTest, TheCoroutineCallHandsBackARaisedErrorUnlogged)
{
    EXPECT_EQ("", RunChunk(m_pState, "function Fail() error('no way', 0) end"));
    const LuaCoroutine::Result result = CallGlobal(m_pState, "Fail", false);
    EXPECT_EQ(LuaCoroutine::Outcome::Raised, result.outcome);
    // The message comes back in the result and the log stays empty, which lets each caller add its
    // own wording, such as the proxy's "Proxy:Render() failed : ".
    EXPECT_EQ("no way", result.message);
    EXPECT_EQ(0, lua_gettop(m_pState));
    EXPECT_EQ("", m_Log.Take());
}

TEST_F(LuaStateTest, AYieldingFunctionIsAbandonedAndANewCoroutineStartsOverEachCall)
{
    // The two counters tell starting from ending. A yield counts as Finished, but the rest of the
    // function never runs: two calls give 2 starts and 0 ends.
    EXPECT_EQ("", RunChunk(m_pState, "starts, ends = 0, 0\n"
                                     "function Wait() starts = starts + 1 coroutine.yield() "
                                     "ends = ends + 1 end"));
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(LuaCoroutine::Outcome::Finished, CallGlobal(m_pState, "Wait", false).outcome);
    EXPECT_EQ("2", GlobalText(m_pState, "starts"));
    EXPECT_EQ("0", GlobalText(m_pState, "ends"));
    // The last coroutine still waits at its yield in the global; the next call does not resume it
    // but stores a new one in its place.
    EXPECT_EQ("suspended", RunChunk(m_pState, "error(coroutine.status(Test_Coroutine), 0)"));
}

TEST_F(LuaStateTest, AMissingFunctionFailsTheCreateOnceOrAlsoTheResumeOfTheStoredMessage)
{
    // Making a coroutine from nil fails. With false as the last argument the call stops there and
    // logs once, and the global is left unset.
    EXPECT_EQ(LuaCoroutine::Outcome::CreateFailed, CallGlobal(m_pState, "Missing", false).outcome);
    const std::string once = m_Log.Take();
    EXPECT_EQ(0u, once.find("LUA: ")) << once;
    // The first line break is also the last character, so there is exactly one line.
    EXPECT_EQ(once.size() - 1, once.find('\n')) << once;
    EXPECT_EQ("nil", GlobalText(m_pState, "Test_Coroutine"));

    // With true the call goes on after the failure: the error message is stored as if it were the
    // coroutine, and resuming that string fails and logs a second line.
    EXPECT_EQ(LuaCoroutine::Outcome::CreateFailed, CallGlobal(m_pState, "Missing", true).outcome);
    const std::string twice = m_Log.Take();
    EXPECT_EQ(0u, twice.find("LUA: ")) << twice;
    EXPECT_NE(std::string::npos, twice.find("\nLUA: ")) << twice;
    // The failed create's message took the coroutine's place.
    EXPECT_EQ("string", RunChunk(m_pState, "error(type(Test_Coroutine), 0)"));
    EXPECT_EQ(0, lua_gettop(m_pState));
}

TEST_F(LuaStateTest, AScriptThatReplacedTheCoroutineLibraryFailsTheCallWithALoggedMessage)
{
    // The call depends on the script's own global coroutine table, so clearing it makes the call
    // fail cleanly, before Run is entered.
    EXPECT_EQ("", RunChunk(m_pState, "function Run() ran = true end coroutine = nil"));
    EXPECT_EQ(LuaCoroutine::Outcome::CreateFailed, CallGlobal(m_pState, "Run", false).outcome);
    EXPECT_EQ(0u, m_Log.Take().find("LUA: "));
    EXPECT_EQ("nil", GlobalText(m_pState, "ran"));
    EXPECT_EQ(0, lua_gettop(m_pState));
}
TEST_F(LuaStateTest, ALuaErrorRaisedPastAGuardIsCaughtByTheProtectedCallEveryTime)
{
    // Reset because the counter is static and would otherwise carry over from any earlier use.
    Guard::s_Destroyed = 0;
    size_t heap = 0;
    for (int i = 1; i <= 1000; ++i)
    {
        lua_pushcfunction(m_pState, &RaiseHoldingAGuard);
        // The protected call has to catch the error each time and leave just the message, which is
        // popped so that a thousand rounds do not fill the stack.
        ASSERT_NE(0, lua_pcall(m_pState, 0, 0, 0));
        ASSERT_STREQ("raised past a guard", lua_tostring(m_pState, -1));
        lua_pop(m_pState, 1);
        ASSERT_EQ(0, lua_gettop(m_pState));
        if (i == 100)
            heap = LuaHeapAfterCollection(m_pState);
    }
    // Compares the heap after round 100 with that after round 1000: the 900 errors in between must
    // not leave memory behind in the state.
    EXPECT_TRUE(LuaHeapKept(heap, LuaHeapAfterCollection(m_pState))) << heap;
    EXPECT_EQ("", RunChunk(m_pState, "after = 1 + 1"));
    EXPECT_EQ("2", GlobalText(m_pState, "after"));
    // A finding about the platform, not a requirement.
    printf("The guard's destructor ran on %d of 1000 Lua errors raised past it.\n",
           Guard::s_Destroyed);
    // Puts the count into the test report. Lua may leave a C function without running its C++
    // destructors, depending on how it is built, so no particular number is expected.
    RecordProperty("GuardDestructorsRun", Guard::s_Destroyed);
}
} // namespace
