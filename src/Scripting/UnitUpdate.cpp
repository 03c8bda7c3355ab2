// The unit's frame: its coroutines, the animation set, culling by the camera's frustum, the
// figure kept in step with its placement, speed-dependent and collision animations, and the
// unit's debug drawing.
#include "Scripting/Unit.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Object.h"
#include "Scene/SkeletalAnimationModifierSSE.h"
#include "Scripting/LuaCoroutine.h"
#include "Scripting/UnitManager.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

#include <lua.hpp>

#include <algorithm>
#include <map>

namespace
{
// The animation set's debug text stands in a column of its own for each unit, given on first
// sight and kept for the life of the process.
std::map<const CUnit*, int>& DebugColumns()
{
    // Being a local static, the map is built on the first call. The unit's address serves purely
    // as a key and is not dereferenced here.
    static std::map<const CUnit*, int> s_Columns;
    return s_Columns;
}
// The running offset from which DebugColumnOf derives the next x position.
int g_NextDebugColumn = 10;

// A unit already in the map gets its stored column; otherwise one is worked out from
// g_NextDebugColumn. The first unit gets 10 + 300 = 310 and the offset moves on to 340, so the
// second gets 640: columns lie 330 apart, in the order in which units first draw their text.
int DebugColumnOf(const CUnit* unit)
{
    auto found = DebugColumns().find(unit);
    if (found != DebugColumns().end())
        return found->second;
    const int column = g_NextDebugColumn + 300;
    g_NextDebugColumn += 330;
    DebugColumns()[unit] = column;
    return column;
}

// (unit name, function name) -> coroutine.create(_G[unit name][function name]). Protected as a
// whole: a unit global that is no table, or a missing function, fails here with a message.
int CreateStep(lua_State* state)
{
    // The two names sit at stack indices 1 and 2. After the lookups the stack holds the coroutine
    // table, create, the unit's table and the function.
    lua_getglobal(state, "coroutine");
    lua_getfield(state, -1, "create");
    lua_getglobal(state, lua_tostring(state, 1));
    lua_getfield(state, -1, lua_tostring(state, 2));
    // Takes the unit's table out from between create and the function, so that lua_call finds the
    // function as the single argument directly above its callee.
    lua_remove(state, -2);
    lua_call(state, 1, 1);
    return 1;
}

void LogLuaError(lua_State* state, int index)
{
    // The index is a parameter because callers find the message at different places: on top after
    // a failed pcall, or as the second result of a failed resume.
    g_Log.Print("LUA: %s\n", LuaCoroutine::ErrorText(state, index).c_str());
}

void SetMeshChildrenVisible(Object* parent, bool visible)
{
    // Switches direct children only. The type check is what makes the static_cast valid, so it has
    // to stay in front of it.
    for (Object* child : parent->children)
        if (child->GetType() == ObjectType::GeomObject)
            static_cast<GeomObject*>(child)->SetVisible(visible, true);
}

const char* StateName(int state)
{
    switch (state)
    {
    case CUnit::kMoving:
        return "Moving";
    case CUnit::kResolve:
        return "Resolve";
    case CUnit::kAvoid:
        return "Avoid";
    default:
        return "";
    }
}

// The progress bar of the set's debug text: "[[[", 100 places, "]]]".
std::string ProgressBar(float progress)
{
    std::string bar = "[[[";
    // Turns the fraction into a place index, 0.25 into 25. The loop runs over 100 places whatever
    // the progress is, so the bar keeps its width of 106 characters and the text after it does not
    // shift.
    const int filled = int(progress * 100.0f);
    for (int i = 0; i < 100; ++i)
        bar += i <= filled ? '|' : ' ';
    return bar + "]]]";
}

void TransformedCorners(const D3DXVECTOR3 (&corners)[8], const Object* root, D3DXVECTOR3 (&out)[8])
{
    // Without a root the identity is used and the corners come out as they went in.
    const D3DXMATRIX world = root ? D3DXMATRIX(root->world) : D3DXMATRIX(IdentityMatrix());
    for (int i = 0; i < 8; ++i)
        D3DXVec3TransformCoord(&out[i], &corners[i], &world);
}

void AddTriangleLines(CDebugInfo& overlay, const D3DXVECTOR3& position,
                      const D3DXVECTOR3& direction, float length, const D3DXCOLOR& colour)
{
    // The triangle stands upright on the line from the position to a point ahead of it, with its
    // apex half the length above the position. For a length of 100 and a unit direction, the far
    // corner lies 100 ahead and the apex 50 up.
    const D3DXVECTOR3 ahead = position + length * direction;
    const D3DXVECTOR3 above(position.x, position.y, position.z + length / 2.0f);
    overlay.AddLine(position, ahead, colour);
    overlay.AddLine(position, above, colour);
    overlay.AddLine(ahead, above, colour);
}
} // namespace

