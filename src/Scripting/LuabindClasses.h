// The engine classes the units' scripts reach through luabind -- materials, meshes, objects,
// geometry objects, the scene and the tuning tree -- and the globals that hand them to Lua.
#pragma once

struct lua_State;
class Scene;
class TuningControl;

// Opens luabind on the state (its main thread) and registers Material, Mesh and Object, then
// the scene classes, then TuningControl. Objects reach Lua as references: Lua owns none of
// them and can make none.
void RegisterLuabindClasses(lua_State* L);
// GeomObject (on Object) and Scene; luabind must be open on the state and Object registered.
void RegisterLuabindSceneClasses(lua_State* L);

// The global as a luabind reference to the object, nil for null; the classes must be
// registered.
void SetLuabindGlobal(lua_State* L, const char* name, Scene* scene);
void SetLuabindGlobal(lua_State* L, const char* name, TuningControl* tuning);
