// The shipped pedestrian scripts over the shipped pedestrians' pack, laid into the renderer's test
// scene that holds its block's crossing lanes: both scripts run in a state of their own with
// stand-ins for the engine's classes, every object they name is in the scene, and their doors,
// conversations and crossings keep to their rules.
#include "Graphics/GraphicsTest.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Scripting/ScriptTestSupport.h"
#include "Scripting/UnitController.h"
#include "Scripting/WalkSurface.h"
#include "Utils/Storage.h"

#include <fstream>
#include <memory>
#include <sstream>

namespace
{
Scene* SceneOf(lua_State* state)
{
    return static_cast<Scene*>(lua_touserdata(state, lua_upvalueindex(1)));
}

// PackHas(name): any object; PackHasMesh(name): a geometry object with a mesh;
// PackHasMaterial(name); PackKeys(name): the object's key count.
int PackHas(lua_State* state)
{
    lua_pushboolean(state, SceneOf(state)->GetObjects().count(luaL_checkstring(state, 1)) > 0);
    return 1;
}

int PackHasMesh(lua_State* state)
{
    auto* object = static_cast<GeomObject*>(
        SceneOf(state)->GetObject(luaL_checkstring(state, 1), ObjectType::GeomObject));
    lua_pushboolean(state, object && !object->meshes.empty());
    return 1;
}

int PackHasMaterial(lua_State* state)
{
    lua_pushboolean(state, SceneOf(state)->GetMaterial(luaL_checkstring(state, 1)) != nullptr);
    return 1;
}

int PackKeys(lua_State* state)
{
    Object* object = SceneOf(state)->GetObject(luaL_checkstring(state, 1), ObjectType::GeomObject);
    lua_pushnumber(state, object ? double(object->GetKeyCount()) : 0.0);
    return 1;
}

// Engine stand-ins: the class tables the scripts add to, a scene wrapper answering from the
// scene, a clock the test sets and a proxy that records the messages sent.
const char kStandIns[] = R"(
Unit, UnitManager, lua_Proxy = {}, {}, {}
Clock, Messages = 0, {}
Proxy = {}
function Proxy:GetTime() return Clock end
function Proxy:SendMessage(text) table.insert(Messages, text) end
function Proxy:GetCtrlValue(path) return 1 end
local function Stand(name)
    return {name = name, AddAnimation = function() end, GetName = function(self) return self.name end,
            GetPosition = function() return {0, 0, 0} end}
end
MainScene = {}
function MainScene:HasObject(name) return PackHas(name) end
function MainScene:GetObject(name) return Stand(name) end
function MainScene:GetGeomObject(name) return Stand(name) end
)";

// A stand-in unit: its engine methods answer from fields, the scripts' own come from "Unit".
const char kStandInUnit[] = R"(
function StandInUnit(name)
    local engine = {
        GetName = function(self) return self.name end,
        SetGetPositionFromSurface = function(self, on) self.fromSurface = on end,
        TurnToPosition = function() return true end,
        StartUnblockedAnimationBlending = function(self, name) self.animation = name end,
        GetVariable = function() return "Walk" end,
        MoveTo = function(self) self.moved = true end,
        OnPosition = function(self) return self.moved end,
        IsInFOV = function(self, other) return self.sees ~= false end,
        GetDistanceToUnit = function(self, other) return self.distance or 0.5 end,
    }
    return setmetatable({name = name}, {__index = function(_, key) return engine[key] or Unit[key] end})
end
)";

// Manager:Init over stand-ins that answer every engine call, then two minutes of every
// pedestrian's coroutine: the scripts' own code runs through its branches without an error.
const char kStandInManager[] = R"(
local function Quiet() return true end
local function Anything(fields, answers)
    return setmetatable(fields, {__index = function(_, key) return answers[key] or Unit[key] or Quiet end})
end
local objectAnswers = {
    GetPosition = function() return Vector.New(1, 2, 0) end,
    IsAnimationStarted = function() return false end,
    GetName = function(self) return self.name end,
}
function MainScene:GetObject(name) return Anything({name = name}, objectAnswers) end
function MainScene:GetGeomObject(name) return Anything({name = name}, objectAnswers) end
function MainScene:FillTableWithObjectNames(names, pattern)
    names[1], names[2] = pattern .. "1", pattern .. "2"
    return 2
