// The script methods of lua_GeomObject only: cloning, visibility, mesh and skeletal animations
// and the meshes' materials.
#include "Scripting/lua_Object.h"

#include "Graphics/Material.h"
#include "Scene/AnimationController.h"
#include "Scene/GeomObject.h"
#include "Scene/LuaStack.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

#include <lua.hpp>

#include <string>

using namespace LuaStack;

// The cast is unchecked, so it relies on the wrapper holding a GeomObject. The script methods call
// HasObject before they get here.
GeomObject* lua_GeomObject::Geom() const
{
    return static_cast<GeomObject*>(m_pObject);
}

// Reads the name straight through m_pObject, so it may be called only once HasObject has
// succeeded.
void lua_GeomObject::LogGeomName() const
{
    g_Log.Print("\tlua_GeomObject name: \"%s\"\n", m_pObject->name.c_str());
}

// Turns the number on top of the stack into an index that MeshInRange can judge: 2.7 becomes 2 and
// -1 becomes 4294967295. Nothing is reported here.
uint32_t lua_GeomObject::PopMeshIndex(lua_State* state) const
{
    const double number = PopNumber(state);
    // Truncated to 64 bits, then to 32: a negative index lies past every mesh.
    if (!(number > -9.2e18 && number < 9.2e18))
        return UINT32_MAX;
    // The range test above keeps this conversion defined. It is written in negated form so that
    // NaN, which fails both comparisons, also ends up as UINT32_MAX.
    return static_cast<uint32_t>(static_cast<int64_t>(number));
}

// Guards every GetMesh call in these methods. The index is unsigned, so one comparison covers both
// ends. An object without meshes refuses every index and logs the range as [0, -1].
bool lua_GeomObject::MeshInRange(uint32_t index, const char* method) const
{
    const size_t count = Geom()->GetNumMeshes();
    if (index < count)
        return true;
    g_Log.Print("Error at function %s, mesh number must be in range [%d, %d].\n", method, 0,
                static_cast<int>(count) - 1);
    LogGeomName();
    return false;
}

// The last argument lies on top of the stack, so the end frame comes off before the start frame.
// On false the end frame may already have been popped, so callers give up rather than try the
// arguments again.
bool lua_GeomObject::PopFrames(lua_State* state, int32_t& startFrame, int32_t& endFrame)
{
    if (!TopIsNumber(state))
        return false;
    endFrame = PopInteger(state);
    if (!TopIsNumber(state))
        return false;
    startFrame = PopInteger(state);
    return true;
}

// Returns 0, the number of Lua results, so a caller can log and leave in one statement. The script
// goes on running, as no Lua error is raised.
int lua_GeomObject::BadAnimationParameters(const char* method) const
{
    g_Log.Print("lua_GeomObject Error: bad parameters at function %s\n", method);
    LogGeomName();
    return 0;
}

int lua_GeomObject::Clone(lua_State* state)
{
    if (!HasObject("Clone"))
        return 0;
    if (!TopIsString(state))
    {
        g_Log.Print("Object Error: bad parameters at function lua_GeomObject::Clone\n");
        LogObjectName();
        return 0;
    }
    // The script passes the postfix first and the parent name second, so the parent name is popped
    // first.
    const std::string parentName = PopString(state);
    if (!TopIsString(state))
    {
        g_Log.Print("Object Error: bad parameters at function lua_GeomObject::Clone\n");
        LogObjectName();
        return 0;
    }
    const std::string postfix = PopString(state);
    // Without an object of that name the copy hangs under the source's own parent.
    Object* parent = m_pScene->GetObject(parentName, ObjectType::Object);
    GeomObject::Clone(Geom(), postfix, m_pScene, parent, true, true, true);
    return 0;
}

int lua_GeomObject::IsVisible(lua_State* state)
{
    if (!HasObject("IsVisible"))
        return 0;
    // The script gets a boolean here, but no result at all when HasObject fails.
    lua_pushboolean(state, Geom()->IsVisible());
    return 1;
}

int lua_GeomObject::SetVisible(lua_State* state)
{
    if (!HasObject("SetVisible"))
        return 0;
    if (!TopIsBoolean(state))
    {
        g_Log.Print("Object Error: bad parameters at function lua_GeomObject::SetVisible\n");
        LogObjectName();
        return 0;
    }
    Geom()->SetVisible(PopBoolean(state), true);
    return 0;
}