// Both creations share this; only the global's name and the failure line differ.
static bool MakeCoroutine(CUnit& unit, lua_State* state, const std::string& functionName,
                          const std::string& globalName, const char* failureLine)
{
    // Everything pushed below is dropped by the lua_settop at the end, so the caller's stack is
    // left as it was on success and on failure alike.
    const int top = lua_gettop(state);
    lua_pushcfunction(state, &CreateStep);
    lua_pushstring(state, unit.m_Name.c_str());
    lua_pushstring(state, functionName.c_str());
    // Either way the call replaces the function and its two arguments with exactly one value, the
    // coroutine or the error. The code after it can therefore treat both cases the same.
    const bool created = lua_pcall(state, 2, 1, 0) == 0;
    if (!created)
    {
        g_Log.Print(failureLine, unit.m_Name.c_str(), functionName.c_str());
        LogLuaError(state, -1);
    }
    // The error value stands where the coroutine would: resuming it fails and says so each
    // frame.
    lua_pushvalue(state, -1);
    // luaL_ref pops the copy made above and leaves the original for the global. The registry
    // reference keeps the coroutine from being collected even if a script overwrites the global.
    CUnit::Coroutine record;
    record.ref = luaL_ref(state, LUA_REGISTRYINDEX);
    record.globalName = globalName;
    // A raw store: a script's metatable on the globals cannot make it raise.
    lua_pushstring(state, globalName.c_str());
    // lua_rawset expects the key beneath the value, so the name just pushed is moved under the
    // coroutine.
    lua_insert(state, -2);
    lua_rawset(state, LUA_GLOBALSINDEX);
    // The record is added after a failed creation too, so the size of m_Coroutines, from which
    // AddCoroutine takes its number, counts failures as well.
    unit.m_Coroutines.push_back(record);
    lua_settop(state, top);
    return created;
}

// The global's name is fixed per unit, so a second call overwrites the global, while the earlier
// record stays in m_Coroutines and goes on being resumed through its own reference.
bool CUnit::CreateCoroutine(lua_State* state, const std::string& functionName)
{
    return MakeCoroutine(*this, state, functionName, m_Name + "_coroutine",
                         "Error in CUnit::CreateCoroutine (unit: %s, coroutine: %s).\n");
}

bool CUnit::AddCoroutine(lua_State* state, const std::string& functionName)
{
    // The number is one more than the coroutines already recorded: with one present, a unit named
    // "guard" gets "guard_coroutine2".
    const std::string globalName =
        FormatString("%s_coroutine%zd", m_Name.c_str(), ptrdiff_t(m_Coroutines.size()) + 1);
    return MakeCoroutine(*this, state, functionName, globalName,
                         "Error in CUnit::AddCoroutine (unit: %s, coroutine: %s).\n");
}

