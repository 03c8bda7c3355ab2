// The shipped pedestrian scripts on the shipped pedestrians' pack, laid into the renderer's test
// scene with its block's crossing lanes, with the real units: a minute of the city's frame at 30
// frames a second on a fixed-step clock, run once for the suite, and what the walkers did in it.
#include "ScriptTestSupport.h"

#include "Graphics/GraphicsTest.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitController.h"
#include "Scripting/UnitManager.h"
#include "Scripting/lua_Proxy.h"
#include "Utils/Storage.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr int kFramesPerSecond = 30;
constexpr int kSeconds = 60;
// How far a walker's centre may stray from its track: its radius and a little more.
constexpr float kTrackSlack = 0.5f;
// How far a walker on the surface may be above or below it while its height follows.
constexpr float kHeightSlack = 0.25f;

// Records the scripts' messages to the city's crosswalks.
class MessageLog : public lua_Proxy::MessageListener
{
public:
    void OnMessage(std::string& message) override { messages.push_back(message); }
    std::vector<std::string> messages;
};

// Watches the scripts' own tables each frame: a door taken again within its rest after its
// release, and walkers that change zones without having been hidden in between.
const char kWatch[] = R"(
Watch = {doors = {}, taken = 0, reuses = {}, zoneChanges = 0, seen = {}}
function WatchFrame()
    local now = Proxy:GetTime()
    for _, zone in ipairs(Zones) do
        for _, door in ipairs(zone.doors) do
            local last = Watch.doors[door] or {}
            local taken = door.occupied and (not last.occupied or door.lastUse ~= last.lastUse)
            if taken then Watch.taken = Watch.taken + 1 end
            if taken and door.lastUse and now - door.lastUse < DoorUseInterval then
                table.insert(Watch.reuses, string.format("door %d at %.2f, released at %.2f",
                    door.index, now, door.lastUse))
            end
            Watch.doors[door] = {occupied = door.occupied, lastUse = door.lastUse}
        end
    end
    for _, pedestrian in ipairs(Pedestrians) do
        local seen = Watch.seen[pedestrian]
        local shown = pedestrian.state ~= US_INACTIVE
        if seen and seen.shown and shown and seen.zone ~= pedestrian.zone then
            Watch.zoneChanges = Watch.zoneChanges + 1
        end
        Watch.seen[pedestrian] = {shown = shown, zone = pedestrian.zone}
    end
end
)";

// The start and end of a track a walker may leave the surface on: a crossing or a doorway.
struct Track
{
    std::string name;
    D3DXVECTOR2 from, to;
};

float DistanceToTrack(const D3DXVECTOR2& point, const Track& track)
{
    const D3DXVECTOR2 along = track.to - track.from;
    const float length2 = D3DXVec2LengthSq(&along);
    const D3DXVECTOR2 offset = point - track.from;
    const float t =
        length2 > 0 ? std::clamp(D3DXVec2Dot(&offset, &along) / length2, 0.0f, 1.0f) : 0.0f;
    const D3DXVECTOR2 nearest = track.from + along * t;
    const D3DXVECTOR2 gap = point - nearest;
    return D3DXVec2Length(&gap);
}

