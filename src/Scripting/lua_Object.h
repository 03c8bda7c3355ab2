// lua_Object and lua_GeomObject: the scripts' wrappers of scene objects. A wrapper holds a plain
// pointer to its object, which the scene keeps owning, and its own named animations.
#pragma once

#include "Scripting/ScriptBinding.h"

#include <cstdint>
#include <memory>

class AnimationController;
class GeomObject;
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

    // Script methods of both classes: each reads its arguments from the top of the stack down
    // and returns its result count.
    int GetPosition(lua_State* state);
    int SetPosition(lua_State* state);
    int AddAnimation(lua_State* state);
    int StartAnimation(lua_State* state);
    int StopAnimation(lua_State* state);
    int Link(lua_State* state);
    int Unlink(lua_State* state);
    int GetName(lua_State* state);
    int IsAnimationStarted(lua_State* state);
    int SetStartAnimationFromParent(lua_State* state);
    int GetDistanceToUnit(lua_State* state);
    int GetEulerAngles(lua_State* state);
    int GetParentName(lua_State* state);

    // Script methods of lua_Object only.
    int Clone(lua_State* state);
    int OutputDebugInfo(lua_State* state);
    int SetBoundingBoxSize(lua_State* state);
    int GetDistanceToCamera(lua_State* state);
    int SetAnimationSpeed(lua_State* state);
    int PrintHierarchyToLog(lua_State* state);
    int SetMatrixFromObject(lua_State* state);
    int SetMatrixFromObjectAbs(lua_State* state);
    int RotateX(lua_State* state);
    int RotateY(lua_State* state);
    int RotateZ(lua_State* state);
    int RotateParentZ(lua_State* state);
    int SetScale(lua_State* state);

protected:
    // False, after a line naming the method, when the wrapper has no object (or no scene): one
    // made by calling the class table has neither.
    bool HasObject(const char* method) const;
    // The line "\tObject name: ..." that follows most bad-argument messages.
    void LogObjectName() const;
    const char* ClassName() const;

private:
    // The wrapper of another object given as the top argument (either wrapper class); anything
    // else raises the standard argument error, so it is called before anything with a
    // destructor is made. Null, after the line "<method> lua_Object does not have attached
    // Object", for a wrapper without an object.
    static lua_Object* CheckObjectArgument(lua_State* state, const char* method);
    // Local = rotation x local about one axis, the angle in degrees.
    int Rotate(lua_State* state, const char* method, char axis);
    // Local = the other object's local or world matrix.
    int SetMatrixFrom(lua_State* state, const char* method, bool world);
    // The local matrix changed: the world matrix follows at the next scene update.
    void LocalChanged();
};

class lua_GeomObject : public lua_Object
{
public:
    static const char* const kScriptClassName;
    static const ScriptMethod<lua_GeomObject> kScriptMethods[];
    static lua_GeomObject* CreateForScript(lua_State* state);
    static void Register(lua_State* state) { ScriptClass<lua_GeomObject>::Register(state); }

    lua_GeomObject();

    // Script methods of lua_GeomObject only.
    int Clone(lua_State* state);
    int IsVisible(lua_State* state);
    int SetVisible(lua_State* state);
    int AddMeshAnimation(lua_State* state);
    int AddSkeletalAnimation(lua_State* state);
    int SetMaterial(lua_State* state);
    int GetMaterialName(lua_State* state);

private:
    GeomObject* Geom() const;
    void LogGeomName() const;
    // The end and then the start frame of an animation, truncated; false at a non-number.
    static bool PopFrames(lua_State* state, int32_t& startFrame, int32_t& endFrame);
    // The bad-argument lines of the animation methods; no result.
    int BadAnimationParameters(const char* method) const;
    // The mesh index argument, or an index no mesh has.
    uint32_t PopMeshIndex(lua_State* state) const;
    // False, after the range line of the method, when no mesh has that index.
    bool MeshInRange(uint32_t index, const char* method) const;
};
