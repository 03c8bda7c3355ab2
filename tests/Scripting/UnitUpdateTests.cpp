// The unit's frame: its coroutines resumed in order through the manager's resume, a finished
// or failing one logged every frame while the others go on, the animation set played through
// and ended, speed-dependent animations, and culling by the camera's frustum.
#include "ScriptTestSupport.h"
#include "Scene/AnimationFixture.h"

#include "Graphics/DebugInfo.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Object.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitManager.h"
#include "Utils/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace
{
// The fixture gives the timer this as its speed, and the tests count it as the length of one frame
// in seconds: 35 frames must cover at least three starts of a one-second animation.
const float kDt = 0.1f;

// Sets up one unit by hand, with only a name, a root dummy and a manager, so that each test fills
// in just the fields its part of the update reads.
class UnitUpdateTest : public ::testing::Test
{
protected:
    UnitUpdateTest()
    {
        // The time mode and the timer are global: the destructor puts the mode back, and the time
        // starts from 0 here so that start times don't depend on the tests run before.
        g_TimeMode = 1;
        GetGlobalTimer()->SetTime(0);
        GetGlobalTimer()->SetSpeed(kDt);
        state = luaL_newstate();
        luaL_openlibs(state);
        manager = std::make_unique<UnitManager>(state);
        unit = new CUnit;
        unit->m_Name = "walker";
        // The unit borrows the address of a fixture member, so the dummy has to outlive it.
        unit->m_pRootDummy = &dummy;
        unit->m_pManager = manager.get();
        manager->m_Units.push_back(unit);
    }

    ~UnitUpdateTest() override
    {
        // The manager was built on this Lua state, so it goes before the state is closed. The
        // dummy is still alive here, since members are destroyed only after this body.
        manager.reset();
        lua_close(state);
        g_TimeMode = 0;
    }

    void Frame()
    {
        // The timer moves first, so that the unit's update sees the new time. The unit is updated
        // directly and not through the manager's list.
        GetGlobalTimer()->Update();
        unit->Update(state);
    }

    Object dummy{"walker_dummy"};
    lua_State* state = nullptr;
    std::unique_ptr<UnitManager> manager;
    CUnit* unit = nullptr;
    LogCapture log;
};
} // namespace

// Each function yields once per resume, so two frames give the same pair of words twice. Walk also
// records whether its self is the global walker table.
TEST_F(UnitUpdateTest, CoroutinesResumeInOrderWithTheUnitAndKeepTheirGlobals)
{
    ASSERT_EQ(RunChunk(state, "seen = ''\n"
                              "walker = {}\n"
                              "function walker.Walk(self)\n"
                              "  while true do seen = seen .. 'walk ' .. tostring(self == walker) "
                              "..' '; coroutine.yield() end\n"
                              "end\n"
                              "function walker.Look(self)\n"
                              "  while true do seen = seen .. 'look '; coroutine.yield() end\n"
                              "end\n"),
              "");
    EXPECT_TRUE(unit->CreateCoroutine(state, "Walk"));
    EXPECT_TRUE(unit->AddCoroutine(state, "Look"));
    // The first coroutine's global has no number and the second's ends in 2. Only the word
    // "thread" is compared, because Lua's text for a thread goes on with an address.
    EXPECT_EQ(GlobalText(state, "walker_coroutine").substr(0, 6), "thread");
    EXPECT_EQ(GlobalText(state, "walker_coroutine2").substr(0, 6), "thread");
    // The update has to leave the Lua stack as deep as it found it, or the stack would grow with
    // every frame.
    const int top = lua_gettop(state);
    Frame();
    Frame();
    EXPECT_EQ(lua_gettop(state), top);
    EXPECT_EQ(GlobalText(state, "seen"), "walk true look walk true look ");
    EXPECT_EQ(log.Take(), "");
}