// Calls the manager's resume function once for each record, in the order of creation, passing the
// coroutine and the unit's table. An error is logged and the loop goes on, so one failing
// coroutine does not keep the others from running.
static void ResumeCoroutines(CUnit& unit, lua_State* state)
{
    // Without a manager the lookup below yields nil, so each call fails in lua_pcall and is logged
    // there.
    const int resumeRef = unit.m_pManager ? unit.m_pManager->m_ResumeRef : LUA_REFNIL;
    for (const CUnit::Coroutine& coroutine : unit.m_Coroutines)
    {
        const int top = lua_gettop(state);
        lua_rawgeti(state, LUA_REGISTRYINDEX, resumeRef);
        lua_rawgeti(state, LUA_REGISTRYINDEX, coroutine.ref);
        // The unit's table is looked up on first need and then held by reference, so assigning a
        // new table to the global later does not change what the coroutines receive. luaL_ref
        // returns LUA_REFNIL, which is -1, for a nil global, so a missing table is looked up again
        // next time.
        if (unit.m_UnitTableRef == -1)
        {
            lua_pushstring(state, unit.m_Name.c_str());
            lua_rawget(state, LUA_GLOBALSINDEX);
            unit.m_UnitTableRef = luaL_ref(state, LUA_REGISTRYINDEX);
        }
        lua_rawgeti(state, LUA_REGISTRYINDEX, unit.m_UnitTableRef);
        // The number of results depends on what the coroutine yields, hence LUA_MULTRET and the
        // comparison with top below. A non-zero return means that the resume call itself failed,
        // not the coroutine's body.
        if (lua_pcall(state, 2, LUA_MULTRET, 0) != 0)
        {
            g_Log.Print("Error while updating units (coroutine %s).\n",
                        coroutine.globalName.c_str());
            LogLuaError(state, -1);
        }
        // Exactly (false, message): the coroutine raised an error or is dead.
        else if (lua_gettop(state) - top == 2 && lua_type(state, top + 1) == LUA_TBOOLEAN &&
                 !lua_toboolean(state, top + 1))
        {
            g_Log.Print("Error while updating units (coroutine %s).\n",
                        coroutine.globalName.c_str());
            LogLuaError(state, top + 2);
        }
        // Drops the yielded values or the error, so that nothing piles up on the stack from one
        // coroutine to the next.
        lua_settop(state, top);
    }
}

// Modifiers of other types fail the dynamic_cast and are left as they are.
static void EnableSkinning(CUnit& unit, bool on)
{
    for (const SkinnedMeshEntry& entry : unit.m_pAnimations->GetSkinnedMeshes())
        if (auto* skinning = dynamic_cast<SkeletalAnimationModifierSSE*>(entry.modifier.get()))
            skinning->enabled = on;
}

// One mesh without hardware skinning is enough. Only the figure's own meshes are looked at, not
// those of its children, and an empty list gives false.
static bool HasSoftwareSkinnedMesh(const GeomObject& geometry)
{
    return std::any_of(geometry.meshes.begin(), geometry.meshes.end(),
                       [](const boost::intrusive_ptr<Mesh>& mesh)
                       { return !mesh->hardwareSkinning; });
}

// The scene's tree update has placed the figure where the unit stood before its coroutines
// ran; the root dummy's subtree is placed again with the skinning held, so the skin of this
// frame follows the new placement without a second skinning pass.
static void RefreshSoftwareSkinnedFigure(CUnit& unit)
{
    // The second placement is skipped for a figure that is culled, hidden or skinned wholly by the
    // hardware. Update must have set m_InFrustum for this frame before this is called.
    if (!unit.m_pGeometry || !unit.m_pRootDummy || !unit.m_InFrustum ||
        !unit.m_pGeometry->visible || !HasSoftwareSkinnedMesh(*unit.m_pGeometry))
        return;
    EnableSkinning(unit, false);
    Object* root = unit.m_pRootDummy;
    // A root dummy without a parent is placed relative to the identity.
    const D3DXMATRIX parentWorld =
        root->parent ? D3DXMATRIX(root->parent->world) : D3DXMATRIX(IdentityMatrix());
    root->UpdateWorld(parentWorld);
    root->UpdateTree();
    // Switching on without remembering the earlier state agrees with Update, which leaves skinning
    // enabled for a unit inside the frustum, the one case that gets this far.
    EnableSkinning(unit, true);
}

// Matches playback to movement: the unit's speed divided by the speed the animation was made for,
// and by the scale. With m_Speed 6, baseSpeed 3 and scale 2 the factor is 6 / 3 / 2 = 1.
static void UpdateSpeedDependentAnimations(CUnit& unit)
{
    for (const CUnit::SpeedDependentAnimation& entry : unit.m_SpeedDependentAnimations)
    {
        // Skips entries without an animation and keeps the division below from meeting a zero base
        // speed.
        if (!entry.animation || entry.baseSpeed <= 0.0f)
            continue;
        float speed = unit.m_Speed / entry.baseSpeed;
        // A scale of zero or less is left out of the calculation rather than divided by.
        if (unit.m_Scale > 0.0f)
            speed /= unit.m_Scale;
        // The speed goes both into the record and, by name, to the controller. UpdateAnimationSet
        // reads the record's speed when it works out offsets.
        entry.animation->speed = speed;
        unit.m_pAnimations->SetAnimationSpeed(entry.animation->name, speed);
    }
}

