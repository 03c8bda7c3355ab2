// The script methods of lua_Object, most of them shared with lua_GeomObject: position, matrices,
// the tree, the named animations and the debug switches of the wrapped object.
#include "Scripting/lua_Object.h"

#include "Scene/AnimationController.h"
#include "Scene/AnimationControllerLua.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/LuaStack.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace LuaStack;

namespace
{
// Degrees to radians as the scripts have always turned objects: one float step above pi / 180.
constexpr float kDegreesToRadians = 0.017453294f;

// Straight-line distance; both pointers must lead to at least three floats.
float Distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// "lua_Object::RotateX" -> "RotateX".
const char* Unqualified(const char* method)
{
    // Rotate and SetMatrixFrom log the qualified name themselves, but HasObject puts the class
    // name in front on its own and so needs the bare method name. A name without "::" is returned
    // whole.
    const char* separator = std::strstr(method, "::");
    return separator ? separator + 2 : method;
}

// Moves the child under the new parent with its world transform unchanged, or says why not.
bool Reparent(Object* child, Object* newParent, const D3DXMATRIX& newParentMatrix,
              const char* method)
{
    // Link and Unlink both end here. The matrix is a separate argument, and both callers pass the
    // new parent's world matrix.
    if (MoveUnderKeepingWorld(child, newParent, newParentMatrix))
        return true;
    g_Log.Print("Error at function %s, the new parent's matrix of \"%s\" has no inverse.\n", method,
                child->name.c_str());
    return false;
}
} // namespace

// Goes by m_Kind, so the methods shared by both classes report the class of the actual wrapper.
const char* lua_Object::ClassName() const
{
    return m_Kind == kGeomObjectKind ? lua_GeomObject::kScriptClassName : kScriptClassName;
}

bool lua_Object::HasObject(const char* method) const
{
    // Both pointers are required, even by methods that use only the object, so a caller may use
    // either one after a true result.
    if (m_pObject && m_pScene)
        return true;
    g_Log.Print("Error: %s:%s called on a wrapper without an object.\n", ClassName(), method);
    return false;
}

void lua_Object::LogObjectName() const
{
    // Uses m_pObject without a test, so it may be called only after HasObject has returned true.
    g_Log.Print("\tObject name: \"%s\"\n", m_pObject->name.c_str());
}

lua_Object* lua_Object::CheckObjectArgument(lua_State* state, const char* method)
{
    // An absolute index, so that an argument error names the right argument. With an empty stack
    // it becomes 1, a slot that holds nothing, and the check below raises the error for argument
    // 1.
    const int index = lua_gettop(state) > 0 ? lua_gettop(state) : 1;
    // The geometry class is tried first with the test that returns null; only then does the
    // raising check for lua_Object run. In the other order a lua_GeomObject argument would be
    // refused.
    ScriptUserdata* userdata = ScriptClass<lua_GeomObject>::TestUserdata(state, index);
    if (!userdata)
        userdata = ScriptClass<lua_Object>::CheckUserdata(state, index);
    lua_Object* other = static_cast<lua_Object*>(userdata->object);
    // The argument is taken off on the null path too, so callers count it as consumed either way.
    lua_pop(state, 1);
    if (!other || !other->m_pObject)
    {
        g_Log.Print("%s lua_Object does not have attached Object\n", method);
        return nullptr;
    }
    return other;
}

void lua_Object::LocalChanged()
{
    // Only a frozen object needs the reset to have its changed local matrix noticed; others are
    // left alone. Called after each direct write to the local matrix.
    if (m_pObject->frozen)
        m_pObject->ResetRecursive();
}

// Answers the world position as one vector value, while SetPosition takes a position relative to
// the parent. Under an unrotated, unscaled parent at (10, 0, 0), setting (1, 2, 3) reads back as
// (11, 2, 3).
int lua_Object::GetPosition(lua_State* state)
{
    if (!HasObject("GetPosition"))
        return 0;
    const float* p = m_pObject->GetWorldPosition();
    LuaStack::PushVector(state, p[0], p[1], p[2]);
    return 1;
}

