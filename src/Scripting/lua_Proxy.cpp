// lua_Proxy: its script methods, the engine's calls into the scripts and the deletion of the
// scene wrapper; LuaCtrlValue's copy of a tuning value into the scripts.
#include "Scripting/lua_Proxy.h"

#include "Scene/LuaStack.h"
#include "Scripting/LuaCoroutine.h"
#include "Scripting/lua_Object.h"
#include "Scripting/lua_Scene.h"
#include "Utils/Log.h"
#include "Utils/TuningControl.h"

#include <algorithm>

using namespace LuaStack;

// Connects the engine and the scripts in both directions. The engine calls functions of the
// script's global Proxy table for start, rendering and camera changes, each run as a coroutine
// with raised errors logged. Scripts call back through the method table for scenes, time, tuning
// values and messages. The scene wrapper is made on first request and kept alive by a registry
// reference until DeleteScene, which the destructor runs and which still needs a usable Lua state.
// Names of changed tuning values last until the end of a render call.
const char* const lua_Proxy::kScriptClassName = "lua_Proxy";

const ScriptMethod<lua_Proxy> lua_Proxy::kScriptMethods[] = {
    {"GetScene", &lua_Proxy::GetScene},
    {"RegisterInCtrl", &lua_Proxy::RegisterInCtrl},
    {"GetTime", &lua_Proxy::GetTime},
    {"GetElapsedTime", &lua_Proxy::GetElapsedTime},
    {"GetCtrlValue", &lua_Proxy::GetCtrlValue},
    {"ValueChanged", &lua_Proxy::ValueChanged},
    {"GetSceneByName", &lua_Proxy::GetSceneByName},
    {"SendMessage", &lua_Proxy::SendMessage},
    {nullptr, nullptr},
};

namespace
{
// Pushes the global "Proxy" and its function `name`, read as a script reads them.
void PushProxyFunction(lua_State* state, const char* name)
{
    // Leaves two values, the Proxy table at -2 and the function at -1. The callers pass these
    // positions to LuaCoroutine::Call and then pop both.
    LuaCoroutine::PushField(state, LUA_GLOBALSINDEX, "Proxy");
    LuaCoroutine::PushField(state, -1, name);
}

// Reads a string argument off the top; a bad one is logged in the method's own wording.
bool PopStringArgument(lua_State* state, const char* badArgument, std::string& value)
{
    // On failure the bad value stays on the stack and the output string is unchanged. The message
    // goes through "%s", so a percent sign in it would not be read as a format.
    if (!TopIsString(state))
    {
        g_Log.Print("%s", badArgument);
        return false;
    }
    value = PopString(state);
    return true;
}

// The answer of a method whose argument was bad.
int AnswerNil(lua_State* state)
{
    // Returns the result count 1, so a method can end with it directly and the script sees nil
    // instead of no value.
    lua_pushnil(state);
    return 1;
}

// The tuning methods need the tree; without it they log and make or answer nothing.
bool TuningIsSet(const TuningControl* tuning, const char* method)
{
    // Logs the bare method name it is given; the caller decides what to answer when this is false.
    if (tuning)
        return true;
    g_Log.Print("Error at function lua_Proxy::%s TunningControl is not set.\n", method);
    return false;
}
} // namespace

// Copies the present tuning value into a global and, if asked, hands the same value to a script
// function. Without a tuning tree the value is 0.
void LuaCtrlValue::Update(lua_State* state)
{
    const int depth = lua_gettop(state);
    const float value = m_pTuning ? m_pTuning->GetValueRef(m_CtrlPath) : 0.0f;
    // lua_setglobal pops the number, so the stack is back at its starting depth before the
    // callback part begins.
    lua_pushnumber(state, value);
    lua_setglobal(state, m_GlobalName.c_str());
    if (m_UseCallback)
    {
        // Each callback gets a coroutine name of its own, for example "OnSpeed_coroutine" for
        // "OnSpeed", apart from the "Proxy_Coroutine" used by the engine's calls.
        const std::string coroutine = m_CallbackName + "_coroutine";
        LuaCoroutine::PushField(state, LUA_GLOBALSINDEX, m_CallbackName.c_str());
        lua_pushnumber(state, value);
        const LuaCoroutine::Result result = LuaCoroutine::Call(state, -2, -1, coroutine.c_str());
        // Removes the function and its argument, which were at -2 and -1 for the call; this
        // happens whether or not the callback raised an error.
        lua_pop(state, 2);
        if (result.outcome == LuaCoroutine::Outcome::Raised)
        {
            g_Log.Print("Error while updating ctrl values (coroutine %s).\n", coroutine.c_str());
            g_Log.Print("LUA: %s\n", result.message.c_str());
        }
    }
    CheckNamed(state, "LuaCtrlValue::Update", depth);
}

