// lua_Scene: the scripts' handle on a scene ("MainScene" and the scenes found by name). It hands
// out the object wrappers, each kept in a Lua global named after its object.
#pragma once

#include "Scripting/ScriptBinding.h"

// Its GetObject macro renames the method below; every user of the header must see the same name.
#include <windows.h>

#include <string>
#include <vector>

class Object;
class Scene;
class lua_Object;

class lua_Scene : public ScriptBound
{
public:
    static const char* const kScriptClassName;
    static const ScriptMethod<lua_Scene> kScriptMethods[];
    static lua_Scene* CreateForScript(lua_State* state);
    static void Register(lua_State* state) { ScriptClass<lua_Scene>::Register(state); }

    explicit lua_Scene(lua_State* state);
    ~lua_Scene();

    // Deletes a wrapper of this scene on the native side; its userdata, wherever a global still
    // holds it, no longer reaches it.
    static void DeleteLuaObject(lua_State* state, lua_Object* wrapper);

    // The wrapped scene; null until its creator sets it.
    Scene* m_pScene = nullptr;
    // Every wrapper made through this scene wrapper, once each, in creation order; each belongs
    // to its userdata.
    std::vector<lua_Object*> m_Wrappers;

    // Script methods; each reads its arguments from the top of the stack down and returns its
    // result count.
    int GetObject(lua_State* state);
    int GetGeomObject(lua_State* state);
    int FillTableWithObjectNames(lua_State* state);
    int FillTableWithGeomObjectNames(lua_State* state);
    int CloneUnitObject(lua_State* state);
    int HasObject(lua_State* state);

private:
    struct FillTableTexts;

    bool HasScene(const char* method) const;
    // Makes the wrapper of class T for the object as a script would, keeps it in the global of
    // the object's name and in the list, and leaves it on the stack; nil, after the missing line
    // (its %s the name), for no object. Returns the result count.
    template <class T>
    int PushNewWrapper(lua_State* state, Object* object, const std::string& name,
                       const char* missingLine);
    // The lookups' name argument; false after their bad-argument line.
    static bool PopObjectName(lua_State* state, std::string& name);
    int FillTable(lua_State* state, const FillTableTexts& texts, bool geomObjectsOnly);

    // The thread that made the wrapper, held in the registry (m_ThreadReference) so that it
    // outlives the script coroutine it may be, which ends and is collected long before this.
    lua_State* m_pState;
    int m_ThreadReference;
    // Registry references that keep the listed wrappers' userdata alive while this wrapper
    // lives: a script that assigns the global of an object's name must not free a listed one.
    std::vector<int> m_WrapperReferences;
};