int lua_Object::SetPosition(lua_State* state)
{
    if (!HasObject("SetPosition"))
        return 0;
    // The last argument is on top, so z is read first and x last. The object is touched only after
    // all three are read, so a bad argument leaves it where it was.
    float xyz[3];
    for (int i = 2; i >= 0; --i)
    {
        if (!TopIsNumber(state))
        {
            g_Log.Print("Object Error: bad parameters at function Object::SetPosition\n");
            LogObjectName();
            return 0;
        }
        xyz[i] = static_cast<float>(PopNumber(state));
    }
    // Replaces the whole local matrix, so any earlier rotation or scale in it is dropped along
    // with the old position.
    D3DXMatrixTranslation(&m_pObject->local, xyz[0], xyz[1], xyz[2]);
    LocalChanged();
    // The world matrix is recomputed at once, so a GetPosition later in the same script sees the
    // new place. An object without a parent is placed against the identity.
    const D3DXMATRIX parentWorld = m_pObject->parent ? m_pObject->parent->world : IdentityMatrix();
    m_pObject->UpdateWorld(parentWorld);
    return 0;
}

int lua_Object::AddAnimation(lua_State* state)
{
    // The wrapper's own controller stores the animation, and the wrapped object is handed over
    // with it; the arguments are read by the helper.
    if (HasObject("AddAnimation"))
        AnimationControllerLua::AddAnimation(state, *m_pAnimations, m_pObject);
    return 0;
}

int lua_Object::StartAnimation(lua_State* state)
{
    // Acts on this wrapper's controller, so the name is looked up among the animations of this
    // wrapper, not those of another wrapper of the same object.
    if (HasObject("StartAnimation"))
        AnimationControllerLua::Start(state, *m_pAnimations);
    return 0;
}

int lua_Object::StopAnimation(lua_State* state)
{
    if (HasObject("StopAnimation"))
        AnimationControllerLua::Stop(state, *m_pAnimations);
    return 0;
}

// Makes the argument a child of this wrapper's object. The argument check comes before HasObject
// because it may raise a Lua error, and it has already popped the argument when this wrapper turns
// out to be empty.
int lua_Object::Link(lua_State* state)
{
    lua_Object* child = CheckObjectArgument(state, "lua_Object::Link");
    if (!child || !HasObject("Link"))
        return 0;
    Object* object = child->m_pObject;
    // An object without a parent, such as the top of a tree, cannot be moved under another.
    if (!object->parent)
    {
        g_Log.Print("Error at function lua_Object::Link, object \"%s\" has no parent.\n",
                    object->name.c_str());
        return 0;
    }
    // Linking an object under itself or its own subtree would close a loop in the tree.
    if (IsAncestor(object, m_pObject))
    {
        g_Log.Print("Error at function lua_Object::Link, object \"%s\" lies above \"%s\".\n",
                    object->name.c_str(), m_pObject->name.c_str());
        return 0;
    }
    // The local matrix changes so that the world transform stays. A child at world (12, 0, 0)
    // linked under an unrotated, unscaled parent at (10, 0, 0) gets the local position (2, 0, 0).
    if (!Reparent(object, m_pObject, m_pObject->world, "lua_Object::Link"))
        return 0;
    if (object->frozen)
        object->ResetRecursive();
    return 0;
}

// Moves the argument under the scene's root with its world transform kept, so an unlinked object
// still belongs to the tree. The root itself is refused, as it cannot go under itself.
int lua_Object::Unlink(lua_State* state)
{
    lua_Object* child = CheckObjectArgument(state, "lua_Object::Unlink");
    if (!child || !HasObject("Unlink"))
        return 0;
    Object* object = child->m_pObject;
    Object* root = m_pScene->GetRoot();
    if (!object->parent || object == root)
    {
        g_Log.Print("Error at function lua_Object::Unlink, object \"%s\" has no parent.\n",
                    object->name.c_str());
        return 0;
    }
    m_pObject->RemoveChild(object);
    Reparent(object, root, root->world, "lua_Object::Unlink");
    return 0;
}