lua_Proxy::lua_Proxy(lua_State* state) : m_pLuaState(state)
{
    m_Timer.SetTime(0);
}

lua_Proxy::~lua_Proxy()
{
    // The scene goes first, while m_pLuaState is still there to be used for deleting the wrappers
    // and releasing the reference.
    DeleteScene();
    m_CtrlValues.clear();
    g_Log.Print("Lua proxy deleted.\n");
}

bool lua_Proxy::OnInit(lua_State* state)
{
    PushProxyFunction(state, "Init");
    const LuaCoroutine::Result result = LuaCoroutine::Call(state, -1, -2, "Proxy_Coroutine");
    lua_pop(state, 2);
    if (result.outcome == LuaCoroutine::Outcome::Raised)
        g_Log.Print("LUA: %s\n", result.message.c_str());
    // True only if Init ran to its end. An Init that stopped in any other way counts as a failure,
    // though only a raised error is logged.
    return result.outcome == LuaCoroutine::Outcome::Finished;
}

void lua_Proxy::OnRender(lua_State* state)
{
    // Debug drawing comes before the script's Render, so it shows the objects as they were before
    // this call's script changes.
    if (m_pSceneWrapper)
        for (size_t i = 0; i < m_pSceneWrapper->m_Wrappers.size(); ++i)
            m_pSceneWrapper->m_Wrappers[i]->DrawDebugInfo();

    const int depth = lua_gettop(state);
    // INT_MAX marks that there is no earlier depth to compare. Afterwards each call compares its
    // entry depth with the previous one, so a value left behind in between shows up: 3 after 2
    // prints the message.
    if (m_LastStackDepth != INT_MAX && m_LastStackDepth != depth)
        g_Log.Print("ERROR stack size is changing.");
    m_LastStackDepth = depth;

    // A missing Render fails twice: the create, then the resume of the stored message.
    PushProxyFunction(state, "Render");
    const LuaCoroutine::Result result = LuaCoroutine::Call(state, -1, -2, "Proxy_Coroutine", true);
    lua_pop(state, 2);
    if (result.outcome == LuaCoroutine::Outcome::Raised)
        g_Log.Print("Proxy:Render() failed : %s\n", result.message.c_str());
    // Cleared only after Render, so ValueChanged can still answer true during it. This happens
    // after a failed Render too, so a change is not reported again in the next one.
    m_ChangedValues.clear();
}

void lua_Proxy::OnCameraChanged(lua_State* state)
{
    const int depth = lua_gettop(state);
    PushProxyFunction(state, "CameraChanged");
    // The scripts need not define it.
    if (lua_isnil(state, -1))
    {
        // Drops the nil and the Proxy table together, the same two values the normal path pops
        // after the call.
        lua_settop(state, depth);
        return;
    }
    const LuaCoroutine::Result result = LuaCoroutine::Call(state, -1, -2, "Proxy_Coroutine", true);
    lua_pop(state, 2);
    if (result.outcome == LuaCoroutine::Outcome::Raised)
        g_Log.Print("LUA: %s\n", result.message.c_str());
    CheckNamed(state, "lua_Proxy::OnCameraChanged", depth);
}