D3DXVECTOR2 PlaceOf(const Object* object)
{
    return D3DXVECTOR2(object->world._41, object->world._42);
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// A crossing's in-dummy, the name the crosswalk messages carry.
bool IsCrossingEntry(const std::string& name)
{
    return StartsWith(name, "Crosswalk_") && name.size() > 3 &&
           name.compare(name.size() - 3, 3, "_in") == 0;
}

// What the minute showed, kept for the suite's checks once the run's objects are gone.
struct RunResult
{
    bool started = false;
    std::string startUpLog;
    int walkers = 0, statics = 0;
    size_t units = 0;
    std::string portals;
    std::string log;
    std::vector<std::string> messages;
    std::set<std::string> inDummies;
    std::vector<std::string> offTrack;
    size_t offTrackCount = 0;
    int doorsTaken = 0;
    std::string reuses;
    int zoneChanges = 0;
    int shownFrames = 0;
};

// The shipped tuning text, with the walkers' speeds.
std::string ShippedTuningText()
{
    std::string path = "Z:" __FILE__;
    path = path.substr(0, path.rfind("tests/Scripting/")) + "resources/ControlFile.txt";
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class PedestrianRun
{
public:
    explicit PedestrianRun(IDirect3DDevice9* device) : m_Scene(device)
    {
        m_Disk.SetRootDirectory(".");
        m_Scripts.SetRootDirectory("shipped");
        Storage::CMainStorage::GetInstance().AddStorage(&m_Disk, true);
        Storage::CMainStorage::GetInstance().AddStorage(&m_Scripts, true);
        g_TimeMode = 1;
        GetGlobalTimer()->SetTime(0);
        GetGlobalTimer()->SetSpeed(1.0f / kFramesPerSecond);
    }
    ~PedestrianRun()
    {
        if (m_Controller.m_pProxy)
            m_Controller.m_pProxy->m_Listeners.clear();
        if (m_Controller.m_pLuaState)
            lua_close(m_Controller.m_pLuaState);
        g_TimeMode = 0;
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Scripts);
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Disk);
    }

    void Run(RunResult* result)
    {
        LogCapture log;
        if (!StartUp(result))
        {
            result->startUpLog = log.Take();
            return;
        }
        result->startUpLog = log.Take();
        lua_State* state = m_Controller.m_pLuaState;
        result->walkers = std::atoi(ChunkResult(state, "return tostring(#Pedestrians)").c_str());
        result->statics = std::atoi(ChunkResult(state, R"(
            local count = 0
            for _ in pairs(StaticUnitOf) do count = count + 1 end
            return tostring(count))")
                                        .c_str());
        result->units = m_Controller.m_pManager->m_Units.size();
        result->portals = ChunkResult(state, R"(
            local faults = {}
            for i, zone in ipairs(Zones) do
                if #zone.portals ~= #ZoneTable[i].portals then
                    table.insert(faults, zone.name .. " lost portals")
                end
                for _, portal in ipairs(zone.portals) do
                    if not (portal.inDummy and portal.outDummy and ZonesByName[portal.target]) then
                        table.insert(faults, portal.name)
                    end
                end
            end
            return table.concat(faults, " "))");
        for (const auto& [name, object] : m_Scene.GetObjects())
        {
            if (IsCrossingEntry(name))
                result->inDummies.insert(name);
        }
        EXPECT_EQ("", RunChunk(state, kWatch));

        for (int frame = 1; frame <= kSeconds * kFramesPerSecond; ++frame)
        {
            GetGlobalTimer()->Update();
            m_Controller.m_pManager->Update(state);
            m_Controller.m_pProxy->OnRender(state);
            m_Scene.GetRoot()->UpdateTree();
            const std::string watched = RunChunk(state, "WatchFrame()");
            if (!watched.empty())
            {
                result->log += "Error in the test's watch: " + watched + "\n";
                break;
            }
            CheckTracks(result);
        }
        result->log += log.Take();
        result->messages = m_Messages.messages;
        result->doorsTaken = std::atoi(ChunkResult(state, "return tostring(Watch.taken)").c_str());
        result->reuses = ChunkResult(state, "return table.concat(Watch.reuses, '; ')");
        result->zoneChanges =
            std::atoi(ChunkResult(state, "return tostring(Watch.zoneChanges)").c_str());
    }

private:
    // The city's start-up of its pedestrians, over a main scene that holds the crossing lanes.
    bool StartUp(RunResult* result)
    {
        if (!m_Tuning.LoadControlText(ShippedTuningText()) ||
            !m_Scene.Load("UnitsScene.SSS", nullptr) || !m_Scene.Load("Units.SSS", nullptr))
            return false;
        m_Scene.GetRoot()->UpdateTree();
        auto* surface =
            static_cast<GeomObject*>(m_Scene.GetObject("Unit_walk_01", ObjectType::GeomObject));
        if (!surface)
            return false;
        m_Controller.m_pSurfaceObject = surface;
        // The state's random numbers come from the C runtime's: seeded alike, the minute is the
        // same whichever tests ran before.
        std::srand(1);
        if (!m_Controller.InitLuaState(&m_Scene, &m_Tuning, "Units.lua", "Unit_walk_01.bin"))
            return false;
        for (CUnit* unit : m_Controller.m_pManager->m_Units)
            unit->m_UserAngles[2] = D3DX_PI;
        m_Scene.RemoveObject(surface);
        m_Controller.m_pProxy->m_Listeners.push_back(&m_Messages);
        m_Controller.m_pProxy->OnCameraChanged(m_Controller.m_pLuaState);
        CollectTracks();
        result->started = true;
        return true;
    }

    void CollectTracks()
    {
        for (const auto& [name, object] : m_Scene.GetObjects())
        {
            std::string other;
            if (StartsWith(name, "In_Dummy"))
                other = "Out_Dummy" + name.substr(8);
            else if (IsCrossingEntry(name))
                other = name.substr(0, name.size() - 3) + "_out";
            else
                continue;
            if (const Object* end = m_Scene.GetObject(other, ObjectType::Object))
                m_Tracks.push_back({name, PlaceOf(object), PlaceOf(end)});
        }
    }

    // A shown walker stands on the walk surface or on a crossing or doorway.
    void CheckTracks(RunResult* result)
    {
        for (const CUnit* unit : m_Controller.m_pManager->m_Units)
        {
            if (unit->m_Variables.count("isStatic"))
                continue;
            // Where the figure is drawn.
            if (!unit->m_pRootDummy)
            {
                result->offTrack.push_back(unit->m_Name + " has no figure");
                ++result->offTrackCount;
                continue;
            }
            const D3DXMATRIX& world = unit->m_pRootDummy->world;
            const D3DXVECTOR3 at(world._41, world._42, world._43);
            // Hidden walkers wait far off, below the ground.
            if (at.z < -50 || at.x > 500)
                continue;
            ++result->shownFrames;
            D3DXVECTOR3 ground;
            if (m_Controller.m_Surface.GetSurfacePoint(&ground, at.x, at.y) &&
                std::fabs(ground.z - at.z) <= kHeightSlack)
                continue;
            const D3DXVECTOR2 place(at.x, at.y);
            const bool onTrack = std::any_of(m_Tracks.begin(), m_Tracks.end(),
                                             [&](const Track& t)
                                             { return DistanceToTrack(place, t) <= kTrackSlack; });
            if (onTrack)
                continue;
            if (result->offTrack.size() < 10)
            {
                char line[160];
                std::snprintf(line, sizeof(line), "%s at (%.2f, %.2f, %.2f), %.2f s",
                              unit->m_Name.c_str(), at.x, at.y, at.z, GetGlobalTimer()->GetTime());
                result->offTrack.push_back(line);
            }
            ++result->offTrackCount;
        }
    }

    Scene m_Scene;
    TuningControl m_Tuning;
    UnitController m_Controller;
    MessageLog m_Messages;
    std::vector<Track> m_Tracks;
    Storage::CDiskStorage m_Disk;
    Storage::CDiskStorage m_Scripts;
};