// Frame by frame: in the first, Done returns, Fail yields and Count reaches 1, with nothing
// logged. In the second, Done is already dead and Fail raises its error. In the third both are
// dead, and Count still reaches 3.
TEST_F(UnitUpdateTest, FinishedAndFailingCoroutinesAreLoggedEveryFrameWhileTheOthersGoOn)
{
    // Level 0 in the call to error keeps Lua from putting a chunk name and line before the
    // message, so the log can be compared exactly.
    ASSERT_EQ(RunChunk(state,
                       "count = 0\n"
                       "walker = {}\n"
                       "function walker.Done(self) end\n"
                       "function walker.Fail(self) coroutine.yield() error('tripped', 0) end\n"
                       "function walker.Count(self)\n"
                       "  while true do count = count + 1; coroutine.yield() end\n"
                       "end\n"),
              "");
    unit->CreateCoroutine(state, "Done");
    unit->AddCoroutine(state, "Fail");
    unit->AddCoroutine(state, "Count");
    Frame();
    EXPECT_EQ(log.Take(), "");
    Frame();
    EXPECT_EQ(log.Take(), "Error while updating units (coroutine walker_coroutine).\n"
                          "LUA: cannot resume dead coroutine\n"
                          "Error while updating units (coroutine walker_coroutine2).\n"
                          "LUA: tripped\n");
    Frame();
    EXPECT_EQ(log.Take(), "Error while updating units (coroutine walker_coroutine).\n"
                          "LUA: cannot resume dead coroutine\n"
                          "Error while updating units (coroutine walker_coroutine2).\n"
                          "LUA: cannot resume dead coroutine\n");
    EXPECT_EQ(GlobalText(state, "count"), "3");
}

TEST_F(UnitUpdateTest, AMissingFunctionIsLoggedAtCreationAndAtEveryResume)
{
    ASSERT_EQ(RunChunk(state, "walker = {}\n"), "");
    EXPECT_FALSE(unit->CreateCoroutine(state, "Missing"));
    const std::string created = log.Take();
    // A search backwards from position 0 can only match at the very start, so this checks the
    // prefix and leaves the wording of Lua's own message open.
    EXPECT_EQ(created.rfind("Error in CUnit::CreateCoroutine (unit: walker, coroutine: Missing).\n"
                            "LUA: ",
                            0),
              0u)
        << created;
    // The failed coroutine stays in the unit's list although creation returned false, which is why
    // the next frame logs it again.
    ASSERT_EQ(unit->m_Coroutines.size(), 1u);
    Frame();
    const std::string resumed = log.Take();
    EXPECT_EQ(resumed.rfind("Error while updating units (coroutine walker_coroutine).\nLUA: ", 0),
              0u)
        << resumed;

    // No global of the unit's name at all fails the same way, without raising.
    unit->m_Name = "nobody";
    EXPECT_FALSE(unit->AddCoroutine(state, "Walk"));
    EXPECT_EQ(
        log.Take().rfind("Error in CUnit::AddCoroutine (unit: nobody, coroutine: Walk).\n", 0), 0u);
}

TEST_F(UnitUpdateTest, ANonLoopingSetPlaysItsAnimationsInOrderAndEndsEmpty)
{
    // Three animations of a second each on one keyed object.
    Object keyed(AnimationFixture::KeyFramed("keyed", 90, 0, 3000));
    for (const char* name : {"First", "Second", "Third"})
    {
        // All three names cover the same range of the same object, so only the set's order tells
        // them apart.
        unit->m_pAnimations->AddMatrixAnimation(name, &keyed, 0, 30);
        unit->m_AnimationSet.push_back(name);
    }
    // The iterator is taken after the list is filled; on an empty list begin would equal end, and
    // there would be no current animation.
    unit->m_CurrentSetAnimation = unit->m_AnimationSet.begin();
    unit->m_UseAnimationSet = true;
    unit->m_SetAnimationParameters["First"] = {2.0f, 4.0f};

    std::vector<std::string> played;
    // Sixty frames of 0.1 are six seconds, twice what the three animations need; the bound stops
    // the loop if the set never empties.
    for (int frame = 0; frame < 60 && !unit->m_AnimationSet.empty(); ++frame)
    {
        Frame();
        keyed.UpdateWorld(IdentityMatrix());
        // The front of the list is the animation being played, as finished ones are taken out of a
        // set that doesn't loop. The empty string marks the end.
        const std::string now = unit->m_AnimationSet.empty() ? "" : unit->m_AnimationSet.front();
        // A name is noted only when it changes, so an animation that lasts many frames counts
        // once.
        if (played.empty() || played.back() != now)
            played.push_back(now);
        if (now == "First")
        {
            // The speed may lie anywhere between the two parameters given for First, so the test
            // checks bounds and not one value.
            EXPECT_GE(unit->m_Speed, 2.0f);
            EXPECT_LE(unit->m_Speed, 4.0f);
        }
        if (now == "Second")
        {
            EXPECT_EQ(unit->m_Speed, 0.0f) << "a set animation without parameters stands";
        }
    }
    EXPECT_EQ(played, (std::vector<std::string>{"First", "Second", "Third", ""}));
    // With its elements gone, the current position has to be the end and must not point at a
    // removed entry.
    EXPECT_TRUE(unit->m_CurrentSetAnimation == unit->m_AnimationSet.end());
}