int lua_Object::GetName(lua_State* state)
{
    if (!HasObject("GetName"))
        return 0;
    // Lua makes its own copy of the text, so the script's string does not depend on the object's
    // lifetime.
    lua_pushstring(state, m_pObject->name.c_str());
    return 1;
}

int lua_Object::GetParentName(lua_State* state)
{
    if (!HasObject("GetParentName"))
        return 0;
    // Comes from the name stored in the object and not through the parent pointer, so it needs no
    // null test for an object without a parent.
    lua_pushstring(state, m_pObject->parentName.c_str());
    return 1;
}

int lua_Object::IsAnimationStarted(lua_State* state)
{
    if (!HasObject("IsAnimationStarted"))
        return 0;
    // A bad argument still answers false, so a script can use the result directly in a condition;
    // only an empty wrapper returns no value.
    if (!TopIsString(state))
    {
        g_Log.Print("Object Error: bad parameter(1) at function lua_Object::IsAnimationStarted. "
                    "expected string\n");
        LogObjectName();
        lua_pushboolean(state, false);
        return 1;
    }
    const std::string name = PopString(state);
    lua_pushboolean(state, m_pAnimations->IsAnimationStarted(name));
    return 1;
}

int lua_Object::SetStartAnimationFromParent(lua_State* state)
{
    if (!HasObject("SetStartAnimationFromParent"))
        return 0;
    // The depth the stack should have at the end, taken before the two arguments are popped: a
    // depth of 2 on entry gives 0.
    const int expected = lua_gettop(state) - 2;
    bool flags[2];
    // Read from the top down, so flags[1] is filled first and flags[0] holds the first argument; i
    // + 1 is the argument's number as the script counts it.
    for (int i = 1; i >= 0; --i)
    {
        if (!TopIsBoolean(state))
        {
            g_Log.Print("Error at function lua_Object::SetStartAnimationFromParent bad parameter "
                        "%d expected boolean.\n",
                        i + 1);
            LogObjectName();
            return 0;
        }
        flags[i] = PopBoolean(state);
    }
    m_pObject->SetStartAnimationFromParent(flags[0], flags[1]);
    CheckNamed(state, "lua_Object::SetStartAnimationFromParent", expected);
    return 0;
}

int lua_Object::GetDistanceToUnit(lua_State* state)
{
    if (!HasObject("GetDistanceToUnit"))
        return 0;
    const int expected = lua_gettop(state);
    // The depth is tested first because index -1 refers to nothing on an empty stack.
    if (lua_gettop(state) == 0 || !lua_isuserdata(state, -1))
    {
        g_Log.Print(
            "Error at function lua_Object::GetDistanceToUnit bad parameter 1, expected unit.\n");
        LogObjectName();
        lua_pushnumber(state, 0);
        return 1;
    }
    // No unit class is bound yet, so no userdata is a unit: the distance to a unit's position
    // is measured here once units exist.
    lua_pop(state, 1);
    lua_pushnumber(state, 0);
    CheckNamed(state, "lua_Object::GetDistanceToUnit", expected);
    return 1;
}

// Answers one vector of radians, while the Rotate methods take degrees. The third component is
// always 0. The asin needs _13 between -1 and 1, as in a matrix without scale; beyond that it
// gives NaN.
int lua_Object::GetEulerAngles(lua_State* state)
{
    if (!HasObject("GetEulerAngles"))
        return 0;
    const int expected = lua_gettop(state) + 1;
    const D3DXMATRIX& w = m_pObject->world;
    const float x = std::asin(w._13);
    // A world matrix turned 30 degrees about Z has _21 = -0.5 and _22 = 0.866, so turn is -0.5236
    // and y becomes +0.5236. The sign is kept only when x reaches a quarter turn, where _13 is 1.
    const float turn = std::atan2(w._21, w._22);
    const float y = x >= 1.5707964f ? turn : -turn;
    LuaStack::PushVector(state, x, y, 0.0f);
    CheckNamed(state, "lua_Object::GetEulerAngles", expected);
    return 1;
}