// Destroys the scene wrapper with its object wrappers and releases the registry reference. A
// second call returns at once, because the wrapper pointer is null by then.
void lua_Proxy::DeleteScene()
{
    if (!m_pSceneWrapper)
        return;
    lua_State* state = m_pLuaState;
    const int depth = lua_gettop(state);
    // While the state closes every userdata is finalized, the newest first: the scene wrapper,
    // made after the proxy, and its object wrappers are then already gone with their userdata.
    if (m_pSceneUserdata && m_pSceneUserdata->object == m_pSceneWrapper)
    {
        // The kind number picks the wrappers that are deleted through lua_Scene::DeleteLuaObject.
        for (lua_Object* wrapper : m_pSceneWrapper->m_Wrappers)
            if (wrapper->m_Kind == lua_Object::kObjectKind ||
                wrapper->m_Kind == lua_Object::kGeomObjectKind)
                lua_Scene::DeleteLuaObject(state, wrapper);
        // Emptied before the delete, so the scene wrapper's destructor finds no pointers to
        // wrappers that are already gone.
        m_pSceneWrapper->m_Wrappers.clear();
        // Its destructor clears its own userdata, whatever "MainScene" holds now.
        delete m_pSceneWrapper;
    }
    // Releases the hold taken in GetScene; LUA_NOREF then marks that nothing is held, and
    // luaL_unref ignores that value.
    luaL_unref(state, LUA_REGISTRYINDEX, m_SceneReference);
    m_SceneReference = LUA_NOREF;
    m_pSceneUserdata = nullptr;
    m_pSceneWrapper = nullptr;
    CheckNamed(state, "lua_Proxy::DeleteScene", depth);
}

// Wraps the scene on the first call only. If no wrapper could be made, the flag stays false and
// the next call tries again.
int lua_Proxy::GetScene(lua_State* state)
{
    if (!m_SceneWrapped)
    {
        const int depth = lua_gettop(state);
        if (lua_Scene* wrapper = ScriptClass<lua_Scene>::PushNew(state))
        {
            wrapper->m_pScene = m_pScene;
            m_pSceneWrapper = wrapper;
            m_pSceneUserdata = wrapper->GetScriptUserdata();
            // A second copy is needed because luaL_ref and lua_setglobal each pop one. The
            // registry reference keeps the userdata from being collected even if a script
            // overwrites the global.
            lua_pushvalue(state, -1);
            m_SceneReference = luaL_ref(state, LUA_REGISTRYINDEX);
            lua_setglobal(state, m_SceneName.c_str());
            m_SceneWrapped = true;
        }
        lua_settop(state, depth);
    }
    // The answer is read from the global each time, so a script that has assigned something else
    // to that name gets its own value back.
    lua_getglobal(state, m_SceneName.c_str());
    return 1;
}

int lua_Proxy::RegisterInCtrl(lua_State* state)
{
    // Four arguments are consumed and nothing is answered. They are read from the last to the
    // first, and nothing is registered unless all four are good and the tuning tree is set.
    const int expected = lua_gettop(state) - 4;
    std::string callbackName, controlName, globalName;
    if (!PopStringArgument(state,
                           "Error: Bad parameter(4) at function lua_Proxy::RegisterInCtrl "
                           "expected string\n",
                           callbackName))
        return 0;
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Error: Bad parameter(3) at function lua_Proxy::RegisterInCtrl expected "
                    "boolean\n");
        return 0;
    }
    const bool useCallback = PopBoolean(state);
    if (!PopStringArgument(state,
                           "Error: Bad parameter(2) at function lua_Proxy::RegisterInCtrl "
                           "expected string\n",
                           controlName) ||
        !PopStringArgument(state,
                           "Error: Bad parameter(1) at function lua_Proxy::RegisterInCtrl "
                           "expected string\n",
                           globalName))
        return 0;
    if (!TuningIsSet(m_pTuning, "RegisterInCtrl"))
        return 0;

    auto value = std::make_unique<LuaCtrlValue>();
    value->m_GlobalName = globalName;
    // The script's control name is placed under a common branch, so "Speed" becomes
    // "LuaVariables.Speed".
    value->m_CtrlPath = "LuaVariables." + controlName;
    value->m_CallbackName = callbackName;
    value->m_UseCallback = useCallback;
    value->m_pTuning = m_pTuning;
    m_CtrlValues.push_back(std::move(value));
    // Goes through the list because the local pointer was emptied by the move. Updating at once
    // means the global exists when this method returns, and the callback, if enabled, has already
    // been called with the first value.
    m_CtrlValues.back()->Update(state);
    CheckNamed(state, "lua_Proxy::RegisterInCtrl", expected);
    return 0;
}

