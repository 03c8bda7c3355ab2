// The small binding of the native script classes: a class table per class (its methods and
// "new", callable through its metatable), a registry metatable under the class name, and one
// userdata per object holding the native pointer and the object's own instance table.
#pragma once

#include "Utils/Log.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>

// The block of a scripted object's userdata.
struct ScriptUserdata
{
    void* object;
    int instanceTable;
};

// Base of every bound native object. It knows its userdata, so an object destroyed by native
// code clears the userdata's pointer: a later method call is refused and a collection of the
// userdata destroys nothing again.
class ScriptBound
{
public:
    ScriptBound() = default;
    ScriptBound(const ScriptBound&) = delete;
    ScriptBound& operator=(const ScriptBound&) = delete;

    ScriptUserdata* GetScriptUserdata() const { return m_pScriptUserdata; }
    void SetScriptUserdata(ScriptUserdata* userdata) { m_pScriptUserdata = userdata; }

protected:
    ~ScriptBound()
    {
        if (m_pScriptUserdata)
            m_pScriptUserdata->object = nullptr;
    }

private:
    ScriptUserdata* m_pScriptUserdata = nullptr;
};

// One entry of a class's method list; the list ends with an entry whose name is null.
template <class T> struct ScriptMethod
{
    const char* name;
    int (T::*method)(lua_State* state);
};