// Does nothing while m_CollisionAnimationEnabled is off, even with a restore pending; the pending
// flag then stays set until it is on again.
static void UpdateCollisionAnimation(CUnit& unit)
{
    if (!(unit.m_CollisionAnimationActive || unit.m_RestoreAnimationPending) ||
        !unit.m_CollisionAnimationEnabled)
        return;
    AnimationController& animations = *unit.m_pAnimations;
    // Restoring takes precedence over the collision animation. The flag is cleared so that it
    // happens once, and the return keeps the collision animation from starting over it in the same
    // frame.
    if (unit.m_RestoreAnimationPending)
    {
        animations.StartWithParams(unit.m_LastAnimation);
        unit.m_RestoreAnimationPending = false;
        return;
    }
    // Without this check the animation would be started afresh each frame and would not get past
    // its beginning.
    if (!animations.IsAnimationStarted(unit.m_CollisionAnimation.name))
        animations.StartWithParams(unit.m_CollisionAnimation);
}

// The order matters. The animation set writes m_Speed first, so coroutines can still override it
// before the speed-dependent animations read it. Culling comes after the coroutines, and its
// result decides whether the figure is refreshed. The debug drawing comes last and shows the final
// state.
void CUnit::Update(lua_State* state)
{
    UpdateAnimationSet();
    ResumeCoroutines(*this, state);
    if (m_FrustumCulling)
    {
        m_InFrustum = IsInFrustum();
        if (m_pGeometry)
        {
            m_pGeometry->visible = m_InFrustum;
            SetMeshChildrenVisible(m_pGeometry, m_InFrustum);
        }
        EnableSkinning(*this, m_InFrustum);
    }
    RefreshSoftwareSkinnedFigure(*this);
    UpdateSpeedDependentAnimations(*this);
    UpdateCollisionAnimation(*this);
    DrawDebugInfo();
    // Each debug string is shown for one frame; a script that wants it to stay has to add it
    // again.
    m_DebugStrings.clear();
}

static void StartSetAnimation(CUnit& unit, const std::string& name, float offset)
{
    AnimationStartParams& start = unit.m_SetAnimation;
    // Starting from fresh parameters keeps values of the previous animation from leaking in. The
    // member is used rather than a local because UpdateAnimationSet later reads startedAt from it.
    start = AnimationStartParams();
    start.name = name;
    start.loops = 1;
    start.startOffset = offset;
    start.startForChild = true;
    unit.m_pAnimations->StartWithParams(start);
    // Lets UpdateAnimationSet tell an animation that has run to its end from one that was not
    // started yet.
    unit.m_SetAnimationRunning = true;
}

static void DrawAnimationSetDebug(CUnit& unit, const std::string& playing, float progress)
{
    CDebugInfo& overlay = CDebugInfo::GetInstance();
    const UINT x = UINT(DebugColumnOf(&unit));
    const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);
    overlay.DrawText(x, 90, unit.m_Name.c_str(), white, false);
    overlay.DrawText(x, 100,
                     FormatString("Num animations in set: %zd", unit.m_AnimationSet.size()).c_str(),
                     white, false);
    overlay.DrawText(
        x, 110,
        FormatString("%s, progress: %s", playing.c_str(), ProgressBar(progress).c_str()).c_str(),
        white, false);
    UINT y = 130;
    for (const std::string& name : unit.m_AnimationSet)
    {
        // A name in the set without a record is still listed, with speed 0.
        const AnimationRecord* record = unit.m_pAnimations->FindAnimation(name);
        const float speed = record ? record->speed : 0.0f;
        overlay.DrawText(x, y, FormatString("%s (%f)", name.c_str(), speed).c_str(), white, false);
        y += 10;
    }
}

