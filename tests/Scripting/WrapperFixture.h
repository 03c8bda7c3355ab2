// The fixture of the scene-object wrapper tests: the scene of the scripting test pack and a Lua
// state with the three wrapper classes, a "Vector" metatable and the scene's wrapper in the
// global "MainScene".
#pragma once

#include "ScriptTestSupport.h"
#include "TestPackFixture.h"

#include "Scripting/lua_Object.h"
#include "Scripting/lua_Scene.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <string>

class WrapperTest : public TestPackTest
{
protected:
    static constexpr const char* kStamp = "01:02:03:0045 - ";

    void SetUp() override
    {
        TestPackTest::SetUp();
        if (HasFatalFailure())
            return;
        CLog::SetStampClock(&FixedTime);

        state = luaL_newstate();
        luaL_openlibs(state);
        lua_Scene::Register(state);
        lua_Object::Register(state);
        lua_GeomObject::Register(state);
        ASSERT_EQ("", Run("Vector = {}"));
        mainScene = ScriptClass<lua_Scene>::PushNew(state);
        ASSERT_NE(nullptr, mainScene);
        mainScene->m_pScene = scene.get();
        lua_setglobal(state, "MainScene");
        m_LogMark = g_Log.GetText().size();
    }
    void TearDown() override
    {
        if (state)
            lua_close(state);
        TestPackTest::TearDown();
        CLog::SetStampClock(nullptr);
    }

    static LogTimeStamp FixedTime() { return LogTimeStamp{1, 2, 3, 45}; }

    // Runs a chunk; Lua's error message, or "" when it ran.
    std::string Run(const std::string& chunk) { return RunChunk(state, chunk.c_str()); }
    // A global as tostring() writes it.
    std::string Global(const char* name) { return GlobalText(state, name); }
    double Number(const char* name)
    {
        lua_getglobal(state, name);
        const double value = lua_tonumber(state, -1);
        lua_pop(state, 1);
        return value;
    }
    // What was logged since the test began, without the stamps.
    std::string NewLog() const
    {
        std::string text = g_Log.GetText().substr(m_LogMark);
        const std::string stamp = kStamp;
        for (size_t at = text.find(stamp); at != std::string::npos; at = text.find(stamp, at))
            text.erase(at, stamp.size());
        return text;
    }
    void ForgetLog() { m_LogMark = g_Log.GetText().size(); }
    // Runs a chunk that must run; what it logged.
    std::string LogOf(const std::string& chunk)
    {
        ForgetLog();
        EXPECT_EQ("", Run(chunk));
        return NewLog();
    }

    Object* Get(const std::string& name) const
    {
        return scene->GetObject(name, ObjectType::Object);
    }
    D3DXVECTOR3 WorldPosition(const std::string& name) const
    {
        const float* p = Get(name)->GetWorldPosition();
        return D3DXVECTOR3(p[0], p[1], p[2]);
    }
    // The wrapper in a global.
    template <class T> T* Wrapper(const char* global)
    {
        lua_getglobal(state, global);
        T* wrapper = ScriptClass<T>::ToObject(state, -1);
        lua_pop(state, 1);
        return wrapper;
    }

    lua_State* state = nullptr;
    lua_Scene* mainScene = nullptr;

private:
    size_t m_LogMark = 0;
};
