// UnitController: the units' start-up, their Lua state, script files, error listings and the
// scripts' natives.
#include "Scripting/UnitController.h"

#include "Scene/GeomObject.h"
#include "Scene/LuaStack.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Scripting/LuaCoroutine.h"
#include "Scripting/LuabindClasses.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"
#include "Scripting/lua_Object.h"
#include "Scripting/lua_Proxy.h"
#include "Scripting/lua_Scene.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
void OpenLibraries(lua_State* state)
{
    static const struct
    {
        lua_CFunction open;
        const char* name;
    } kLibraries[] = {
        {luaopen_base, ""},
        {luaopen_table, LUA_TABLIBNAME},
        {luaopen_string, LUA_STRLIBNAME},
        {luaopen_math, LUA_MATHLIBNAME},
        {luaopen_bit, LUA_BITLIBNAME},
    };
    for (const auto& library : kLibraries)
    {
        // Each opener runs as a Lua function with its library's name as argument and registers its
        // own globals; its results are dropped.
        lua_pushcfunction(state, library.open);
        lua_pushstring(state, library.name);
        lua_call(state, 1, 0);
    }
    // Opening the compiler's library is what switches the compiler on; the library itself stays
    // out of the scripts' reach.
    lua_pushcfunction(state, luaopen_jit);
    lua_pushstring(state, LUA_JITLIBNAME);
    lua_call(state, 1, 0);
    lua_pushnil(state);
    lua_setglobal(state, LUA_JITLIBNAME);
}

// The line number of a message as the pattern ".*:(\d+):.*" captures it: the last run of digits
// standing between two colons, in a message without line breaks (the pattern's '.' crosses
// none). Written out because the library's matcher recurses once a character, and a script's
// message may be long. False without a match or for a number no int holds.
bool FindErrorLine(const std::string& message, int& line)
{
    if (message.find_first_of("\r\n") != std::string::npos)
        return false;
    // Scanning from the end finds the match that the pattern's greedy start would. In `[string
    // "a"]:12: bad` the last colon closes the digits 12, which another colon opens.
    for (size_t close = message.size(); close-- > 0;)
    {
        if (message[close] != ':')
            continue;
        size_t open = close;
        while (open > 0 && message[open - 1] >= '0' && message[open - 1] <= '9')
            --open;
        // No digits, digits that begin the message, or digits after something other than a colon:
        // try the next colon to the left.
        if (open == close || open == 0 || message[open - 1] != ':')
            continue;
        int64_t value = 0;
        for (size_t i = open; i < close; ++i)
        {
            value = value * 10 + (message[i] - '0');
            // Checked after each digit, so the 64-bit value cannot overflow however long the run
            // is. Too large a number ends the search instead of falling back to an earlier one.
            if (value > INT32_MAX)
                return false;
        }
        line = static_cast<int>(value);
        return true;
    }
    return false;
}

// Line `number` (from 1) of a text whose lines end in "\r\n"; empty past the end.
std::string ScriptLine(const char* text, int64_t number)
{
    const char* start = text;
    for (int64_t i = 1; i < number; ++i)
    {
        const char* end = strstr(start, "\r\n");
        if (!end)
            return std::string();
        start = end + 2;
    }
    const char* end = strstr(start, "\r\n");
    return end ? std::string(start, end) : std::string(start);
}
} // namespace

