// lua_Scene: construction, the deletion of its wrappers, and its script methods -- the wrappers
// of objects found by name, the name searches, and the clone of a unit's object tree.
#include "Scripting/lua_Scene.h"

#include "Scene/GeomObject.h"
#include "Scene/LuaStack.h"
#include "Scene/Mesh.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Scripting/lua_Object.h"
#include "Utils/DataPattern.h"
#include "Utils/Log.h"

#include <regex>
#include <string>
#include <unordered_map>

using namespace LuaStack;

// Carries script calls on a wrapped scene, with arguments taken from the top of the Lua stack down
// and results left on it. The two lookups first search m_Wrappers for an object of that name and
// turn to PushNewWrapper when none fits. A new wrapper is recorded in three places: the list, a
// registry reference that keeps its userdata alive, and the global of the object's name, from
// which later lookups answer. The name searches, the existence test and the cloning work on the
// scene directly and make no wrappers. Each script method asks HasScene before it touches
// m_pScene.
const char* const lua_Scene::kScriptClassName = "lua_Scene";

const ScriptMethod<lua_Scene> lua_Scene::kScriptMethods[] = {
    {"GetObject", &lua_Scene::GetObject},
    {"GetGeomObject", &lua_Scene::GetGeomObject},
    {"FillTableWithObjectNames", &lua_Scene::FillTableWithObjectNames},
    {"FillTableWithGeomObjectNames", &lua_Scene::FillTableWithGeomObjectNames},
    {"CloneUnitObject", &lua_Scene::CloneUnitObject},
    {"HasObject", &lua_Scene::HasObject},
    {nullptr, nullptr},
};

// What differs between the two name searches that share FillTable. The two error texts are printed
// through "%s", so a percent sign in them would come out as it stands.
struct lua_Scene::FillTableTexts
{
    const char* checkName;
    const char* badPattern;
    const char* badCount;
};

lua_Scene* lua_Scene::CreateForScript(lua_State* state)
{
    return new lua_Scene(state);
}

lua_Scene::lua_Scene(lua_State* state) : m_pState(state)
{
    // lua_pushthread puts the running thread on its own stack and luaL_ref pops it again, so the
    // stack ends as high as it began.
    lua_pushthread(state);
    m_ThreadReference = luaL_ref(state, LUA_REGISTRYINDEX);
}

lua_Scene::~lua_Scene()
{
    // Once its reference is gone, a listed wrapper lives only as long as something in Lua still
    // holds its userdata. The thread's reference goes last because the calls before it still work
    // through m_pState.
    for (int reference : m_WrapperReferences)
        luaL_unref(m_pState, LUA_REGISTRYINDEX, reference);
    luaL_unref(m_pState, LUA_REGISTRYINDEX, m_ThreadReference);
}

void lua_Scene::DeleteLuaObject(lua_State* state, lua_Object* wrapper)
{
    // The height before the deletion is the one expected after it: deleting a wrapper must leave
    // nothing on the caller's stack.
    const int depth = lua_gettop(state);
    // The wrapper's destructor clears its own userdata, whichever global holds it now.
    delete wrapper;
    LuaStack::CheckNamed(state, "lua_Scene::DeleteLuaObject", depth);
}

// On false the callers return 0 results, so a script that assigns the call's result gets nil.
bool lua_Scene::HasScene(const char* method) const
{
    if (m_pScene)
        return true;
    g_Log.Print("Error: lua_Scene:%s called on a wrapper without a scene.\n", method);
    return false;
}

template <class T>
int lua_Scene::PushNewWrapper(lua_State* state, Object* object, const std::string& name,
                              const char* missingLine)
{
    T* wrapper = object ? ScriptClass<T>::PushNew(state) : nullptr;
    if (!wrapper)
    {
        // Only a missing object prints the line; when the object exists but PushNew gives no
        // wrapper, the script gets nil without it.
        if (!object)
            g_Log.Print(missingLine, name.c_str());
        lua_pushnil(state);
        return 1;
    }
    wrapper->m_pObject = object;
    wrapper->m_pScene = m_pScene;
    m_Wrappers.push_back(wrapper);
    // luaL_ref and lua_setglobal each pop the value they store, so each gets a copy and the
    // userdata itself stays on top as the result.
    lua_pushvalue(state, -1);
    m_WrapperReferences.push_back(luaL_ref(state, LUA_REGISTRYINDEX));
    lua_pushvalue(state, -1);
    // This replaces whatever the global held. An older wrapper of the same name stays in the list,
    // and its registry reference keeps it alive.
    lua_setglobal(state, name.c_str());
    return 1;
}

