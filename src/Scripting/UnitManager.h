// UnitManager: the units of one units' Lua state -- created from scene objects, cloned with their
// object hierarchies, found and deleted by name, updated once a frame -- with the named custom
// paths the scripts build from points, and the alternative pair collision pass. It is the script
// class "UnitManager", of which the start-up makes one, the global "Manager".
#pragma once

#include "Scripting/ScriptBinding.h"
#include "Scripting/UnitSwitches.h"
#include "Utils/Timer.h"

#include <d3dx9math.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CPath;
class CUnit;
class Object;
class Scene;
class WalkSurface;

// One predicted meeting of two units in the pair collision pass.
struct UnitPair
{
    static const int kDetected = 0;
    static const int kActing = 1;
    static const int kWaitingForResolve = 2;

    CUnit* unitA = nullptr;
    CUnit* unitB = nullptr;
    D3DXVECTOR3 meetingPoint{0.0f, 0.0f, 0.0f};
    int state = kDetected;
    float startTime = 0.0f;
    float longestArrival = 0.0f;
};

class UnitManager : public ScriptBound
{
public:
    static const char* const kScriptClassName;
    static const ScriptMethod<UnitManager> kScriptMethods[];
    static UnitManager* CreateForScript(lua_State* state);
    static void Register(lua_State* state) { ScriptClass<UnitManager>::Register(state); }

    // Takes the registry reference of coroutine.resume when a state is given.
    explicit UnitManager(lua_State* state = nullptr);
    ~UnitManager();

    CUnit* CreateUnit(const std::string& dummyName, const std::string& meshName,
                      const std::string& unitName, const std::string& functionName,
                      lua_State* state);
    // A repeated unit name first clones the dummy and mesh hierarchies with "_01", "_02"...
    CUnit* AddUnit(std::string dummyName, std::string meshName, std::string unitName,
                   const std::string& functionName, lua_State* state);
    CUnit* Clone(const std::string& unitName, const std::string& postfix,
                 const std::string& functionName, lua_State* state);
    void CloneUnitHierarchy(const std::string& unitName, const std::string& postfix);
    void CloneUnitGeometry(Object* root, const std::string& postfix);
    CUnit* FindUnit(const std::string& name) const;
    // Another unit closer in x and y than the sum of its radius and the given unit's.
    bool IsPositionOccupied(const D3DXVECTOR3& position, const CUnit* unit) const;
    CPath* GetCustomPath(const std::string& name) const;
    // Removes the unit from the list and every record that names it, then destroys it; during
    // the units' update the unit is hidden and skipped at once and freed after the pass.
    void DeleteUnit(CUnit* unit);
    void Update(lua_State* state);

    // Builders of the named custom paths from the pending points.
    void BuildCustomPathPoints(const std::string& name, bool rebuild);
    void BuildCustomPathPolyline(const std::string& name, bool rebuild);
    void BuildCustomPathPointsSurface(const std::string& name, bool rebuild);
    void BuildCustomPathFilletRect(const std::string& name, bool rebuild);

    // The pair collision pass.
    bool PredictCollision(CUnit* a, CUnit* b, D3DXVECTOR3* meetingPoint, bool useSavedSpeeds);
    void DetectCollisionPairs();
    bool ResolveCollisionPair(UnitPair& pair);
    // One frame of the pass: new records, then every record stepped and the finished dropped.
    void RunPairPass();
    // Drops the records that name a unit about to go, and gives their other units their speed
    // back, since no record would release them any more.
    void DropPairsOf(CUnit* unit);

    // Script methods: each reads its arguments from the top of the stack down and returns its
    // result count.
    int AddUnit(lua_State* state);
    int SetUsageFrustumCulling(lua_State* state);
    int SetBoundingBoxScale(lua_State* state);
    int OutputDebugInfo(lua_State* state);
    int Clone(lua_State* state);
    int GetUnit(lua_State* state);
    int AddCustomPathPoint(lua_State* state);
    int BuildCustomPath(lua_State* state);
    int RebuildCustomPath(lua_State* state);
    int SetPathLoop(lua_State* state);
    int GetCustomPathLength(lua_State* state);
    int AddNodesToCollectionByPosition(lua_State* state);
    int AddNodesToCollectionByBoundingBox(lua_State* state);
    int ReversePathPoints(lua_State* state);
    int SetCloneUnitMeshes(lua_State* state);
    int DeleteUnit(lua_State* state);

    // All units, in ascending priority; owned.
    std::vector<CUnit*> m_Units;
    // Not owned.
    Scene* m_pScene = nullptr;
    WalkSurface* m_pSurface = nullptr;
    int m_NextIndex = 1;
    lua_State* m_pState = nullptr;
    int m_ResumeRef = -1;
    std::list<std::shared_ptr<UnitPair>> m_Pairs;
    CLocalTimer m_Timer;
    std::map<std::string, std::unique_ptr<CPath>> m_CustomPaths;
    std::vector<D3DXVECTOR3> m_PendingPoints;
    bool m_DebugOutput = false;
    bool m_CloneMeshes = true;
    // True while the units' update runs: units made then join the list after it, and deleted
    // ones wait in m_Deleted until it ends.
    bool m_Updating = false;
    std::vector<CUnit*> m_Added;
    std::vector<CUnit*> m_Deleted;

private:
    // BuildCustomPath and RebuildCustomPath.
    int BuildNamedPath(lua_State* state, bool rebuild);
    // Any object of the scene by name; null without a scene.
    Object* FindObject(const std::string& name) const;
    // How often AddUnit met the unit name, over every manager of the process.
    static int& AddedCount(const std::string& unitName);
    // Calls the script class "Unit" and leaves the new userdata on the stack; null (nothing
    // left) when that fails.
    static CUnit* PushNewUnit(lua_State* state);
};