end
local unitAnswers = {
    GetName = function(self) return self.name end,
    GetGeomObjectName = function(self) return self.mesh end,
    GetRootDummyName = function(self) return self.mesh .. "_dummy" end,
    GetRadius = function() return 0.3 end,
    GetDistanceToUnit = function() return 0.5 end,
    IsAnimationStarted = function() return false end,
    GetPosition = function() return Vector.New(1, 2, 0) end,
    GetVariable = function() return "Walk" end,
    GetNearestUnit = function(self)
        for _, pedestrian in ipairs(Pedestrians) do
            if pedestrian.unit ~= self and not pedestrian.talk.busy and not pedestrian.kid then
                return pedestrian.unit
            end
        end
    end,
}
Added, AIs = {}, {}
Manager = setmetatable({}, {__index = UnitManager})
function Manager:AddUnit(dummy, mesh, name, ai)
    local count = Added[name] or 0
    Added[name] = count + 1
    if count > 0 then
        mesh = mesh .. string.format("_%02d", count)
        name = "_" .. mesh
    end
    local unit = Anything({name = name, mesh = mesh}, unitAnswers)
    table.insert(AIs, {unit = unit, ai = ai})
    return unit
end
)";
} // namespace

class UnitScriptsTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        m_Disk.SetRootDirectory(".");
        m_Scripts.SetRootDirectory("shipped");
        Storage::CMainStorage::GetInstance().AddStorage(&m_Disk, true);
        Storage::CMainStorage::GetInstance().AddStorage(&m_Scripts, true);
        scene = std::make_unique<Scene>(device);
        // As in the city: the main scene with its roads' crossing lanes, then the pedestrians.
        ASSERT_TRUE(scene->Load("UnitsScene.SSS", nullptr));
        ASSERT_TRUE(scene->Load("Units.SSS", nullptr));
        state = luaL_newstate();
        luaL_openlibs(state);
        const std::pair<const char*, lua_CFunction> natives[] = {
            {"PackHas", PackHas},
            {"PackHasMesh", PackHasMesh},
            {"PackHasMaterial", PackHasMaterial},
            {"PackKeys", PackKeys}};
        for (const auto& native : natives)
        {
            lua_pushlightuserdata(state, scene.get());
            lua_pushcclosure(state, native.second, 1);
            lua_setglobal(state, native.first);
        }
        UnitController::RegisterNativeFunctions(state);
        ASSERT_EQ("", RunChunk(state, kStandIns));
        ASSERT_EQ("", RunChunk(state, kStandInUnit));
        ASSERT_TRUE(UnitController::RunLuaFiles(state, "UnitUtil.lua")) << NewLog();
        ASSERT_TRUE(UnitController::RunLuaFiles(state, "Units.lua")) << NewLog();
    }

    void TearDown() override
    {
        if (state)
            lua_close(state);
        scene.reset();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Scripts);
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Disk);
    }

    // The string a chunk returns; its error message when it fails.
    std::string Returned(const char* chunk) { return ChunkResult(state, chunk); }

    std::unique_ptr<Scene> scene;
    lua_State* state = nullptr;

private:
    Storage::CDiskStorage m_Disk;
    Storage::CDiskStorage m_Scripts;
};

