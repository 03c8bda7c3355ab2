// UnitController: the owner of the units' Lua state and of what the scripts talk to, with the Lua
// machinery every script class uses: creating and seeding the state, running script files from
// the main storage, the numbered error listings and the natives the scripts get; and the start-up
// that fills the state.
#pragma once

#include "Scripting/WalkSurface.h"

#include <cstdint>
#include <string>
#include <vector>

struct lua_State;
class GeomObject;
class Scene;
class TuningControl;
class UnitManager;
class lua_Proxy;

class UnitController
{
public:
    // An extra scene the scripts reach by name.
    struct NamedScene
    {
        std::string name;
        Scene* scene = nullptr;
    };

    // The start-up, once per controller: the state, the proxy in the global "Proxy", the wrapper
    // and luabind classes with the globals "UnitScene" and "Ctrl", the unit classes with the
    // manager in the global "Manager", the natives, then "UnitUtil.lua", the scene script (its
    // text kept), Proxy:Init, the walk surface and Manager:Init, after which the units may be
    // updated. False at the first step that fails; every failure is in the log.
    bool InitLuaState(Scene* scene, TuningControl* tuning, const std::string& scriptName,
                      const std::string& surfaceCacheName);

    // Runs Manager:Init in the coroutine "Manager_Coroutine". False, with the failure in the log
    // (an error raised by Init with the scene script's listing), when it did not finish.
    bool InitUnitManager();

    // A fresh state with base (and coroutine), table, string, math and bit opened -- nothing that
    // reaches files, processes, native code or the debugger -- and math.random seeded from the C
    // runtime's rand(). False when no state could be made; the controller then keeps none.
    bool CreateLuaState();

    // Sets the globals "_ToLog", "_DebugBreak" and "dofileFromStorage".
    static void RegisterNativeFunctions(lua_State* state);

    // Reads a script through the main storage and runs it as one chunk; errors are reported in
    // the log. When `text` is given it receives the file's text with a terminating zero.
    static bool RunLuaFiles(lua_State* state, const char* fileName,
                            std::vector<char>* text = nullptr);

    // "[file] message", then up to five numbered lines of the script round the line the message
    // names, the failing one marked with the message's tail.
    static void ReportLuaError(const char* fileName, const char* text, const char* message);

    // The three words that tie a walk-surface cache to the surface object.
    struct SurfaceHash
    {
        uint32_t x = 0xAAAAAAAA;
        uint32_t y = 0xBBBBBBBB;
        uint32_t z = 0xCCCCCCCC;
    };

    // Prepares the walk surface over the surface object (named by the global "UnitSurface"
    // when not set): from the cache when the global "LoadSurface" is true and the cache matches
    // the object, else generated with the counts of "WidthCells" and "HeightCells", or those
    // derived from "CellSize". True when it was loaded or generated.
    bool InitRegularNet(lua_State* state);

    // The vertex positions of the surface object's one mesh folded into three words; the start
    // values without an object or mesh, zeros for more than one mesh.
    SurfaceHash ComputeSurfaceHash() const;

    // The number math.randomseed gets for a value of rand(): spread in single precision over the
    // whole float range.
    static double SeedFromRandom(int randomValue);

    // Not owned.
    Scene* m_pScene = nullptr;
    // The units' scene; the scene above unless set before. Not owned.
    Scene* m_pUnitScene = nullptr;
    // Kept until the process ends: nothing closes it.
    lua_State* m_pLuaState = nullptr;
    // Both belong to their Lua userdata, held by the globals "Manager" and "Proxy".
    UnitManager* m_pManager = nullptr;
    lua_Proxy* m_pProxy = nullptr;
    // Whether the per-frame update may run.
    bool m_Initialized = false;
    // The scene script's text, kept for the listings of its later errors.
    std::vector<char> m_ScriptText;
    std::string m_ScriptName;
    std::string m_SurfaceCacheName;
    // The object the walk surface is built over. Not owned.
    GeomObject* m_pSurfaceObject = nullptr;
    std::vector<NamedScene> m_NamedScenes;
    WalkSurface m_Surface;
    bool m_WalkSurfaceWanted = true;

private:
    static int ToLog(lua_State* state);
    static int DebugBreak(lua_State* state);
    static int DofileFromStorage(lua_State* state);
};