int lua_Object::Clone(lua_State* state)
{
    if (!HasObject("Clone"))
        return 0;
    if (!TopIsString(state))
    {
        g_Log.Print("Object Error: bad parameters at function lua_Object::Clone\n");
        LogObjectName();
        return 0;
    }
    // The postfix is added to the source's name: "Tree" with "_2" makes "Tree_2". The copy goes to
    // the scene and the script gets no wrapper back.
    const std::string postfix = PopString(state);
    // A plain object, attached to the source's parent by the copy.
    m_pScene->AddObject(new Object(*m_pObject, m_pObject->name + postfix));
    return 0;
}

int lua_Object::OutputDebugInfo(lua_State* state)
{
    if (!HasObject("OutputDebugInfo"))
        return 0;
    const int expected = lua_gettop(state) - 1;
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Object Error: bad parameters at function lua_Object::OutputDebugInfo\n");
        LogObjectName();
        return 0;
    }
    // DrawDebugInfo tests this flag on each call, and the destructor prints its line only while it
    // is set.
    m_DebugOutput = PopBoolean(state);
    CheckNamed(state, "lua_Object::OutputDebugInfo", expected);
    return 0;
}

int lua_Object::SetBoundingBoxSize(lua_State* state)
{
    if (!HasObject("SetBoundingBoxSize"))
        return 0;
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        g_Log.Print("Object Error: bad parameters at function lua_Object::SetBoundingBoxSize\n");
        LogObjectName();
        return 0;
    }
    // The full edge length of the debug cube; DrawDebugInfo takes half of it to each side of the
    // position.
    m_BoundingBoxSize = static_cast<float>(PopNumber(state));
    CheckNamed(state, "lua_Object::SetBoundingBoxSize", expected);
    return 0;
}

int lua_Object::GetDistanceToCamera(lua_State* state)
{
    if (!HasObject("GetDistanceToCamera"))
        return 0;
    const Camera* camera = m_pScene->GetCurrentCamera();
    // A scene without a camera answers 0 after the log line, so the script still receives a
    // number.
    if (!camera)
    {
        g_Log.Print("Error at function lua_Object::GetDistanceToCamera, the scene has no "
                    "camera.\n");
        lua_pushnumber(state, 0);
        return 1;
    }
    lua_pushnumber(state, Distance(camera->GetWorldPosition(), m_pObject->GetWorldPosition()));
    return 1;
}

int lua_Object::SetAnimationSpeed(lua_State* state)
{
    if (!HasObject("SetAnimationSpeed"))
        return 0;
    // The speed is the second argument and therefore on top; the animation's name lies under it.
    if (!TopIsNumber(state))
    {
        g_Log.Print("Error: bad parameter(2) at function lua_Object::SetAnimationSpeeed. "
                    "expected number\n");
        LogObjectName();
        return 0;
    }
    const float speed = static_cast<float>(PopNumber(state));
    if (!TopIsString(state))
    {
        g_Log.Print("Error: bad parameter(1) at function lua_Object::SetAnimationSpeeed. "
                    "expected string\n");
        LogObjectName();
        return 0;
    }
    const std::string name = PopString(state);
    m_pAnimations->SetAnimationSpeed(name, speed);
    return 0;
}

int lua_Object::PrintHierarchyToLog(lua_State*)
{
    if (!HasObject("PrintHierarchyToLog"))
        return 0;
    // Depth first, each object before its children's subtrees.
    std::vector<std::pair<const Object*, size_t>> pending{{m_pObject, 0}};
    g_Log.Print("Hierarchy.\n");
    while (!pending.empty())
    {
        // The pair is copied, not referenced, because pop_back destroys the element. Children are
        // then pushed in reverse so that the first one is popped next. For A with children B and
        // D, where B holds C, the lines are "A", -"B", --"C", -"D".
        const auto [object, depth] = pending.back();
        pending.pop_back();
        g_Log.Print("%s\"%s\"\n", std::string(depth, '-').c_str(), object->name.c_str());
        for (auto child = object->children.rbegin(); child != object->children.rend(); ++child)
            pending.emplace_back(*child, depth + 1);
    }
    return 0;
}