bool UnitController::InitLuaState(Scene* scene, TuningControl* tuning,
                                  const std::string& scriptName,
                                  const std::string& surfaceCacheName)
{
    m_pScene = scene;
    // A unit scene set before the start-up is kept.
    if (!m_pUnitScene)
        m_pUnitScene = scene;
    m_ScriptName = scriptName;
    m_SurfaceCacheName = surfaceCacheName;
    // Stays false on every early return below, so a start-up that failed halfway does not count as
    // ready.
    m_Initialized = false;
    if (!CreateLuaState())
        return false;
    lua_State* state = m_pLuaState;

    lua_Proxy::Register(state);
    lua_Proxy* proxy = ScriptClass<lua_Proxy>::PushNew(state);
    if (!proxy)
        return false;
    // Takes the userdata off the stack. From here the global is the reference that keeps the
    // object behind m_pProxy alive.
    lua_setglobal(state, "Proxy");
    lua_Scene::Register(state);
    lua_Object::Register(state);
    lua_GeomObject::Register(state);
    m_pProxy = proxy;
    proxy->m_pScene = scene;
    proxy->m_pTuning = tuning;

    RegisterLuabindClasses(state);
    SetLuabindGlobal(state, "UnitScene", m_pUnitScene);
    SetLuabindGlobal(state, "Ctrl", tuning);
    // Copied once, before any script runs; the proxy does not see names added to the controller's
    // list afterwards.
    for (const NamedScene& named : m_NamedScenes)
        proxy->m_NamedScenes.push_back({named.scene, nullptr, named.name});

    CUnit::Register(state);
    UnitManager::Register(state);
    UnitManager* manager = ScriptClass<UnitManager>::PushNew(state);
    if (!manager)
        return false;
    lua_setglobal(state, "Manager");
    m_pManager = manager;
    manager->m_pScene = m_pUnitScene;
    // The manager gets the address of a member that is filled only later, in InitRegularNet, so
    // the controller must stay where it is while the manager is used.
    manager->m_pSurface = &m_Surface;

    RegisterNativeFunctions(state);
    // Runs before the scene script, which can then use what it defines. The natives are already
    // registered, so both scripts can call them while loading.
    if (!RunLuaFiles(state, "UnitUtil.lua"))
        return false;
    if (!RunLuaFiles(state, m_ScriptName.c_str(), &m_ScriptText))
        return false;
    // Comes after the scene script and before the walk surface, so globals set by either the
    // script or its Init are in place when InitRegularNet reads them.
    if (!proxy->OnInit(state))
        return false;
    // Without a walk surface the units still start; they only stand where they are put.
    if (m_WalkSurfaceWanted)
        InitRegularNet(state);
    if (!InitUnitManager())
        return false;
    m_Initialized = true;
    return true;
}

bool UnitController::InitUnitManager()
{
    lua_State* state = m_pLuaState;
    const int depth = lua_gettop(state);
    // Pushes the manager and then its Init, which the call below takes as the function at -1 and
    // its self argument at -2.
    LuaCoroutine::PushField(state, LUA_GLOBALSINDEX, "Manager");
    LuaCoroutine::PushField(state, -1, "Init");
    const LuaCoroutine::Result result = LuaCoroutine::Call(state, -1, -2, "Manager_Coroutine");
    // What Init returned is not used.
    lua_settop(state, depth);
    if (result.outcome == LuaCoroutine::Outcome::Raised)
    {
        g_Log.Print("Error in UnitManager:Init()\n");
        // An empty vector may have no data pointer, so the listing gets an empty text instead.
        ReportLuaError(m_ScriptName.c_str(), m_ScriptText.empty() ? "" : m_ScriptText.data(),
                       result.message.c_str());
    }
    return result.outcome == LuaCoroutine::Outcome::Finished;
}

bool UnitController::CreateLuaState()
{
    m_pLuaState = luaL_newstate();
    if (!m_pLuaState)
        return false;
    lua_State* state = m_pLuaState;
    const int depth = lua_gettop(state);
    OpenLibraries(state);
    lua_getglobal(state, LUA_MATHLIBNAME);
    lua_getfield(state, -1, "randomseed");
    // Drops the math table from under the function, leaving the function alone for the call.
    lua_remove(state, -2);
    lua_pushnumber(state, SeedFromRandom(rand()));
    // The result is ignored: the state is usable even if seeding fails.
    lua_pcall(state, 1, 0, 0);
    LuaStack::CheckNamed(state, "InitLuaState", depth);
    return true;
}