// The unit controller lists a failing line of the scene script by its "\r\n" line ends.
TEST_F(UnitScriptsTest, TheSceneScriptEndsItsLinesWithCarriageReturnAndLineFeed)
{
    std::ifstream file("shipped/Units.lua", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    ASSERT_GT(script.size(), 1000u);
    size_t lines = 0;
    for (size_t i = script.find('\n'); i != std::string::npos;
         i = script.find('\n', i + 1), ++lines)
        ASSERT_TRUE(i > 0 && script[i - 1] == '\r') << "line " << lines + 1;
}

TEST_F(UnitScriptsTest, EveryCrossingHasBothMarkersInTheSceneAndATargetZone)
{
    EXPECT_EQ("16 crossings; missing:", Returned(R"(
        local zones, missing, count = {}, {}, 0
        for _, zone in ipairs(ZoneTable) do zones[zone.name] = true end
        for _, zone in ipairs(ZoneTable) do
            for _, portal in ipairs(zone.portals) do
                count = count + 1
                for _, suffix in ipairs({"_in", "_out"}) do
                    if not PackHasMesh(portal[1] .. suffix) then table.insert(missing, portal[1] .. suffix) end
                end
                if not zones[portal[2]] then table.insert(missing, portal[2]) end
            end
        end
        return count .. " crossings; missing:" .. table.concat(missing, " "))"));
}

// Each zone has doors in the pack, among them an automatic one and public ones; every door of
// the pack is one of the script's, with both dummies.
TEST_F(UnitScriptsTest, ThePacksDoorsAreTheScriptsWithTheirDummies)
{
    EXPECT_EQ("North Center South automatic public; unknown or incomplete:", Returned(R"(
        local listed, found, bad, kinds = {}, {}, {}, {}
        for _, zone in ipairs(ZoneTable) do
            for _, door in ipairs(zone.doors) do
                local n = string.format("%02d", door[1])
                listed[n] = true
                if PackHasMesh("Door_" .. n) and PackHas("In_Dummy" .. n) and PackHas("Out_Dummy" .. n) then
                    if not found[zone.name] then table.insert(found, zone.name) end
                    found[zone.name] = true
                    if door.automatic then kinds.automatic = true end
                    if door.public then kinds.public = true end
                end
            end
        end
        for i = 0, 99 do
            local n = string.format("%02d", i)
            if PackHas("Door_" .. n) and not (listed[n] and PackHas("In_Dummy" .. n) and PackHas("Out_Dummy" .. n)) then
                table.insert(bad, n)
            end
        end
        return table.concat(found, " ") .. (kinds.automatic and " automatic" or "") ..
            (kinds.public and " public" or "") .. "; unknown or incomplete:" .. table.concat(bad, " "))"));
}

TEST_F(UnitScriptsTest, EveryModelHasItsObjectsMaterialAndKeysAndTheSceneItsPlaces)
{
    EXPECT_EQ("18 models; missing:", Returned(R"(
        local missing, count, seen = {}, 0, {}
        local function need(ok, name) if not ok then table.insert(missing, name) end end
        for _, group in ipairs(PedestrianGroups) do
            for _, model in ipairs(group.models) do
                count = count + 1
                seen[model] = true
                need(PackHas(model .. "_dummy"), model .. "_dummy")
                need(PackHasMesh(model), model)
                need(PackHasMaterial(model .. "_01"), model .. "_01")
                need(PackHas(model .. "_armature"), model .. "_armature")
                need(PackKeys(model .. "_armature#Unit_Pelvis") >= 401, model .. "_armature#Unit_Pelvis")
                need(PackHasMesh(model .. "_umbrella"), model .. "_umbrella")
                need(PackHas(model .. "_viewdirection_dummy"), model .. "_viewdirection_dummy")
            end
        end
        for _, model in ipairs(DriverModels) do need(seen[model], model) end
        for _, list in ipairs({AdultAnimations, KidAnimations}) do
            for _, animation in ipairs(list) do need(animation[3] <= 400, animation[1]) end
        end
        for _, zone in ipairs(ZoneTable) do
            local poi = "Poi_" .. string.lower(zone.name) .. "_01"
            need(PackHas(poi), poi)
        end
        need(PackHasMesh(UnitSurface), UnitSurface)
        need(PackHas("UnitMatrixObject"), "UnitMatrixObject")
        return count .. " models; missing:" .. table.concat(missing, " "))"));
}

// With the shipped maxima (North 0, Center 1, South 0) a pedestrian appears only in the Center
// zone and only while it holds none.
TEST_F(UnitScriptsTest, NewPedestriansAppearOnlyInAnEmptyCenter)
{
    EXPECT_EQ("Center nil", Returned(R"(
        InitZones()
        local origins = {}
        for _ = 1, 50 do origins[(ChooseOrigin(100) or {name = "nil"}).name] = true end
        ZonesByName.Center.count = 1
        local full = ChooseOrigin(100)
        local names = {}
        for name in pairs(origins) do table.insert(names, name) end
        return table.concat(names, " ") .. " " .. tostring(full))"));
}

// A door rests for three seconds after its release; of the free doors the least used is taken,
// the first on ties.
TEST_F(UnitScriptsTest, AReleasedDoorRestsThreeSecondsAndTheLeastUsedIsChosen)
{
    EXPECT_EQ("1 2 nil 1 2", Returned(R"(
        local first = {index = 1, occupied = false, used = 0, weight = 1}
        local second = {index = 2, occupied = false, used = 0, weight = 1}
        local zone = {doors = {first, second}}
        local picks = {}
        local function pick(now) local door = FindFreeDoor(zone, now); return door and door.index or "nil" end
        table.insert(picks, pick(0))
        OccupyDoor(first, {})
        ReleaseDoor(first, 10)
        table.insert(picks, pick(12))
        OccupyDoor(second, {})
        table.insert(picks, pick(12.5))
        ReleaseDoor(second, 13)
        table.insert(picks, pick(13.5))
        first.used = 2
        table.insert(picks, pick(20))
        return table.concat(picks, " "))"));
}

// Two adults of different models, near, facing each other and rested from their last talks
// may talk; a kid, the same model, a busy or asked partner, the last partner, a recent talk,
// the distance or the view keep them apart.
TEST_F(UnitScriptsTest, OnlyRestedAdultsOfDifferentModelsFacingEachOtherTalk)
{
    EXPECT_EQ("true false false false false false false false false", Returned(R"(
        local function case(change)
            local a = {model = "A", unit = StandInUnit("_A"), talk = {lastTime = 0}}
            local b = {model = "B", unit = StandInUnit("_B"), talk = {lastTime = 0}}
            change(a, b)
            return tostring(CanTalk(a, b, 100))
        end
        local results = {
            case(function() end),
            case(function(a, b) b.kid = true end),
            case(function(a, b) b.model = "A" end),
            case(function(a, b) b.talk.busy = true end),
            case(function(a, b) b.talk.requested = true end),
            case(function(a, b) a.talk.lastPartner = b end),
            case(function(a, b) b.talk.lastTime = 80 end),
            case(function(a, b) a.unit.distance = 1.5 end),
            case(function(a, b) b.unit.sees = false end),
        }
        return table.concat(results, " "))"));
}

// The pedestrian shows the crossing's entry, tells the crosswalks, and stands while the exit is
// hidden; once it shows, it waits half a second or a second and a half, hides the entry, crosses
// and tells the crosswalks it has crossed.
TEST_F(UnitScriptsTest, ACrossingWaitsForTheCrosswalksSignalAndReportsItsUse)
{
    EXPECT_EQ("Crosswalk occupied: Crosswalk_01_01_in|Stand|true|1|"
              "Crosswalk occupied: Crosswalk_01_01_in,Crosswalk released: Crosswalk_01_01_in|"
              "false|false|true",
              Returned(R"(
        local function marker(visible)
            return {visible = visible, GetPosition = function() return {0, 1, 0} end,
                    IsVisible = function(self) return self.visible end,
                    SetVisible = function(self, on) self.visible = on end}
        end
        local portal = {inName = "Crosswalk_01_01_in", inDummy = marker(false), outDummy = marker(false),
                        occupied = true}
        local unit = StandInUnit("_A")
        local pedestrian = {talk = {}}
        local crossing = coroutine.create(function() CrossRoad(unit, pedestrian, portal) end)
        local function frames(count)
            for _ = 1, count do
                if coroutine.status(crossing) ~= "dead" then assert(coroutine.resume(crossing)) end
            end
        end
        frames(10)
        local waiting = table.concat(Messages, ",") .. "|" .. unit.animation .. "|" .. tostring(portal.inDummy.visible)
        portal.outDummy.visible = true
        Clock = 1
        frames(3)
        local early = #Messages
        Clock = 3
        frames(3)
        return waiting .. "|" .. early .. "|" .. table.concat(Messages, ",") .. "|" .. tostring(portal.inDummy.visible) ..
            "|" .. tostring(portal.occupied) .. "|" .. tostring(unit.fromSurface))"));
}

TEST_F(UnitScriptsTest, ManagerInitAndTwoMinutesOfThePedestriansRunWithoutAnError)
{
    ASSERT_EQ("", RunChunk(state, kStandInManager));
    EXPECT_EQ("19 pedestrians, 1 kid, 1 at points, drivers 15 and 30, errors:", Returned(R"(
        -- A kid of a model the city does not ship takes the kids' branches too.
        table.insert(PedestrianGroups, {count = 1, models = {"Unit_child_m_summer_01_01"}})
        local init = coroutine.create(UnitManager.Init)
        assert(coroutine.resume(init, Manager))
        local placed = 0
        for _, zone in ipairs(Zones) do placed = placed + zone.count end
        lua_Proxy.CameraChanged(Proxy)
        local coroutines, errors = {}, {}
        for _, entry in ipairs(AIs) do
            table.insert(coroutines, coroutine.create(function() entry.unit[entry.ai](entry.unit) end))
        end
        for frame = 1, 1200 do
            Clock = frame * 0.1
            for i, running in ipairs(coroutines) do
                local ok, message = coroutine.resume(running)
                if not ok and not errors[i] then
                    errors[i] = true
                    table.insert(errors, message)
                end
            end
        end
        local talked, kids = 0, 0
        for _, pedestrian in ipairs(Pedestrians) do
            if pedestrian.talk.lastPartner then talked = talked + 1 end
            if pedestrian.kid then kids = kids + 1 end
        end
        local walked = #Messages > 0 and talked > 0
        return (walked and "" or "no crossing or talk: ") .. #Pedestrians .. " pedestrians, " .. kids .. " kid, " .. placed .. " at points, drivers " ..
            #StaticGroups[8].units .. " and " .. #StaticGroups[9].units .. ", errors:" .. table.concat(errors, " "))"));
}

// Vectors measure the angle between parallel directions as 0 where rounding puts the cosine
// above 1 (as it does for these), a weighted choice never picks a function of weight 0, and a
// wait without a time says so and returns.
TEST_F(UnitScriptsTest, TheUtilitiesMeasureChooseAndRefuseAWaitWithoutTime)
{
    EXPECT_EQ("0 1.5708 -1 -2 0 0 0 1 b b b b b b b b b b dead", Returned(R"(
        local x = Vector.New(0.7, 0.1, 0.1)
        local results = {Vector.Angle(x * 3, x), string.format("%.4f", Vector.Angle(Vector.New(1, 0, 0), Vector.New(0, 2, 0)))}
        local sum = -(Vector.New(1, 2, 3) - Vector.New(2, 4, 6)) + Vector.New(-2, -4, -3)
        local up = Vector.Cross(Vector.New(1, 0, 0), Vector.New(0, 1, 0))
        for _, v in ipairs({sum[1], sum[2], sum[3], up[1], up[2], up[3]}) do table.insert(results, v) end
        local letters = {function() return "a" end, function() return "b" end, function() return "c" end}
        for _ = 1, 10 do table.insert(results, CallWeighted(letters, {0, 5, 0})) end
        local unit = StandInUnit("_W")
        local waiting = coroutine.create(function() unit:Wait() end)
        assert(coroutine.resume(waiting))
        table.insert(results, coroutine.status(waiting))
        return table.concat(results, " "))"));
    EXPECT_NE(
        std::string::npos,
        NewLog().find("Script error: In function Unit:Wait time to wait is not specified. \n"));
}

// The grid the scene script asks for, over the pack's walk mesh: every place a pedestrian walks
// to (outer door dummies, points of interest, crossing ends) stands on the raised sidewalks, and
// no door's inner dummy does.
TEST_F(UnitScriptsTest, TheGeneratedWalkSurfaceHoldsTheWalkedPlacesAndNoDoorInsides)
{
    scene->GetRoot()->UpdateTree();
    WalkSurface surface;
    ASSERT_TRUE(surface.Generate(scene->GetGeomObject("Unit_walk_01"), 500, 500));
    int walked = 0, inside = 0;
    for (const auto& [name, object] : scene->GetObjects())
    {
        const bool isWalked = name.rfind("Out_Dummy", 0) == 0 || name.rfind("Poi_", 0) == 0 ||
                              name.rfind("Crosswalk_", 0) == 0;
        const bool isInside = name.rfind("In_Dummy", 0) == 0;
        if (!isWalked && !isInside)
            continue;
        D3DXVECTOR3 point;
        const bool onSurface =
            surface.GetSurfacePoint(&point, object->world._41, object->world._42);
        EXPECT_EQ(isWalked, onSurface) << name;
        if (onSurface)
        {
            EXPECT_NEAR(0.15f, point.z, 1e-4f) << name;
        }
        (isWalked ? walked : inside) += 1;
    }
    EXPECT_EQ(8, inside);
    EXPECT_GT(walked, 40);
}