TEST_F(UnitUpdateTest, ALoopingSetOfOneRestartsItsAnimationWithTheOvershoot)
{
    Object keyed(AnimationFixture::KeyFramed("keyed", 30, 0, 1000));
    unit->m_pAnimations->AddMatrixAnimation("Walk", &keyed, 0, 30);
    unit->m_AnimationSet.push_back("Walk");
    unit->m_CurrentSetAnimation = unit->m_AnimationSet.begin();
    unit->m_UseAnimationSet = true;
    unit->m_AnimationSetLoop = true;
    int starts = 0;
    // The clock starts at 0, so no start time can equal -1 and the first start is counted too.
    float lastStart = -1.0f;
    for (int frame = 0; frame < 35; ++frame)
    {
        Frame();
        keyed.UpdateWorld(IdentityMatrix());
        if (unit->m_SetAnimation.startedAt != lastStart)
        {
            lastStart = unit->m_SetAnimation.startedAt;
            ++starts;
        }
    }
    EXPECT_GE(starts, 3);
    ASSERT_EQ(unit->m_AnimationSet.size(), 1u);
    EXPECT_TRUE(unit->m_SetAnimationRunning);
    // The restart carries over the time by which the last run was overstepped. That is less than
    // one frame, here 0.1, because the end is noticed at the first update after it.
    EXPECT_GE(unit->m_SetAnimation.startOffset, 0.0f);
    EXPECT_LT(unit->m_SetAnimation.startOffset, kDt);
}

TEST_F(UnitUpdateTest, ASpeedDependentAnimationFollowsTheSpeedOverTheScale)
{
    unit->m_pAnimations->AddMatrixAnimation("Walk", &dummy, 0, 30);
    // The unit is given this same record by pointer, so the speed it sets can be read back here:
    // 3.0 over the scale of 2.0 gives 1.5.
    AnimationRecord* walk = unit->m_pAnimations->FindAnimation("Walk");
    unit->m_SpeedDependentAnimations.push_back({walk, 1.0f});
    unit->m_Scale = 2.0f;
    unit->m_Speed = 3.0f;
    Frame();
    EXPECT_FLOAT_EQ(walk->speed, 1.5f);
}

TEST_F(UnitUpdateTest, CullingHidesAUnitBehindTheCameraAndSwitchingItOffShowsIt)
{
    GeomObject body("walker_body");
    GeomObject hat("walker_hat");
    // The hat is a child of the body, so its flag shows whether hiding and showing reach down the
    // hierarchy.
    Object::AddChild(&body, &hat);
    unit->m_pGeometry = &body;
    // A box of one around the origin of the root dummy, which stands at y = -5.
    const D3DXVECTOR3 low(-0.5f, -0.5f, 0.0f), high(0.5f, 0.5f, 1.0f);
    const D3DXVECTOR3 corners[8] = {{low.x, low.y, low.z},    {high.x, low.y, low.z},
                                    {high.x, high.y, low.z},  {low.x, high.y, low.z},
                                    {low.x, low.y, high.z},   {high.x, low.y, high.z},
                                    {high.x, high.y, high.z}, {low.x, high.y, high.z}};
    std::copy(std::begin(corners), std::end(corners), unit->m_BoundingBoxCorners);
    // The box now spans y from -5.5 to -4.5, so none of its corners is in front of the planes set
    // below.
    D3DXMatrixTranslation(&dummy.world, 0.0f, -5.0f, 0.0f);

    // The camera looks along +y from the origin: every plane keeps y > 0.
    D3DXPLANE saved[kFrustumPlaneCount];
    // The planes are global and are put back at the end. The checks in between are all EXPECTs, as
    // a failed ASSERT would return before the restore.
    std::copy(std::begin(g_FrustumPlanes), std::end(g_FrustumPlanes), saved);
    std::fill(std::begin(g_FrustumPlanes), std::end(g_FrustumPlanes),
              D3DXPLANE(0.0f, 1.0f, 0.0f, 0.0f));

    unit->EnableFrustumCulling(true);
    EXPECT_TRUE(body.visible) << "switching culling on waits for the next update";
    Frame();
    EXPECT_FALSE(unit->m_InFrustum);
    EXPECT_FALSE(body.visible);
    EXPECT_FALSE(hat.visible);

    // The box now spans y from -0.1 to 0.9: four corners lie in front of the planes and four
    // behind.
    D3DXMatrixTranslation(&dummy.world, 0.0f, 0.4f, 0.0f);
    EXPECT_TRUE(unit->IsInFrustum()) << "one corner inside every plane is enough";
    // The unit goes behind the camera again before culling is switched off, so that being in view
    // can't be what shows it.
    D3DXMatrixTranslation(&dummy.world, 0.0f, -5.0f, 0.0f);
    unit->EnableFrustumCulling(false);
    EXPECT_TRUE(body.visible);
    EXPECT_TRUE(hat.visible);
    Frame();
    EXPECT_TRUE(body.visible);

    std::copy(std::begin(saved), std::end(saved), g_FrustumPlanes);
    // The body and the hat are locals and die before the fixture does, so the unit must let go of
    // them first.
    unit->m_pGeometry = nullptr;
    body.RemoveChild(&hat);
}

