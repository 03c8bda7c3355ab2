// The small script binding over a test class: class tables and metatables, methods and the
// objects' own fields, construction, text, release, objects deleted by native code, and C++
// exceptions stopped at the dispatcher.
#include "ScriptTestSupport.h"

#include "Scripting/ScriptBinding.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
// Drives the Counter class through its script binding, from Lua chunks and from native code. For
// each test the fixture opens a new state, registers Counter in it and runs chunks that leave
// their results in globals, which are read back as text. The destructor count and the log outlive
// a test, so SetUp zeroes the count and remembers how long the log is already. A test that checks
// what closing does closes the state itself and sets the pointer to null, so that TearDown does
// not close it twice.
class Counter : public ScriptBound
{
public:
    static const char* const kScriptClassName;
    static const ScriptMethod<Counter> kScriptMethods[];
    static Counter* CreateForScript(lua_State*) { return new Counter; }

    ~Counter() { ++s_Destroyed; }

    // Counter:Add(n) -> the new count.
    int Add(lua_State* state)
    {
        // The argument is read from the top and popped, so the new count is all that Add leaves.
        // The cast drops any fraction.
        m_Count += static_cast<int>(lua_tonumber(state, -1));
        lua_pop(state, 1);
        lua_pushnumber(state, m_Count);
        return 1;
    }
    int Fail(lua_State*) { throw std::runtime_error("no count today"); }
    int Depth(lua_State* state)
    {
        // The depth is taken before the push, so the result does not count itself.
        lua_pushnumber(state, lua_gettop(state));
        return 1;
    }

    int m_Count = 0;
    static inline int s_Destroyed = 0;
};

const char* const Counter::kScriptClassName = "Counter";
// Two names lead to one function: Add(2) and then Increase(3) work on the same count. A null pair
// closes the table.
const ScriptMethod<Counter> Counter::kScriptMethods[] = {
    {"Add", &Counter::Add},     {"Increase", &Counter::Add}, {"Fail", &Counter::Fail},
    {"Depth", &Counter::Depth}, {nullptr, nullptr},
};

class ScriptBindingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pState = luaL_newstate();
        luaL_openlibs(m_pState);
        ScriptClass<Counter>::Register(m_pState);
        m_LogMark = g_Log.GetText().size();
        // Objects of an earlier test were counted when its state closed, so the count starts again
        // here.
        Counter::s_Destroyed = 0;
    }
    void TearDown() override
    {
        if (m_pState)
            lua_close(m_pState);
    }

    std::string Run(const char* chunk) { return RunChunk(m_pState, chunk); }
    std::string Global(const char* name) { return GlobalText(m_pState, name); }
    std::string NewLog() const { return g_Log.GetText().substr(m_LogMark); }

    lua_State* m_pState = nullptr;
    size_t m_LogMark = 0;
};

TEST_F(ScriptBindingTest, RegistrationLeavesTheStackAndHidesTheMetatableBehindTheClassTable)
{
    EXPECT_EQ(0, lua_gettop(m_pState));
    // The comparison is by identity: a script asking for the metatable gets the very table the
    // global Counter holds.
    EXPECT_EQ("", Run("c = Counter() same = getmetatable(c) == Counter"));
    EXPECT_EQ("true", Global("same"));
}

TEST_F(ScriptBindingTest, MethodsTakeTheirArgumentsWithoutTheObject)
{
    EXPECT_EQ("", Run("c = Counter() c:Add(2) total = c:Increase(3) depth = c:Depth()"));
    EXPECT_EQ("5", Global("total"));
    // The dispatcher removed the object: the method saw an empty stack.
    EXPECT_EQ("0", Global("depth"));
}

TEST_F(ScriptBindingTest, ClassTableEntriesExtendEveryObjectAndWinOverOwnFields)
{
    // Name is put into the class table and reaches both objects; a.Name is set as well, yet r3
    // still comes from the class.
    EXPECT_EQ("", Run("function Counter:Name() return 'class' end\n"
                      "a = Counter() b = Counter()\n"
                      "a.Own = function() return 'own' end\n"
                      "a.Name = function() return 'field' end\n"
                      "r1 = b:Name() r2 = a:Own() r3 = a:Name() r4 = tostring(b.Own)"));
    EXPECT_EQ("class", Global("r1"));
    EXPECT_EQ("own", Global("r2"));
    EXPECT_EQ("class", Global("r3"));
    // Two objects never share their fields.
    EXPECT_EQ("nil", Global("r4"));
}