namespace
{
// A script's number truncated toward zero, held inside an int; 0 when it is no number.
int CountFromGlobal(lua_State* state, const char* name)
{
    lua_getglobal(state, name);
    // The type is tested first because Lua would also convert a numeric string; such a string
    // counts as 0 here.
    double value = lua_type(state, -1) == LUA_TNUMBER ? lua_tonumber(state, -1) : 0.0;
    lua_pop(state, 1);
    if (std::isnan(value))
        return 0;
    // Converting a double outside the int range is undefined in C++, hence the limits before the
    // cast.
    value = std::max(std::min(value, double(INT_MAX)), double(INT_MIN));
    return static_cast<int>(value);
}

// A count derived in single precision, held inside an int: too many cells stay too many.
int CountFromFloat(float cells)
{
    if (std::isnan(cells))
        return 0;
    // The largest float below 2 to the 31st. INT_MAX itself has no exact float and would round up
    // past the range of an int.
    if (cells >= 2147483520.0f)
        return INT_MAX;
    if (cells <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(cells);
}
} // namespace

bool UnitController::InitRegularNet(lua_State* state)
{
    // An object set beforehand wins and its name is published to the scripts; otherwise the
    // scripts' global names the object.
    if (m_pSurfaceObject)
    {
        lua_pushstring(state, m_pSurfaceObject->GetName().c_str());
        lua_setglobal(state, "UnitSurface");
    }
    else
    {
        lua_getglobal(state, "UnitSurface");
        if (lua_type(state, -1) == LUA_TSTRING && m_pScene)
            m_pSurfaceObject = m_pScene->GetGeomObject(lua_tostring(state, -1));
        lua_pop(state, 1);
    }
    if (m_pSurfaceObject)
        m_pSurfaceObject->SetVisible(false, false);

    lua_getglobal(state, "LoadSurface");
    // Only a real boolean true loads the cache; a number or a string does not.
    const bool load = lua_type(state, -1) == LUA_TBOOLEAN && lua_toboolean(state, -1);
    lua_pop(state, 1);
    if (load)
    {
        const SurfaceHash hash = ComputeSurfaceHash();
        if (m_Surface.Load(m_SurfaceCacheName, hash.x, hash.y, hash.z))
        {
            // The cache is tried before the check for a surface object, so the pointer can be null
            // here, with the hash at its start values.
            m_Surface.Finish(m_pSurfaceObject);
            return true;
        }
    }

    // "SaveSurface" is read by the scripts' contract only: no cache is ever written.
    int width = CountFromGlobal(state, "WidthCells");
    int height = CountFromGlobal(state, "HeightCells");
    if (!m_pSurfaceObject)
    {
        g_Log.Print("Error while initializing units. \"UnitSurface\" was not set.\n");
        g_Log.Print("\tSet value like UnitSurface = \"Plane01\";.\n");
        return false;
    }
    // One count below 1 is enough to have both derived, and the other given count is then replaced
    // too.
    if (width < 1 || height < 1)
    {
        lua_getglobal(state, "CellSize");
        const float cellSize =
            lua_type(state, -1) == LUA_TNUMBER ? float(lua_tonumber(state, -1)) : 10.0f;
        lua_pop(state, 1);
        const D3DXVECTOR3 low = m_pSurfaceObject->GetHierarchyBoundsMin(false);
        const D3DXVECTOR3 high = m_pSurfaceObject->GetHierarchyBoundsMax(false);
        // A cell size of zero or less leaves the counts as they were read. Otherwise fractions are
        // cut: an extent of 255 with a cell size of 10 gives 25 cells.
        if (cellSize > 0.0f)
        {
            const float scale = 1.0f / cellSize;
            width = CountFromFloat((high.x - low.x) * scale);
            height = CountFromFloat((high.y - low.y) * scale);
        }
    }
    g_Log.Print("Generating surface %s at UnitController::InitRegularNet.\n",
                m_SurfaceCacheName.c_str());
    return m_Surface.Generate(m_pSurfaceObject, width, height);
}

UnitController::SurfaceHash UnitController::ComputeSurfaceHash() const
{
    SurfaceHash hash;
    if (!m_pSurfaceObject || m_pSurfaceObject->GetNumMeshes() == 0)
        return hash;
    if (m_pSurfaceObject->GetNumMeshes() > 1)
        return SurfaceHash{0, 0, 0};
    const Mesh* mesh = m_pSurfaceObject->GetMesh(0);
    std::vector<D3DXVECTOR3> positions(mesh->GetVertexCount());
    // Just the positions are copied, three floats a vertex, which matches the size of the buffer.
    mesh->CopyVerticesAsFVF(positions.data(),
                            static_cast<uint32_t>(positions.size() * sizeof(D3DXVECTOR3)),
                            D3DFVF_XYZ);
    for (const D3DXVECTOR3& position : positions)
    {
        // The raw bits are folded, not the values, so the slightest change of a coordinate changes
        // its word. The order of the vertices does not matter, and two equal coordinates cancel
        // out: x = 1.0 twice leaves hash.x at its start value.
        uint32_t bits[3];
        std::memcpy(bits, &position, sizeof(bits));
        hash.x ^= bits[0];
        hash.y ^= bits[1];
        hash.z ^= bits[2];
    }
    return hash;
}

double UnitController::SeedFromRandom(int randomValue)
{
    // The factor is the largest float not above FLT_MAX / 32767.
    const float factor = 1.0384909e34f;
    // 0 gives -FLT_MIN and 32767 gives nearly FLT_MAX, still finite because the factor was rounded
    // down. For other values the subtraction is too small to change the float.
    const float seed = static_cast<float>(randomValue) * factor - FLT_MIN;
    return seed;
}

void UnitController::RegisterNativeFunctions(lua_State* state)
{
    lua_register(state, "_ToLog", &ToLog);
    lua_register(state, "_DebugBreak", &DebugBreak);
    lua_register(state, "dofileFromStorage", &DofileFromStorage);
}

bool UnitController::RunLuaFiles(lua_State* state, const char* fileName, std::vector<char>* text)
{
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(fileName);
    if (!file)
    {
        g_Log.Print("Error at UnitController::RunLuaFiles failed to open file '%s'\n", fileName);
        return false;
    }
    const uint32_t size = file->GetSize();
    // The extra zero ends the text, which the loader and the listing both read as a C string.
    std::vector<char> buffer(static_cast<size_t>(size) + 1, 0);
    // Read takes a signed count, so the size is capped; anything beyond the cap stays zero.
    file->Read(buffer.data(), static_cast<int32_t>(std::min<uint32_t>(size, INT32_MAX)));
    // Closed before the chunk runs, so no file is held open while it loads further scripts or
    // fails.
    storage.Close(file);
    // Filled before the chunk runs, so the caller has the text even when the script fails.
    if (text)
        *text = buffer;

    // The chunk is named after its own text: Lua's messages start with its first line.
    if (luaL_loadstring(state, buffer.data()) != 0 || lua_pcall(state, 0, LUA_MULTRET, 0) != 0)
    {
        size_t length = 0;
        const char* message = lua_tolstring(state, -1, &length);
        // Copied before the pop, after which Lua may free the string. An error value that is
        // neither string nor number gives an empty message.
        const std::string copy = message ? std::string(message, length) : std::string();
        lua_pop(state, 1);
        ReportLuaError(fileName, buffer.data(), copy.c_str());
        return false;
    }
    // Whatever the chunk returned is still on the stack.
    return true;
}

void UnitController::ReportLuaError(const char* fileName, const char* text, const char* message)
{
    g_Log.Print("[%s] %s\n", fileName, message);
    const std::string whole(message);
    const size_t colon = whole.rfind(':');
    const std::string mark =
        " <<<---" + (colon == std::string::npos ? std::string() : whole.substr(colon));
    int line = 0;
    if (!FindErrorLine(whole, line))
        return;
    // Counted in 64 bits because two lines past the largest int would overflow. Lines past the end
    // of the script are printed with their number and no text.
    for (int64_t j = std::max<int64_t>(1, int64_t(line) - 2); j <= int64_t(line) + 2; ++j)
        g_Log.Print("%u: %s%s\n", static_cast<unsigned>(j), ScriptLine(text, j).c_str(),
                    j == line ? mark.c_str() : "");
}

int UnitController::ToLog(lua_State* state)
{
    // With several arguments only the last one is written.
    if (lua_gettop(state) == 0)
    {
        g_Log.Print("\n");
        return 0;
    }
    // Anything but a string or number writes an empty line.
    const char* text = lua_tostring(state, -1);
    g_Log.Print("%s", text ? text : "");
    g_Log.Print("\n");
    lua_pop(state, 1);
    return 0;
}

int UnitController::DebugBreak(lua_State*)
{
    // Does nothing, so scripts that call it simply run on.
    return 0;
}

int UnitController::DofileFromStorage(lua_State* state)
{
    // A name that is no string names no file.
    const char* name = lua_gettop(state) > 0 ? lua_tostring(state, -1) : nullptr;
    // The result is not passed on: a failure appears in the log and the calling script continues.
    RunLuaFiles(state, name ? name : "");
    if (lua_gettop(state) > 0)
        lua_pop(state, 1);
    // Returning 0 makes Lua discard what the chunk left on the stack, so the caller gets no
    // values.
    return 0;
}