// Shared by GetObject, GetGeomObject and HasObject. On failure the bad argument stays on the
// stack, which does no harm: the callers push their result above it and return a count of 1.
bool lua_Scene::PopObjectName(lua_State* state, std::string& name)
{
    if (!TopIsString(state))
    {
        g_Log.Print("Error in function Scene:GetObject bad parameters\n");
        return false;
    }
    name = PopString(state);
    return true;
}

int lua_Scene::GetObject(lua_State* state)
{
    if (!HasScene("GetObject"))
        return 0;
    std::string name;
    if (!PopObjectName(state, name))
    {
        lua_pushnil(state);
        return 1;
    }
    for (const lua_Object* wrapper : m_Wrappers)
    {
        // A wrapper of either kind will do here, so an object first fetched with GetGeomObject is
        // not wrapped again. A wrapper whose object pointer is null is passed over.
        if (wrapper->m_pObject && wrapper->m_pObject->name == name)
        {
            // The answer is the global's present value, not the wrapper found in the list.
            lua_getglobal(state, name.c_str());
            return 1;
        }
    }
    return PushNewWrapper<lua_Object>(state, m_pScene->GetObject(name, ObjectType::Object), name,
                                      "Error in function Scene:GetObject() no object with name "
                                      "\"%s\"\n");
}

int lua_Scene::GetGeomObject(lua_State* state)
{
    if (!HasScene("GetGeomObject"))
        return 0;
    std::string name;
    if (!PopObjectName(state, name))
    {
        lua_pushnil(state);
        return 1;
    }
    for (const lua_Object* wrapper : m_Wrappers)
    {
        if (!wrapper->m_pObject || wrapper->m_pObject->name != name)
            continue;
        // Unlike GetObject, this lookup accepts only a wrapper of the GeomObject kind. Another
        // kind under the same name is reported and the search goes on; if none fits, the new
        // GeomObject wrapper takes over the global.
        if (wrapper->m_Kind == lua_Object::kGeomObjectKind)
        {
            lua_getglobal(state, name.c_str());
            return 1;
        }
        g_Log.Print("Warning. There is object and GeomObject in scene with name \"%s\"\n",
                    name.c_str());
    }
    return PushNewWrapper<lua_GeomObject>(state, m_pScene->GetGeomObject(name), name,
                                          "Error in function Scene:GetGeomObject() no object "
                                          "with name \"%s\"\n");
}

int lua_Scene::FillTable(lua_State* state, const FillTableTexts& texts, bool geomObjectsOnly)
{
    // Two arguments go in and one result comes out. With the table at 1 and the pattern at 2, the
    // height is 2 and 1 is expected: both are popped, then the count is pushed.
    const int expected = lua_gettop(state) - 1;
    if (!TopIsString(state))
    {
        g_Log.Print("%s", texts.badPattern);
        return 0;
    }
    const std::string pattern = PopString(state);
    // With the pattern gone the table must be alone, at index 1, because lua_rawseti below
    // addresses it by that index.
    if (lua_gettop(state) != 1 || !TopIsTable(state))
    {
        lua_settop(state, 0);
        g_Log.Print("%s", texts.badCount);
        return 0;
    }
    int count = 0;
    std::regex expression;
    // A pattern that does not compile is no script error: the table stays as it was and the count
    // returned is 0.
    if (CompileDataPattern(pattern, "object name pattern", expression))
    {
        // The scene's map gives the names in order.
        for (const auto& [name, object] : m_pScene->GetObjects())
        {
            if (geomObjectsOnly && object->GetType() != ObjectType::GeomObject)
                continue;
            if (!MatchesWhole(name, expression))
                continue;
            lua_pushstring(state, name.c_str());
            // Entries start at 1, as Lua arrays do. The table is not emptied first: three matches
            // written into a table of five leave the old entries 4 and 5, so the returned count
            // tells how many are new.
            lua_rawseti(state, 1, ++count);
        }
    }
    lua_pop(state, 1);
    lua_pushnumber(state, count);
    CheckNamed(state, texts.checkName, expected);
    return 1;
}

int lua_Scene::FillTableWithObjectNames(lua_State* state)
{
    static const FillTableTexts kTexts = {
        "Scene::FillTableWithObjects",
        "Error at function CUnit::FillTableWithObjects bad parameter 1, expected string.\n",
        "Error at function CUnit::FillTableWithObjects invalid parameter count.\n",
    };
    if (!HasScene("FillTableWithObjectNames"))
        return 0;
    return FillTable(state, kTexts, false);
}