TEST_F(ScriptBindingTest, ReplacingTheGlobalLeavesTheMethodsObjectsSee)
{
    // The global now names an empty table, but c still finds Add.
    EXPECT_EQ("", Run("c = Counter() Counter = {} total = c:Add(4)"));
    EXPECT_EQ("4", Global("total"));
}

TEST_F(ScriptBindingTest, CallingTheClassAndItsNewGiveIndependentObjects)
{
    // Add(0) reads a count without changing it. rawequal compares identity and runs no metamethod.
    EXPECT_EQ("",
              Run("a = Counter() b = Counter:new() a:Add(1) b:Add(7) x = a:Add(0) y = b:Add(0)\n"
                  "distinct = rawequal(a, b) == false"));
    EXPECT_EQ("1", Global("x"));
    EXPECT_EQ("7", Global("y"));
    EXPECT_EQ("true", Global("distinct"));
}

TEST_F(ScriptBindingTest, TextIsTheClassNameAndTheAddressInSixteenUpperCaseDigits)
{
    EXPECT_EQ("", Run("text = tostring(Counter())"));
    const std::string text = Global("text");
    // "Counter (" has 9 characters; 16 digits and the closing bracket make 17 more. It is an
    // ASSERT because substr(9, 16) throws on a text shorter than 9.
    ASSERT_EQ(std::string("Counter (").size() + 17, text.size()) << text;
    EXPECT_EQ(0u, text.find("Counter ("));
    EXPECT_EQ(std::string::npos, text.substr(9, 16).find_first_not_of("0123456789ABCDEF")) << text;
    EXPECT_EQ(')', text.back());
}

TEST_F(ScriptBindingTest, ADotCallRaisesTheArgumentErrorNamingTheClass)
{
    // With a dot, 1 arrives where the object should be.
    const std::string message = Run("c = Counter() c.Add(1)");
    EXPECT_NE(std::string::npos, message.find("Counter expected")) << message;
    // The state goes on.
    EXPECT_EQ("", Run("total = c:Add(2)"));
    EXPECT_EQ("2", Global("total"));
}

TEST_F(ScriptBindingTest, CollectionDestroysTheObjectExactlyOnce)
{
    EXPECT_EQ("", Run("c = Counter() c = nil"));
    lua_gc(m_pState, LUA_GCCOLLECT, 0);
    // The second collection would show a finalizer that ran again.
    lua_gc(m_pState, LUA_GCCOLLECT, 0);
    EXPECT_EQ(1, Counter::s_Destroyed);
    lua_close(m_pState);
    m_pState = nullptr;
    EXPECT_EQ(1, Counter::s_Destroyed);
}

TEST_F(ScriptBindingTest, AnObjectDeletedByNativeCodeIsRefusedAndNeverDestroyedAgain)
{
    EXPECT_EQ("", Run("c = Counter() d = c"));
    lua_getglobal(m_pState, "c");
    // The Lua value stays in c and d; only the native object goes, which is the one destruction
    // counted below.
    delete ScriptClass<Counter>::ToObject(m_pState, -1);
    lua_pop(m_pState, 1);
    // The refusal is no Lua error: the chunk runs to its end, r gets nil and the log gets the
    // message.
    EXPECT_EQ("", Run("r = d:Add(1)"));
    EXPECT_EQ("nil", Global("r"));
    EXPECT_NE(std::string::npos, NewLog().find("Error: Counter:Add called on a deleted object.\n"));
    lua_close(m_pState);
    m_pState = nullptr;
    EXPECT_EQ(1, Counter::s_Destroyed);
}

TEST_F(ScriptBindingTest, AnExceptionEndsTheCallWithNoValueAndTheNextCallWorks)
{
    const int depth = lua_gettop(m_pState);
    // One Counter serves all the rounds. A stack slot left behind by each caught exception would
    // add up to a thousand.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ("", Run("c = c or Counter() r = c:Fail()"));
    EXPECT_EQ(depth, lua_gettop(m_pState));
    EXPECT_EQ("nil", Global("r"));
    EXPECT_NE(std::string::npos,
              NewLog().find("Error: exception in Counter:Fail: no count today\n"));
    EXPECT_EQ("", Run("total = c:Add(3)"));
    EXPECT_EQ("3", Global("total"));
}

TEST_F(ScriptBindingTest, PushNewConstructsAsAScriptDoes)
{
    Counter* counter = ScriptClass<Counter>::PushNew(m_pState);
    ASSERT_NE(nullptr, counter);
    // Pops the object and stores it in a global, which keeps it from being collected while the
    // native pointer is in use.
    lua_setglobal(m_pState, "made");
    counter->m_Count = 9;
    EXPECT_EQ("", Run("total = made:Add(1)"));
    EXPECT_EQ("10", Global("total"));
}
} // namespace