// The binding of class T. T derives from ScriptBound and provides:
//   static const char* const kScriptClassName;
//   static const ScriptMethod<T> kScriptMethods[];
//   static T* CreateForScript(lua_State* state);   // the object a script's constructor makes
// The class table's registry reference is process-wide, so a class serves one Lua state at a
// time (there is one units' state).
template <class T> class ScriptClass
{
public:
    // Installs the class in the state; leaves the stack as it found it.
    static void Register(lua_State* state)
    {
        lua_newtable(state);
        lua_pushvalue(state, -1);
        s_ClassTable = luaL_ref(state, LUA_REGISTRYINDEX);
        luaL_newmetatable(state, T::kScriptClassName);
        lua_pushvalue(state, -2);
        lua_setglobal(state, T::kScriptClassName);

        lua_pushvalue(state, -2);
        lua_setfield(state, -2, "__metatable");
        SetFunction(state, "__index", &Index);
        SetFunction(state, "__newindex", &Store);
        SetFunction(state, "__tostring", &Text);
        SetFunction(state, "__gc", &Release);

        lua_pushcfunction(state, &Construct);
        lua_setfield(state, -3, "new");
        lua_newtable(state);
        lua_pushcfunction(state, &Construct);
        lua_setfield(state, -2, "__call");
        lua_setmetatable(state, -3);

        for (const ScriptMethod<T>* entry = T::kScriptMethods; entry->name; ++entry)
        {
            lua_pushlightuserdata(state, const_cast<ScriptMethod<T>*>(entry));
            lua_pushcclosure(state, &Dispatch, 1);
            lua_setfield(state, -3, entry->name);
        }
        lua_pop(state, 2);
    }

    // Constructs an object the way a script does, by calling the class table, and leaves its
    // userdata on the stack. Null (and nothing pushed) when the call fails.
    static T* PushNew(lua_State* state)
    {
        lua_rawgeti(state, LUA_REGISTRYINDEX, s_ClassTable);
        if (lua_pcall(state, 0, 1, 0) != 0)
        {
            g_Log.Print("LUA: %s\n", lua_tostring(state, -1));
            lua_pop(state, 1);
            return nullptr;
        }
        return ToObject(state, -1);
    }

    // The object behind a userdata of this class at that index; null for anything else or for a
    // userdata whose object is gone. Raises no error.
    static T* ToObject(lua_State* state, int index)
    {
        ScriptUserdata* userdata = TestUserdata(state, index);
        return userdata ? static_cast<T*>(userdata->object) : nullptr;
    }

    // The userdata of this class at that index, else Lua's standard argument error (which names
    // the class). Call it before making anything with a destructor.
    static ScriptUserdata* CheckUserdata(lua_State* state, int index)
    {
        return static_cast<ScriptUserdata*>(luaL_checkudata(state, index, T::kScriptClassName));
    }

    // Whether the value at that index is a userdata of this class.
    static ScriptUserdata* TestUserdata(lua_State* state, int index)
    {
        void* block = lua_touserdata(state, index);
        if (!block || !lua_getmetatable(state, index))
            return nullptr;
        luaL_getmetatable(state, T::kScriptClassName);
        const bool same = lua_rawequal(state, -1, -2) != 0;
        lua_pop(state, 2);
        return same ? static_cast<ScriptUserdata*>(block) : nullptr;
    }

    // Pushes the class table as the binding registered it.
    static void PushClassTable(lua_State* state)
    {
        lua_rawgeti(state, LUA_REGISTRYINDEX, s_ClassTable);
    }

private:
    static void SetFunction(lua_State* state, const char* key, lua_CFunction function)
    {
        lua_pushcfunction(state, function);
        lua_setfield(state, -2, key);
    }

    static int Construct(lua_State* state)
    {
        if (lua_gettop(state) > 0)
            lua_remove(state, 1);
        T* object = T::CreateForScript(state);
        auto* userdata =
            static_cast<ScriptUserdata*>(lua_newuserdata(state, sizeof(ScriptUserdata)));
        userdata->object = object;
        userdata->instanceTable = LUA_NOREF;
        object->SetScriptUserdata(userdata);
        luaL_getmetatable(state, T::kScriptClassName);
        lua_setmetatable(state, -2);
        lua_newtable(state);
        userdata->instanceTable = luaL_ref(state, LUA_REGISTRYINDEX);
        return 1;
    }

    static int Dispatch(lua_State* state)
    {
        const auto* entry =
            static_cast<const ScriptMethod<T>*>(lua_touserdata(state, lua_upvalueindex(1)));
        ScriptUserdata* userdata = CheckUserdata(state, 1);
        if (!userdata->object)
        {
            g_Log.Print("Error: %s:%s called on a deleted object.\n", T::kScriptClassName,
                        entry->name);
            return 0;
        }
        lua_remove(state, 1);
        T* object = static_cast<T*>(userdata->object);
        // A C++ exception never crosses the Lua runtime's frames: it ends the call with no value.
        try
        {
            return (object->*entry->method)(state);
        }
        catch (const std::exception& error)
        {
            g_Log.Print("Error: exception in %s:%s: %s\n", T::kScriptClassName, entry->name,
                        error.what());
            return 0;
        }
    }

    // Methods first, through the class table as registered, then the object's own fields.
    static int Index(lua_State* state)
    {
        auto* userdata = static_cast<ScriptUserdata*>(lua_touserdata(state, 1));
        lua_rawgeti(state, LUA_REGISTRYINDEX, s_ClassTable);
        lua_pushvalue(state, 2);
        lua_gettable(state, -2);
        if (!lua_isnil(state, -1))
            return 1;
        lua_pop(state, 2);
        lua_rawgeti(state, LUA_REGISTRYINDEX, userdata->instanceTable);
        lua_pushvalue(state, 2);
        lua_gettable(state, -2);
        return 1;
    }

    static int Store(lua_State* state)
    {
        auto* userdata = static_cast<ScriptUserdata*>(lua_touserdata(state, 1));
        lua_rawgeti(state, LUA_REGISTRYINDEX, userdata->instanceTable);
        lua_pushvalue(state, 2);
        lua_pushvalue(state, 3);
        lua_settable(state, -3);
        lua_settop(state, 0);
        return 0;
    }

    // "<class> (<address>)", the address in sixteen upper-case hexadecimal digits.
    static int Text(lua_State* state)
    {
        auto* userdata = static_cast<ScriptUserdata*>(lua_touserdata(state, 1));
        char address[32];
        snprintf(address, sizeof(address), "%016llX",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(userdata->object)));
        lua_pushfstring(state, "%s (%s)", T::kScriptClassName, address);
        return 1;
    }

    static int Release(lua_State* state)
    {
        auto* userdata = static_cast<ScriptUserdata*>(lua_touserdata(state, 1));
        luaL_unref(state, LUA_REGISTRYINDEX, userdata->instanceTable);
        userdata->instanceTable = LUA_NOREF;
        T* object = static_cast<T*>(userdata->object);
        if (!object)
            return 0;
        userdata->object = nullptr;
        object->SetScriptUserdata(nullptr);
        delete object;
        return 0;
    }

    static inline int s_ClassTable = LUA_NOREF;
};
