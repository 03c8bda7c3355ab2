// lua_Proxy: the scripts' handle on the engine (the global "Proxy"): the scene wrapper, the
// script clock, tuning values mirrored into globals, extra scenes by name and the native
// listeners of script messages; and the engine's calls into the scripts (Init, Render,
// CameraChanged). LuaCtrlValue: one tuning value mirrored into a Lua global.
#pragma once

#include "Scripting/ScriptBinding.h"
#include "Utils/Timer.h"

#include <climits>
#include <memory>
#include <string>
#include <vector>

class Scene;
class TuningControl;
class lua_Scene;

// A tuning parameter copied into a Lua global once, at registration, with an optional script
// callback that gets the value.
class LuaCtrlValue
{
public:
    // Copies the value into the global, then runs the callback in its own coroutine.
    void Update(lua_State* state);

    std::string m_GlobalName;
    // "LuaVariables." and the script's control name.
    std::string m_CtrlPath;
    // A global Lua function.
    std::string m_CallbackName;
    bool m_UseCallback = false;
    TuningControl* m_pTuning = nullptr;
};

class lua_Proxy : public ScriptBound
{
public:
    // Native code that hears every message a script sends with Proxy:SendMessage, synchronously
    // inside the script's call; it must not call back into the same Lua state. Listeners belong
    // to their owners, who must outlive the proxy's use of them.
    class MessageListener
    {
    public:
        virtual void OnMessage(std::string& message) = 0;

    protected:
        ~MessageListener() = default;
    };

    struct NamedScene
    {
        Scene* scene = nullptr;
        // Made on the first GetSceneByName; it belongs to its userdata.
        lua_Scene* wrapper = nullptr;
        std::string name;
    };

    static const char* const kScriptClassName;
    static const ScriptMethod<lua_Proxy> kScriptMethods[];
    static lua_Proxy* CreateForScript(lua_State* state) { return new lua_Proxy(state); }
    static void Register(lua_State* state) { ScriptClass<lua_Proxy>::Register(state); }

    explicit lua_Proxy(lua_State* state);
    ~lua_Proxy();

    // Proxy:Init() once at start-up; false when it is missing or fails.
    bool OnInit(lua_State* state);
    // Once a frame: the wrappers' debug drawing, then Proxy:Render().
    void OnRender(lua_State* state);
    // Proxy:CameraChanged(), when the scripts define it.
    void OnCameraChanged(lua_State* state);
    // Deletes the scene wrapper and the object wrappers made through it.
    void DeleteScene();

    // Script methods: the object is already off the stack, the arguments are read last first.
    int GetScene(lua_State* state);
    int RegisterInCtrl(lua_State* state);
    int GetTime(lua_State* state);
    int GetElapsedTime(lua_State* state);
    int GetCtrlValue(lua_State* state);
    int ValueChanged(lua_State* state);
    int GetSceneByName(lua_State* state);
    int SendMessage(lua_State* state);

    Scene* m_pScene = nullptr;
    // The global that holds the scene wrapper.
    std::string m_SceneName = "MainScene";
    bool m_SceneWrapped = false;
    std::vector<std::unique_ptr<LuaCtrlValue>> m_CtrlValues;
    // Null: not set.
    TuningControl* m_pTuning = nullptr;
    lua_Scene* m_pSceneWrapper = nullptr;
    lua_State* m_pLuaState;
    CLocalTimer m_Timer;
    // INT_MAX: never rendered.
    int m_LastStackDepth = INT_MAX;
    // The names ValueChanged answers true for; emptied after every render.
    std::vector<std::string> m_ChangedValues;
    std::vector<NamedScene> m_NamedScenes;
    std::vector<MessageListener*> m_Listeners;

private:
    // The scene wrapper's userdata, held by a registry reference so that the wrapper outlives
    // the proxy in an ordinary collection; when the state closes, the wrapper may be finalized
    // first, and its cleared pointer tells.
    ScriptUserdata* m_pSceneUserdata = nullptr;
    int m_SceneReference = LUA_NOREF;
};