int lua_Scene::FillTableWithGeomObjectNames(lua_State* state)
{
    static const FillTableTexts kTexts = {
        "Scene::FillTableWithGeomObjectNames",
        "Error at function Scene::FillTableWithGeomObjectNames bad parameter 1, expected "
        "string.\n",
        "Error at function Scene::FillTableWithGeomObjectNames invalid parameter count.\n",
    };
    if (!HasScene("FillTableWithGeomObjectNames"))
        return 0;
    return FillTable(state, kTexts, true);
}

int lua_Scene::CloneUnitObject(lua_State* state)
{
    if (!HasScene("CloneUnitObject"))
        return 0;
    // The flag is optional and comes last, so it is on top when given; without it the clone is
    // deep.
    bool deep = true;
    if (TopIsBoolean(state))
        deep = PopBoolean(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function Scene::CloneUnitObject bad parameter 2, expected string.\n");
        return 0;
    }
    const std::string postfix = PopString(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Error at function Scene::CloneUnitObject bad parameter 1, expected string.\n");
        return 0;
    }
    const std::string name = PopString(state);
    const GeomObject* unit = m_pScene->GetGeomObject(name);
    if (!unit)
    {
        g_Log.Print("Error at function Scene::CloneUnitObject. Failed to find unit object %s in "
                    "scene.\n",
                    name.c_str());
        return 0;
    }
    // The unit's whole tree hangs from its root dummy, the unit object's parent.
    Object* root = unit->parent;
    if (!root)
    {
        g_Log.Print("Error at function Scene::CloneUnitObject. Unit object %s has no parent.\n",
                    name.c_str());
        return 0;
    }
    std::vector<Object*> listed{root};
    // The list grows while it is walked, so it is indexed: an insertion may move its storage and
    // would invalidate iterators. Parents come before their children, which lets the cloning loop
    // find a parent's clone already made. The walk ends before any clone is attached, so clones
    // are never cloned in turn.
    for (size_t i = 0; i < listed.size(); ++i)
        listed.insert(listed.end(), listed[i]->children.begin(), listed[i]->children.end());

    // Skeleton ends keep their suffix after the postfix ("Man_Bip01" -> "Man" + postfix +
    // "_Bip01"), as the scripts name them.
    static const std::regex kKeptEnding("(.+)(_Dummy01|_Bip01)");
    std::unordered_map<const Object*, GeomObject*> clones;
    std::vector<GeomObject*> made;
    for (Object* source : listed)
    {
        if (source->GetType() != ObjectType::GeomObject)
            continue;
        // The root's own parent is not in the map, so the root's clone becomes a sibling of the
        // root. The same fallback serves children of an object whose cloning failed.
        const auto cloned = clones.find(source->parent);
        // Clones of objects below an uncloned one (a light, a camera) hang under that object.
        Object* parent = cloned != clones.end() ? cloned->second : source->parent;
        GeomObject* clone = GeomObject::Clone(static_cast<GeomObject*>(source), postfix, m_pScene,
                                              parent, deep, false, false);
        if (!clone)
            continue;
        Object::AddChild(parent, clone);
        std::smatch match;
        // The ending must close the name: with the postfix "_2", "Man_Bip01" becomes
        // "Man_2_Bip01", while "Man_Bip01_Head" does not match and keeps the name that Clone gave
        // it. The name is settled before AddObject receives the clone.
        if (MatchesWhole(source->name, match, kKeptEnding))
            clone->name = match[1].str() + postfix + match[2].str();
        clones[source] = clone;
        made.push_back(clone);
        m_pScene->AddObject(clone);
    }
    // The cloned skins bind to the cloned skeleton.
    for (GeomObject* clone : made)
        for (const auto& mesh : clone->meshes)
            mesh->AddPostfixToBoneNames(postfix);
    lua_pushstring(state, (name + postfix).c_str());
    return 1;
}

int lua_Scene::HasObject(lua_State* state)
{
    if (!HasScene("HasObject"))
        return 0;
    std::string name;
    // A bad argument counts as not found, after its log line. Without a scene the method returns
    // no value at all rather than false.
    const bool found =
        PopObjectName(state, name) && m_pScene->GetObject(name, ObjectType::Object) != nullptr;
    lua_pushboolean(state, found);
    return 1;
}