class PedestrianRunTest : public GraphicsTest
{
protected:
    // The minute runs in the first test of the suite that runs; the others read its result.
    void SetUp() override
    {
        GraphicsTest::SetUp();
        if (!s_Result)
        {
            s_Result = std::make_unique<RunResult>();
            PedestrianRun(device).Run(s_Result.get());
        }
        ASSERT_TRUE(s_Result->started) << s_Result->startUpLog;
    }
    static void TearDownTestSuite() { s_Result.reset(); }

    const RunResult& result() const { return *s_Result; }

private:
    static inline std::unique_ptr<RunResult> s_Result;
};

TEST_F(PedestrianRunTest, ManagerInitMakesTheWalkersTheDriversAndEveryCrossing)
{
    EXPECT_EQ(18, result().walkers);
    EXPECT_EQ(45, result().statics);
    EXPECT_EQ(63u, result().units);
    EXPECT_EQ("", result().portals);
}

// Neither a script error nor a name of the pedestrians' pack that the main scene has already.
TEST_F(PedestrianRunTest, TheMinuteLogsNoScriptError)
{
    const std::string log = result().startUpLog + result().log;
    for (size_t start = 0; start < log.size();)
    {
        size_t end = log.find('\n', start);
        if (end == std::string::npos)
            end = log.size();
        const std::string line = log.substr(start, end - start);
        EXPECT_EQ(std::string::npos, line.find("LUA:")) << line;
        EXPECT_EQ(std::string::npos, line.find("Error")) << line;
        EXPECT_EQ(std::string::npos, line.find("already exists")) << line;
        start = end + 1;
    }
}

TEST_F(PedestrianRunTest, ShownWalkersKeepToTheSurfaceCrossingsAndDoorways)
{
    EXPECT_GT(result().shownFrames, 0);
    EXPECT_EQ(0u, result().offTrackCount) << ::testing::PrintToString(result().offTrack);
}

TEST_F(PedestrianRunTest, NoDoorIsTakenWithinItsRestAfterItsRelease)
{
    EXPECT_GT(result().doorsTaken, 1);
    EXPECT_EQ("", result().reuses);
}

TEST_F(PedestrianRunTest, TheCrosswalksHearTheCrossingsByTheirEntriesAndWalkersChangeZones)
{
    std::set<std::string> kinds;
    for (const std::string& message : result().messages)
    {
        bool known = false;
        for (const char* kind : {"Crosswalk occupied: ", "Crosswalk released: "})
        {
            if (StartsWith(message, kind) &&
                result().inDummies.count(message.substr(std::strlen(kind))))
            {
                kinds.insert(kind);
                known = true;
            }
        }
        EXPECT_TRUE(known) << message;
    }
    EXPECT_EQ(2u, kinds.size()) << ::testing::PrintToString(result().messages);
    EXPECT_GT(result().zoneChanges, 0);
}
} // namespace
