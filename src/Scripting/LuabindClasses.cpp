// The luabind registrations of the engine classes the units' scripts use, their text functions
// and the glue of the methods that are not plain engine calls.
#include "Scripting/LuabindClasses.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"
#include "Utils/TuningControl.h"

#include <lua.hpp>
#include <luabind/get_main_thread.hpp>
#include <luabind/luabind.hpp>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace
{
// "0x" and the address in 16 upper-case digits: mingw's "%p" prints lower case.
std::string AddressText(const void* address)
{
    char text[24];
    std::snprintf(text, sizeof(text), "0x%016llX",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(address)));
    return text;
}

// The material's text begins "Object(" like an object's, not "Material(".
std::string MaterialText(const Material& material)
{
    return "Object(" + material.name + ", " + AddressText(&material) + ")";
}

std::string MeshText(const Mesh& mesh)
{
    return "Mesh(" + AddressText(&mesh) + ")";
}

std::string ObjectText(const Object& object)
{
    return "Object(" + object.name + ", " + AddressText(&object) + ")";
}

std::string GeomObjectText(const GeomObject& object)
{
    return "GeomObject(" + object.name + ", " + AddressText(&object) + ")";
}

std::string SceneText(const Scene& scene)
{
    return "Scene(" + AddressText(&scene) + ")";
}

std::string ObjectName(const Object& object)
{
    return object.name;
}

// Null (nil in Lua) outside the meshes: the engine call does not check the index. Taken signed
// so that a negative index is refused as well on either word size.
Mesh* GetMeshInRange(const GeomObject& object, int64_t index)
{
    const size_t count = object.GetNumMeshes();
    if (index < 0 || static_cast<uint64_t>(index) >= count)
    {
        g_Log.Print("Error at function GeomObject::GetMesh, mesh number must be in range [%d, "
                    "%d].\n",
                    0, static_cast<int>(count) - 1);
        return nullptr;
    }
    return object.GetMesh(static_cast<uint32_t>(index));
}

// The tuning link of a Lua function: calls it with the value and drops its results. Its
// failures are logged here, so that none reaches the tuning tree, the frame or the script
// that made the link. The function is held through the main thread, because a link lives on
// after the coroutine that made it has gone.
class LuaParameterLink
{
public:
    explicit LuaParameterLink(const luabind::object& function)
    {
        lua_State* main = luabind::get_main_thread(function.interpreter());
        function.push(main);
        m_Function = luabind::object(luabind::from_stack(main, -1));
        lua_pop(main, 1);
    }

    void operator()(float value)
    {
        try
        {
            luabind::object results = m_Function(value);
        }
        catch (const luabind::error& e)
        {
            // The message is on the stack of the thread that made the call.
            lua_State* L = e.state();
            const char* message = lua_tostring(L, -1);
            g_Log.Print("LUA: %s\n", message ? message : "(error object is not a string)");
            lua_pop(L, 1);
        }
        catch (const std::exception& e)
        {
            g_Log.Print("LUA: %s\n", e.what());
        }
    }

private:
    luabind::object m_Function;
};

void AddLuaParameterLink(TuningControl& tuning, const std::string& path,
                         const luabind::object& function)
{
    tuning.AddParameterLink(path, TuningControl::Callback1(LuaParameterLink(function)));
}

float GetTuningValue(TuningControl& tuning, const std::string& path, float defaultValue)
{
    return *tuning.GetValue(path, defaultValue);
}

template <class T> void SetGlobalReference(lua_State* L, const char* name, T* object)
{
    if (object)
    {
        luabind::globals(L)[name] = object;
        return;
    }
    lua_pushnil(L);
    lua_setglobal(L, name);
}
} // namespace

void RegisterLuabindClasses(lua_State* L)
{
    using luabind::class_;
    luabind::open(L);
    luabind::module(L)[class_<Material>("Material")
                           .def("__tostring", &MaterialText)
                           .def("SetEffectNameTemplate", &Material::SetEffectNameTemplate),
                       class_<Mesh>("Mesh")
                           .def("__tostring", &MeshText)
                           .def("GetMaterial", &Mesh::GetMaterial)
                           .def("SetEnableHardwareSkinning", &Mesh::SetEnableHardwareSkinning),
                       class_<Object>("Object")
                           .def("__tostring", &ObjectText)
                           .def("GetName", &ObjectName)
                           .def("StartMatrixAnimation", &Object::StartMatrixAnimation)];
    RegisterLuabindSceneClasses(L);
    // No text function: luabind's own names the class and the address.
    luabind::module(L)[class_<TuningControl>("TuningControl")
                           .def("AddParameterLink", &AddLuaParameterLink)
                           .def("Get", &GetTuningValue)];
}

void RegisterLuabindSceneClasses(lua_State* L)
{
    using luabind::class_;
    luabind::module(L)[class_<GeomObject, luabind::bases<Object>>("GeomObject")
                           .def("__tostring", &GeomObjectText)
                           .def("GetNumMeshes", &GeomObject::GetNumMeshes)
                           .def("GetMesh", &GetMeshInRange)
                           .def("SetEnableHardwareSkinning", &GeomObject::SetEnableHardwareSkinning)
                           .def("SetVisible", &GeomObject::SetVisible)
                           .def("EnableAmbient", &GeomObject::EnableAmbient),
                       class_<Scene>("Scene")
                           .def("__tostring", &SceneText)
                           .def("GetGeomObject", &Scene::GetGeomObject)];
}

void SetLuabindGlobal(lua_State* L, const char* name, Scene* scene)
{
    SetGlobalReference(L, name, scene);
}

void SetLuabindGlobal(lua_State* L, const char* name, TuningControl* tuning)
{
    SetGlobalReference(L, name, tuning);
}
