// lua_Scene: the scripts' handle on a scene ("MainScene" and the scenes found by name). It hands
// out the object wrappers, each kept in a Lua global named after its object.
#pragma once

#include "Scripting/ScriptBinding.h"

#include <vector>

class Scene;
class lua_Object;

class lua_Scene : public ScriptBound
{
public:
    static const char* const kScriptClassName;
    static const ScriptMethod<lua_Scene> kScriptMethods[];
    static lua_Scene* CreateForScript(lua_State* state);
    static void Register(lua_State* state) { ScriptClass<lua_Scene>::Register(state); }

    // Deletes a wrapper of this scene on the native side; its userdata, wherever a global still
    // holds it, no longer reaches it.
    static void DeleteLuaObject(lua_State* state, lua_Object* wrapper);

    // The wrapped scene; null until its creator sets it.
    Scene* m_pScene = nullptr;
    // Every wrapper made through this scene wrapper, once each, in creation order; each belongs
    // to its userdata.
    std::vector<lua_Object*> m_Wrappers;
};
