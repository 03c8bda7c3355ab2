// lua_Object and lua_GeomObject: the scripts' wrappers of scene objects. A wrapper holds a plain
// pointer to its object, which the scene keeps owning, and its own named animations.
#pragma once

#include "Scripting/ScriptBinding.h"

#include <memory>

class AnimationController;
class Object;
class Scene;

class lua_Object : public ScriptBound
{
public:
    static constexpr int kObjectKind = 1;
    static constexpr int kGeomObjectKind = 2;

    static const char* const kScriptClassName;
    static const ScriptMethod<lua_Object> kScriptMethods[];
    static lua_Object* CreateForScript(lua_State* state);
    static void Register(lua_State* state) { ScriptClass<lua_Object>::Register(state); }

    lua_Object();
    virtual ~lua_Object();
    // The object's name and a cube round it through the debug overlay, while debug output is on.
    virtual void DrawDebugInfo();

    bool m_DebugOutput = false;
    float m_BoundingBoxSize = 50.0f;
    Object* m_pObject = nullptr;
    Scene* m_pScene = nullptr;
    std::unique_ptr<AnimationController> m_pAnimations;
    int m_Kind = kObjectKind;
};

class lua_GeomObject : public lua_Object
{
public:
    static const char* const kScriptClassName;
    static const ScriptMethod<lua_GeomObject> kScriptMethods[];
    static lua_GeomObject* CreateForScript(lua_State* state);
    static void Register(lua_State* state) { ScriptClass<lua_GeomObject>::Register(state); }

    lua_GeomObject();
};
