// lua_Scene: construction, the deletion of its wrappers, and its script methods.
#include "Scripting/lua_Scene.h"

#include "Scene/Object.h"
#include "Scene/LuaStack.h"
#include "Scripting/lua_Object.h"
#include "Utils/Log.h"

#include <string>

const char* const lua_Scene::kScriptClassName = "lua_Scene";

const ScriptMethod<lua_Scene> lua_Scene::kScriptMethods[] = {
    {nullptr, nullptr},
};

lua_Scene* lua_Scene::CreateForScript(lua_State*)
{
    return new lua_Scene;
}

void lua_Scene::DeleteLuaObject(lua_State* state, lua_Object* wrapper)
{
    const int depth = lua_gettop(state);
    // The wrapper's destructor clears its own userdata, whichever global holds it now.
    delete wrapper;
    LuaStack::CheckNamed(state, "lua_Scene::DeleteLuaObject", depth);
}