int lua_GeomObject::AddMeshAnimation(lua_State* state)
{
    if (!HasObject("AddMeshAnimation"))
        return 0;
    // The stack height that should remain once the three arguments are popped, taken before any
    // pop and handed to CheckNamed at the end. A height of 4 gives 1.
    const int expected = lua_gettop(state) - 3;
    int32_t startFrame = 0, endFrame = 0;
    // The order of the tests matters: the name is on top only after PopFrames has removed both
    // frames.
    if (!PopFrames(state, startFrame, endFrame) || !TopIsString(state))
        return BadAnimationParameters("lua_GeomObject::AddMeshAnimation");
    const std::string name = PopString(state);
    m_pAnimations->AddMeshAnimation(name, Geom(), startFrame, endFrame);
    CheckNamed(state, "lua_GeomObject::AddMeshAnimation", expected);
    return 0;
}

int lua_GeomObject::AddSkeletalAnimation(lua_State* state)
{
    if (!HasObject("AddSkeletalAnimation"))
        return 0;
    // Four arguments here, as a bone name stands between the animation name and the frames.
    const int expected = lua_gettop(state) - 4;
    int32_t startFrame = 0, endFrame = 0;
    if (!PopFrames(state, startFrame, endFrame) || !TopIsString(state))
        return BadAnimationParameters("lua_GeomObject::AddSkeletalAnimation");
    const std::string boneName = PopString(state);
    if (!TopIsString(state))
        return BadAnimationParameters("lua_GeomObject::AddSkeletalAnimation");
    const std::string name = PopString(state);
    // Unlike the mesh animation, which gets the object itself, this call passes the scene with the
    // names of the bone and the object.
    m_pAnimations->AddSkeletalAnimation(name, startFrame, endFrame, m_pScene, boneName,
                                        m_pObject->name);
    CheckNamed(state, "lua_GeomObject::AddSkeletalAnimation", expected);
    return 0;
}

int lua_GeomObject::SetMaterial(lua_State* state)
{
    if (!HasObject("SetMaterial"))
        return 0;
    const int expected = lua_gettop(state) - 2;
    if (!TopIsNumber(state))
    {
        g_Log.Print("lua_GeomObject Error: bad parameter 2 at function lua_GeomObject::SetMaterial "
                    "expected number.\n");
        LogGeomName();
        return 0;
    }
    // The index is popped now, to reach the material name below it, but is tested only after the
    // material is found. A call with both wrong therefore logs just the missing material.
    const uint32_t index = PopMeshIndex(state);
    if (!TopIsString(state))
    {
        g_Log.Print("lua_GeomObject Error: bad parameter 1 at function lua_GeomObject::SetMaterial "
                    "expected string.\n");
        LogGeomName();
        return 0;
    }
    const std::string materialName = PopString(state);
    Material* material = m_pScene->GetMaterial(materialName);
    if (!material)
    {
        g_Log.Print("Error at function lua_GeomObject::SetMaterial, no material with name %s.\n",
                    materialName.c_str());
        LogGeomName();
        return 0;
    }
    if (!MeshInRange(index, "lua_GeomObject::SetMaterial"))
        return 0;
    // As a mesh takes its material when it is built; its effect binding follows the material.
    Geom()->GetMesh(index)->SetMaterial(material);
    CheckNamed(state, "lua_GeomObject::SetMaterial", expected);
    return 0;
}

int lua_GeomObject::GetMaterialName(lua_State* state)
{
    if (!HasObject("GetMaterialName"))
        return 0;
    // Nothing is subtracted, because the one number popped is replaced by the one string pushed
    // and the height ends where it began.
    const int expected = lua_gettop(state);
    if (!TopIsNumber(state))
    {
        g_Log.Print("lua_GeomObject Error: bad parameter 1 at function "
                    "lua_GeomObject::GetMaterialName expected number.\n");
        LogGeomName();
        return 0;
    }
    const uint32_t index = PopMeshIndex(state);
    // Stays empty for an index out of range or a mesh without a material, so the script still
    // receives a string in both cases. Only a missing object or an argument that is no number
    // gives no result.
    std::string name;
    if (MeshInRange(index, "lua_GeomObject::GetMaterialName"))
    {
        const Material* material = Geom()->GetMesh(index)->GetMaterial();
        if (material)
            name = material->GetName();
    }
    // Lua makes its own copy of the text, so the local string may go out of scope afterwards.
    lua_pushstring(state, name.c_str());
    CheckNamed(state, "lua_GeomObject::GetMaterialName", expected);
    return 1;
}