// The depth is noted before CheckObjectArgument, which pops the argument and may raise an error,
// so it also runs ahead of HasObject.
int lua_Object::SetMatrixFrom(lua_State* state, const char* method, bool world)
{
    const int expected = lua_gettop(state) - 1;
    lua_Object* other = CheckObjectArgument(state, method);
    if (!other || !HasObject(Unqualified(method)))
        return 0;
    // Either source is written to this object's local matrix. With the world matrix, the two
    // objects coincide only if this object's parent has an identity world matrix; otherwise the
    // parent's transform is applied on top.
    m_pObject->local = world ? other->m_pObject->world : other->m_pObject->local;
    LocalChanged();
    CheckNamed(state, method, expected);
    return 0;
}

int lua_Object::SetMatrixFromObject(lua_State* state)
{
    return SetMatrixFrom(state, "lua_Object::SetMatrixFromObject", false);
}

int lua_Object::SetMatrixFromObjectAbs(lua_State* state)
{
    return SetMatrixFrom(state, "lua_Object::SetMatrixFromObjectAbs", true);
}

// Shared by the four Rotate methods. The axis is 'X', 'Y' or 'Z' for the object's own axes, or 'P'
// for the parent's Z; 'P' takes the last branch below and so builds a Z rotation as well.
int lua_Object::Rotate(lua_State* state, const char* method, char axis)
{
    if (!HasObject(Unqualified(method)))
        return 0;
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        g_Log.Print("Object Error: bad parameter (1) at function %s expected number\n", method);
        LogObjectName();
        return 0;
    }
    // Turns add up, since the result is multiplied into the present matrix. With 'P' the position
    // swings round the parent's origin too: 90 degrees takes a local position of (10, 0, 0) to (0,
    // 10, 0), while 'Z' leaves the position alone.
    const float angle = static_cast<float>(PopNumber(state)) * kDegreesToRadians;
    D3DXMATRIX rotation;
    if (axis == 'X')
        D3DXMatrixRotationX(&rotation, angle);
    else if (axis == 'Y')
        D3DXMatrixRotationY(&rotation, angle);
    else
        D3DXMatrixRotationZ(&rotation, angle);
    // The object's own axes turn; about the parent's Z the rotation comes after the local.
    if (axis == 'P')
        D3DXMatrixMultiply(&m_pObject->local, &m_pObject->local, &rotation);
    else
        D3DXMatrixMultiply(&m_pObject->local, &rotation, &m_pObject->local);
    // Unlike SetPosition, this does not recompute the world matrix here, so GetPosition and
    // GetEulerAngles may still answer from the old one.
    LocalChanged();
    CheckNamed(state, method, expected);
    return 0;
}

int lua_Object::RotateX(lua_State* state)
{
    return Rotate(state, "lua_Object::RotateX", 'X');
}

int lua_Object::RotateY(lua_State* state)
{
    return Rotate(state, "lua_Object::RotateY", 'Y');
}

int lua_Object::RotateZ(lua_State* state)
{
    return Rotate(state, "lua_Object::RotateZ", 'Z');
}

int lua_Object::RotateParentZ(lua_State* state)
{
    return Rotate(state, "lua_Object::RotateParentZ", 'P');
}

// Multiplies the present scale instead of replacing it: calling it twice with 2 makes the object
// four times as large. The scale goes in front of the local matrix, so the local position is kept.
int lua_Object::SetScale(lua_State* state)
{
    if (!HasObject("SetScale"))
        return 0;
    const int expected = lua_gettop(state) - 1;
    if (!TopIsNumber(state))
    {
        g_Log.Print(
            "Object Error: bad parameter (1) at function lua_Object::SetScale expected number\n");
        LogObjectName();
        return 0;
    }
    const float factor = static_cast<float>(PopNumber(state));
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, factor, factor, factor);
    D3DXMatrixMultiply(&m_pObject->local, &scale, &m_pObject->local);
    LocalChanged();
    CheckNamed(state, "lua_Object::SetScale", expected);
    return 0;
}