// Plays the set one animation after another, carrying the time by which one overshoots its end
// into the start of the next, then derives m_Speed from the progress. Every early return leaves
// m_Speed unchanged.
void CUnit::UpdateAnimationSet()
{
    if (!m_UseAnimationSet || m_AnimationSet.empty())
        return;
    AnimationController& animations = *m_pAnimations;
    std::string name = m_CurrentSetAnimation == m_AnimationSet.end() ? "" : *m_CurrentSetAnimation;
    const AnimationRecord* record = animations.FindAnimation(name);
    // An empty or unknown current name stops here, and the set does not move on to the next entry.
    if (!record)
        return;
    const float dt = m_Timer.GetElapsedTime();
    const float length = animations.GetAnimationLength(name);
    if (animations.IsAnimationStarted(name))
    {
        // Progress is a fraction of the length. With length 2 and progress 0.95, 0.1 remains; a dt
        // of 0.15 overshoots by 0.05, and a next animation of speed 2 starts 0.1 in.
        const float remaining = length - animations.GetAnimationProgress(name) * length;
        if (dt > remaining)
        {
            // It ends within this frame: the next one starts as far in as this one overshot.
            float overshoot = dt - remaining;
            m_SetAnimationRunning = false;
            name = NextSetAnimation();
            if (name.empty())
                return;
            if (const AnimationRecord* next = animations.FindAnimation(name))
                overshoot *= next->speed;
            StartSetAnimation(*this, name, overshoot);
        }
    }
    else
    {
        // Stays zero for the first animation of a set, which starts from its beginning.
        float offset = 0.0f;
        if (m_SetAnimationRunning)
        {
            // The started set animation has ended since the last frame.
            const double now = animations.GetClockTime();
            // Time passed since the end, plus this frame, scaled by the ended animation's speed.
            // Started at 10 with length 2 and speed 1, a clock of 12.1 and a dt of 0.02 give 0.1 +
            // 0.02 = 0.12. The clock is subtracted in double and narrowed afterwards, which keeps
            // small differences at large clock values.
            offset =
                record->speed * float(now - m_SetAnimation.startedAt - length) + dt * record->speed;
            m_SetAnimationRunning = false;
            name = NextSetAnimation();
            if (name.empty())
                return;
        }
        StartSetAnimation(*this, name, offset);
    }

    const float progress = animations.GetAnimationProgress(name);
    // The index operator adds an entry for a name that has none yet.
    const SetAnimationSpeeds& speeds = m_SetAnimationParameters[name];
    // A linear blend over the animation: startSpeed 2 and endSpeed 6 at progress 0.25 give 1.5 +
    // 1.5 = 3. Negative results are cut to zero on the next line.
    const float speed = progress * speeds.endSpeed + (1.0f - progress) * speeds.startSpeed;
    m_Speed = speed > 0.0f ? speed : 0.0f;
    if (m_DebugOutput)
        DrawAnimationSetDebug(*this, name, progress);
}

// A looping set keeps its entries and moves the iterator, wrapping at the end. Otherwise the front
// entry is removed for good and the new front becomes current. An empty string tells the caller
// that nothing is left.
std::string CUnit::NextSetAnimation()
{
    if (m_AnimationSetLoop)
    {
        // Incrementing an end iterator is undefined, so a set without a current entry falls
        // through to the wrap below.
        if (m_CurrentSetAnimation != m_AnimationSet.end())
            ++m_CurrentSetAnimation;
        if (m_CurrentSetAnimation == m_AnimationSet.end())
            m_CurrentSetAnimation = m_AnimationSet.begin();
    }
    else
    {
        if (!m_AnimationSet.empty())
            m_AnimationSet.pop_front();
        // Removing the front invalidates an iterator that pointed at it, so it is taken anew. On
        // an emptied set begin equals end, and the return below gives the empty string.
        m_CurrentSetAnimation = m_AnimationSet.begin();
    }
    return m_CurrentSetAnimation == m_AnimationSet.end() ? "" : *m_CurrentSetAnimation;
}

// Rejects the box only if all eight corners lie on the outer side of the same plane. A box beyond
// a corner of the frustum may therefore still count as inside, but one that reaches into the view
// is not dropped.
bool CUnit::IsInFrustum()
{
    D3DXVECTOR3 corners[8];
    TransformedCorners(m_BoundingBoxCorners, m_pRootDummy, corners);
    for (const D3DXPLANE& plane : g_FrustumPlanes)
    {
        // The planes' positive side faces inwards; a corner exactly on a plane does not count as
        // inside.
        const bool anyInside =
            std::any_of(std::begin(corners), std::end(corners),
                        [&](const D3DXVECTOR3& c)
                        { return plane.a * c.x + plane.b * c.y + plane.c * c.z + plane.d > 0.0f; });
        if (!anyInside)
            return false;
    }
    return true;
}

void CUnit::EnableFrustumCulling(bool on)
{
    m_FrustumCulling = on;
    // Switching on changes nothing visible yet: the next Update does the test. Switching off has
    // to undo the last result here, since Update no longer touches visibility or skinning once the
    // flag is off.
    if (on)
        return;
    if (m_pGeometry)
    {
        m_pGeometry->visible = true;
        SetMeshChildrenVisible(m_pGeometry, true);
    }
    EnableSkinning(*this, true);
}