int lua_Proxy::GetTime(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    // Passes through float, so large whole values lose their last digits; above 16777216 not every
    // integer can be held.
    lua_pushnumber(state, static_cast<float>(m_Timer.GetTime()));
    CheckNamed(state, "lua_Proxy::GetTime", expected);
    return 1;
}

int lua_Proxy::GetElapsedTime(lua_State* state)
{
    const int expected = lua_gettop(state) + 1;
    lua_pushnumber(state, m_Timer.GetElapsedTime());
    CheckNamed(state, "lua_Proxy::GetElapsedTime", expected);
    return 1;
}

// Takes the full path as given, without the "LuaVariables." prefix that RegisterInCtrl adds; a
// script asking for such a value must write the prefix itself. A bad argument or a missing tree
// answers nil, which differs from a value of 0.
int lua_Proxy::GetCtrlValue(lua_State* state)
{
    const int expected = lua_gettop(state);
    std::string path;
    if (!PopStringArgument(state,
                           "Error: Bad parameter(1) at function lua_Proxy::GetLuaString expected "
                           "string.\n",
                           path))
        return AnswerNil(state);
    if (TuningIsSet(m_pTuning, "GetCtrlValue"))
        lua_pushnumber(state, m_pTuning->GetValueRef(path));
    else
        lua_pushnil(state);
    CheckNamed(state, "lua_Proxy::GetCtrlValue", expected);
    return 1;
}

// Has three answers: true or false for an exact match in the list of changed names, and nil for a
// bad argument or a missing tuning tree. OnRender empties the list, so the question is useful up
// to the end of Render.
int lua_Proxy::ValueChanged(lua_State* state)
{
    const int expected = lua_gettop(state);
    std::string name;
    if (!PopStringArgument(state,
                           "Error: Bad parameter(1) at function lua_Proxy::ValueChanged expected "
                           "string.\n",
                           name))
        return AnswerNil(state);
    if (TuningIsSet(m_pTuning, "ValueChanged"))
        lua_pushboolean(state, std::find(m_ChangedValues.begin(), m_ChangedValues.end(), name) !=
                                   m_ChangedValues.end());
    else
        lua_pushnil(state);
    CheckNamed(state, "lua_Proxy::ValueChanged", expected);
    return 1;
}

int lua_Proxy::GetSceneByName(lua_State* state)
{
    // One argument goes and one answer comes, so the depth at the end equals that on entry.
    const int expected = lua_gettop(state);
    std::string name;
    if (!PopStringArgument(state,
                           "Error: Bad parameter(1) at function lua_Proxy::GetSceneByName "
                           "expected string.\n",
                           name))
        return AnswerNil(state);
    // The first entry with the name is used, so a later duplicate is never reached.
    auto entry = std::find_if(m_NamedScenes.begin(), m_NamedScenes.end(),
                              [&](const NamedScene& scene) { return scene.name == name; });
    if (entry == m_NamedScenes.end())
    {
        lua_pushnil(state);
    }
    else if (entry->wrapper)
    {
        // Already wrapped, so the wrapper is fetched from the global that the first request
        // filled.
        lua_getglobal(state, name.c_str());
    }
    else if (lua_Scene* wrapper = ScriptClass<lua_Scene>::PushNew(state))
    {
        wrapper->m_pScene = entry->scene;
        entry->wrapper = wrapper;
        // One copy goes to the global under the scene's name and the other stays on the stack as
        // the answer.
        lua_pushvalue(state, -1);
        lua_setglobal(state, name.c_str());
    }
    else
    {
        lua_pushnil(state);
    }
    CheckNamed(state, "lua_Proxy::GetSceneByName", expected);
    return 1;
}

int lua_Proxy::SendMessage(lua_State* state)
{
    const int expected = lua_gettop(state) - 1;
    std::string message;
    if (!PopStringArgument(state,
                           "Error: Bad parameter(1) at function lua_Proxy::SendMessage expected "
                           "string.\n",
                           message))
        return 0;
    // Checked before the listeners run, so the result concerns only this method's own use of the
    // stack.
    CheckNamed(state, "lua_Proxy::SendMessage", expected);
    // Each listener gets the whole text, whatever an earlier one did to its copy.
    for (size_t i = 0; i < m_Listeners.size(); ++i)
    {
        std::string text = message;
        m_Listeners[i]->OnMessage(text);
    }
    return 0;
}