TEST_F(UnitUpdateTest, AStuckUnitPlaysItsCollisionAnimationAndRestartsItsLastOneWhenFree)
{
    Object keyed(AnimationFixture::KeyFramed("keyed", 30, 0, 1000));
    Object other(AnimationFixture::KeyFramed("other", 30, 0, 1000));
    unit->m_pAnimations->AddMatrixAnimation("Walk", &keyed, 0, 30);
    unit->m_pAnimations->AddMatrixAnimation("Stuck", &other, 0, 30);
    unit->m_LastAnimation.name = "Walk";
    unit->m_CollisionAnimation.name = "Stuck";
    // The unit counts as stuck, but the collision animation isn't enabled yet, so the first frame
    // must start nothing.
    unit->m_CollisionAnimationActive = true;
    Frame();
    EXPECT_FALSE(unit->m_pAnimations->IsAnimationStarted("Stuck")) << "only when enabled";

    unit->m_CollisionAnimationEnabled = true;
    Frame();
    EXPECT_TRUE(unit->m_pAnimations->IsAnimationStarted("Stuck"));
    EXPECT_FALSE(unit->m_pAnimations->IsAnimationStarted("Walk"));

    unit->m_CollisionAnimationActive = false;
    // The pending flag asks for one restart of the last animation; the update clears it, so that
    // later frames don't start Walk over again.
    unit->m_RestoreAnimationPending = true;
    Frame();
    EXPECT_FALSE(unit->m_RestoreAnimationPending);
    EXPECT_TRUE(unit->m_pAnimations->IsAnimationStarted("Walk"));
}

TEST_F(UnitUpdateTest, DebugOutputDrawsTheHeadingTheTargetAndTheCullingBox)
{
    // The overlay is shared by the whole process, so it is emptied before the test and again after
    // it.
    CDebugInfo& overlay = CDebugInfo::GetInstance();
    overlay.Clear();
    unit->m_Radius = 2.0f;
    unit->m_Position = D3DXVECTOR3(1.0f, 2.0f, 3.0f);
    unit->m_Direction = D3DXVECTOR3(0.0f, 1.0f, 0.0f);
    unit->m_BoundingBoxCorners[6] = D3DXVECTOR3(1.0f, 1.0f, 1.0f);
    D3DXMatrixTranslation(&dummy.world, 10.0f, 0.0f, 0.0f);
    Frame();
    EXPECT_TRUE(overlay.GetLines().vertices.empty()) << "only with debug output on";

    unit->m_DebugOutput = true;
    unit->m_DebugStrings.push_back("note");
    Frame();
    EXPECT_TRUE(unit->m_DebugStrings.empty());
    const std::vector<DebugVertex>& lines = overlay.GetLines().vertices;
    // Three lines of the heading, twelve of the target's diamond, twelve of the box.
    ASSERT_EQ(lines.size(), 2u * 27u);
    // Vertices come in pairs, one pair to a line: 0 and 1 run ten units along the direction, and 3
    // ends the second line, five units above the position.
    EXPECT_EQ(lines[0].position, D3DXVECTOR3(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(lines[1].position, D3DXVECTOR3(1.0f, 12.0f, 3.0f));
    EXPECT_EQ(lines[3].position, D3DXVECTOR3(1.0f, 2.0f, 8.0f));
    // The box's upright 2-6 ends at its high corner, placed by the root dummy.
    EXPECT_EQ(lines[2 * 25 + 1].position, D3DXVECTOR3(11.0f, 1.0f, 1.0f));
    overlay.Clear();
}