// The unit's lines of text at its place on screen, when that lies in the view.
static void DrawDebugText(CUnit& unit)
{
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    IDirect3DDevice9* device = cache.GetDevice();
    D3DVIEWPORT9 viewport;
    if (!device || FAILED(device->GetViewport(&viewport)))
        return;
    D3DXVECTOR3 view, projected;
    // View and projection are applied separately because view.z is needed on its own: a point
    // behind the camera can also land between -1 and 1 after the projection's divide.
    D3DXVec3TransformCoord(&view, &unit.m_Position, &cache.GetTransform(D3DTS_VIEW));
    D3DXVec3TransformCoord(&projected, &view, &cache.GetTransform(D3DTS_PROJECTION));
    // Written as a negated condition so that coordinates that are not numbers are rejected as
    // well.
    if (!(projected.x > -1.0f && projected.x < 1.0f && projected.y > -1.0f && projected.y < 1.0f &&
          view.z > 0.0f))
        return;
    const float width = float(viewport.Width), height = float(viewport.Height);
    // Maps -1..1 to pixels. In an 800 x 600 viewport at the origin, projected (0.5, 0.5) becomes x
    // = 400 * 1.5 = 600 and y = 600 - 300 * 1.5 = 150; y is flipped because screen rows count
    // downwards.
    const UINT sx = UINT(int((width / 2.0f + float(viewport.X)) * (projected.x + 1.0f)));
    const UINT sy = UINT(int(height - (height / 2.0f + float(viewport.Y)) * (projected.y + 1.0f)));

    // The angle is held in radians and shown in degrees.
    std::vector<std::string> lines = {
        unit.m_Name, FormatString("Angle: %f", unit.m_Angle * 57.295776f),
        FormatString("Speed: %f", unit.m_Speed), FormatString("State: %s", StateName(unit.m_State)),
        FormatString("Position: %.1f, %.1f, %.1f", unit.m_Position.x, unit.m_Position.y,
                     unit.m_Position.z)};
    lines.insert(lines.end(), unit.m_DebugStrings.begin(), unit.m_DebugStrings.end());
    for (const auto& variable : unit.m_Variables)
        lines.push_back(variable.first + ": " + variable.second);

    CDebugInfo& overlay = CDebugInfo::GetInstance();
    const D3DXCOLOR white(255.0f, 255.0f, 255.0f, 255.0f);
    for (size_t i = 0; i < lines.size(); ++i)
        overlay.DrawText(sx, sy + UINT(10 * i), lines[i].c_str(), white, false);
}

void CUnit::DrawDebugInfo()
{
    if (!m_DebugOutput)
        return;
    DrawDebugText(*this);

    CDebugInfo& overlay = CDebugInfo::GetInstance();
    // Five times the radius, so a radius of 20 gives 100; a negative radius falls back to 100.
    const float length = m_Radius * 5.0f < 0.0f ? 100.0f : m_Radius * 5.0f;
    AddTriangleLines(overlay, m_Position, m_Direction, length, D3DXCOLOR(255.0f, 0, 0, 255.0f));
    // The x component alone marks an unset direction, so whoever clears it must put kNotSet there.
    if (m_TurnStartDirection.x != kNotSet)
        AddTriangleLines(overlay, m_Position, m_TurnStartDirection, length,
                         D3DXCOLOR(0, 0, 255.0f, 255.0f));
    m_Path.DrawDebug(&overlay);
    overlay.AddDiamond(m_Destination, 10.0f, D3DXCOLOR(1.0f, 1.0f, 1.0f, 1.0f));

    D3DXVECTOR3 corners[8];
    // The same corners that IsInFrustum tests, so the box drawn is the one the culling goes by.
    TransformedCorners(m_BoundingBoxCorners, m_pRootDummy, corners);
    // Two rings of four edges and the four edges joining them. This relies on corners 0-3 and 4-7
    // each going round one face, with corner i + 4 opposite corner i.
    static const int kEdges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                      {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    const D3DXCOLOR white(255.0f, 255.0f, 255.0f, 255.0f);
    for (const auto& edge : kEdges)
        overlay.AddLine(corners[edge[0]], corners[edge[1]], white);
}
