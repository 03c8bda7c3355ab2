// Tests of the clock's hands, the doors, the lift barrier, the rotors and the yachts' noise seeds.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Scene/AnimationFixture.h"
#include "Scene/GeomObject.h"
#include "Scene/NoiseModifier.h"
#include "Scene/Scene.h"
#include "Scripting/Unit.h"
#include "Scripting/UnitController.h"
#include "Scripting/UnitManager.h"
#include "Utils/PerlinNoise.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Opens the city's prop steps to the tests, so that one step such as InitDoors can run on a
// handful of objects instead of after a whole InitScene.
class PropsApp : public CityTestApp
{
public:
    using CopperGlen::GetTuningControl;
    using CopperGlen::InitClockObjects;
    using CopperGlen::InitDoors;
    using CopperGlen::InitRotationObjects;
    using CopperGlen::InitYachts;
    using CopperGlen::m_Doors;
    using CopperGlen::m_HourHands;
    using CopperGlen::m_MinuteHands;
    using CopperGlen::m_NoiseRotations;
    using CopperGlen::m_NoiseTranslations;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pUnitController;
    using CopperGlen::m_RotationObjects;
    using CopperGlen::TurnClockHands;
    using CopperGlen::UpdateDoors;
    using CopperGlen::UpdateRotationObjects;

    // A main scene of its own objects, without the packs.
    void UseScene() { m_pMainScene = new Scene(nullptr); }
    // Hands back the pointer in its own type, so a test can go on changing the object once it is
    // in the scene. Objects must be added before the Init step under test, which looks them up by
    // name.
    template <class T> T* Add(T* object)
    {
        m_pMainScene->AddObject(object);
        return object;
    }
};

// The leaf keys the door's width: key k a translation by (k, 0, 0), frames 0 to 39.
GeomObject* KeyFramedLeaf(const std::string& name)
{
    // The 39 frames span 1300 ms, so a frame lasts 1000/30 ms. As key k puts the leaf at x = k, a
    // test can read the frame being shown straight from local._41.
    ScenePack::GeomObject message;
    *message.mutable_object() = AnimationFixture::KeyFramed(name, 39, 0, 1300);
    return new GeomObject(message, nullptr);
}

// A rest pose that is both turned and moved: with either part missing, some wrong multiplication
// orders would give the same matrix and pass. The x tells apart the objects of one test.
D3DXMATRIX RestMatrix(float x)
{
    D3DXMATRIX turn, move;
    D3DXMatrixRotationZ(&turn, 0.7f);
    D3DXMatrixTranslation(&move, x, 2, 30);
    return turn * move;
}

void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual)
{
    // Walks the matrix as 16 floats in row order; the index in a failure message is row * 4 +
    // column, so 12 to 14 are the translation.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], 1e-5f) << i;
}

// The testing mode's clock: the app's and the animations' timers step by a tenth of a second on
// every Update of the global clock.
class DebugClock
{
public:
    // Starts from time 0 at a fixed step, so results don't depend on the machine's speed. Declare
    // it before the app, so that the app is destroyed while the mode still holds.
    DebugClock()
    {
        g_TimeMode = 1;
        GetGlobalTimer()->SetTime(0);
        GetGlobalTimer()->SetSpeed(kStep);
    }
    // The mode is a global and would leak into the tests that follow. Time and speed stay as they
    // are, since the next DebugClock sets both again.
    ~DebugClock() { g_TimeMode = 0; }
    static constexpr float kStep = 0.1f;
};
} // namespace

// ---- Clock hands ------------------------------------------------------------------------

// The testing mode's date is 01:35:25 plus the global clock; 37475 s later it is 12:00:00.
TEST(Props, TheHandsTurnAboutTheirOwnXAxisFromTheirRestMatrices)
{
    DebugClock clock;
    PropsApp app;
    app.UseScene();
    // A hand that is only a dummy counts as well.
    Object* hour = app.Add(new Object("Clock_Arrow_hour_01"));
    GeomObject* minute = app.Add(new GeomObject("Clock_Arrow_min_01"));
    app.Add(new GeomObject("Clock_face_01"));
    // The rest matrices have to be in place before InitClockObjects, because later turns start
    // from the pose found then.
    hour->local = RestMatrix(1);
    minute->local = RestMatrix(2);
    app.InitClockObjects();
    ASSERT_EQ(1u, app.m_HourHands.size());
    ASSERT_EQ(1u, app.m_MinuteHands.size());
    EXPECT_EQ(hour, app.m_HourHands[0].object);
    EXPECT_EQ(minute, app.m_MinuteHands[0].object);

    // 01:35:25 is 5725 s, and 5725 + 37475 = 43200 s, which is 12:00:00 with both hands at angle
    // 0. At clock 0 the hour hand stands at 1 + 35/60 hours, about 0.829 rad, without counting
    // seconds; the minute hand does count them: 35 + 25/60 minutes, about 3.707 rad.
    const struct
    {
        float clock;
        float hourAngle;
        float minuteAngle;
    } cases[] = {
        {37475, 0, 0},
        {0, (1 + 35 / 60.0f) * 0.5233334f, (35 + 25 / 60.0f) * 0.10466667f},
    };
    // The second case runs on hands the first has already turned, so a turn added to the current
    // matrix instead of the rest matrix would show up wherever the first left an angle.
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.clock);
        GetGlobalTimer()->SetTime(c.clock);
        // Set by hand so that the checks below prove TurnClockHands clears the flag; a new matrix
        // alone would not show it.
        hour->frozen = minute->frozen = true;
        app.TurnClockHands();
        D3DXMATRIX turn;
        D3DXMatrixRotationX(&turn, c.hourAngle);
        // With row vectors the left factor acts first: the hand turns about its own X axis, and
        // then the rest pose places it. The other order would swing it around the world's axis.
        ExpectMatrixNear(turn * RestMatrix(1), hour->local);
        D3DXMatrixRotationX(&turn, c.minuteAngle);
        ExpectMatrixNear(turn * RestMatrix(2), minute->local);
        EXPECT_FALSE(hour->frozen);
        EXPECT_FALSE(minute->frozen);
    }
}

// ---- Doors ------------------------------------------------------------------------------

class DoorsTest : public ::testing::Test
{
protected:
    DoorsTest()
    {
        for (const char* name : {"Store_slide_door_01_01", "Store_slide_door_01_02"})
            leaves.push_back(KeyFramedLeaf(name));
        // World matrices are written directly because no tree update runs here. Leaves at x = -1
        // and x = 1, both at y = 5, put the door's centre at (0, 5, 0).
        leaves[0]->world._41 = -1;
        leaves[1]->world._41 = 1;
        for (GeomObject* leaf : leaves)
        {
            leaf->world._42 = 5;
            scene.AddObject(leaf);
        }
        // A leaf of another door, which the pattern for door 01 must leave out.
        scene.AddObject(new GeomObject("Store_slide_door_02_01"));
    }
    ~DoorsTest() override
    {
        // The units come from AddUnit's new, so the fixture frees them. Clearing the list
        // afterwards keeps dangling pointers out of the manager, which is destroyed after this
        // body.
        for (CUnit* unit : manager.m_Units)
            delete unit;
        manager.m_Units.clear();
    }

    // The newest unit is at the back of the manager's list, which is how the tests move it later.
    void AddUnit(const D3DXVECTOR3& position)
    {
        CUnit* unit = new CUnit;
        unit->m_Position = position;
        manager.m_Units.push_back(unit);
    }
    // Moves each leaf's clock to the time into its running half.
    void SetLeafTime(float seconds)
    {
        for (GeomObject* leaf : leaves)
            leaf->timer.SetTime(seconds);
    }

    Scene scene{nullptr};
    std::vector<GeomObject*> leaves;
    UnitManager manager{nullptr};
};

TEST_F(DoorsTest, AUnitOpensTheDoorOnlyStrictlyInsideTheRadius)
{
    AutomaticDoorsForUnits doors(scene, "Store_slide_door_01_[0-9]+", &manager);
    ASSERT_EQ(leaves, doors.m_Leaves);
    EXPECT_EQ(D3DXVECTOR3(0, 5, 0), doors.m_Center);
    EXPECT_FALSE(doors.IsTriggered());
    // Exactly 2 from the centre, equal to the default radius, so it does not count.
    AddUnit(D3DXVECTOR3(0, 7, 0));
    EXPECT_FALSE(doors.IsTriggered());
    AddUnit(D3DXVECTOR3(30, 5, 0));
    // At 1.99 this unit is inside, and one is enough although the two before it are outside. A
    // radius of 1.9 then shuts it out again.
    AddUnit(D3DXVECTOR3(0, 5, 1.99f));
    EXPECT_TRUE(doors.IsTriggered());
    doors.m_CheckRadius = 1.9f;
    EXPECT_FALSE(doors.IsTriggered());
}

TEST_F(DoorsTest, EachHalfPlaysOnEveryLeafAndTheEventsSetTheStates)
{
    AutomaticDoorsForUnits doors(scene, "Store_slide_door_01_[0-9]+", &manager);
    doors.Init();
    // Fractions of a millisecond are cut off: 19 * 1000 / 30 = 633.3 gives 633, while 39 frames
    // give exactly 1300. The pass times below build on these values.
    EXPECT_EQ(633u, AutomaticDoors::FrameToMilliseconds(19));
    EXPECT_EQ(1300u, AutomaticDoors::FrameToMilliseconds(39));
    AddUnit(D3DXVECTOR3(0, 5, 0));
    doors.Update();
    EXPECT_EQ(DoorState::Opening, doors.m_State);
    for (GeomObject* leaf : leaves)
    {
        EXPECT_TRUE(leaf->started) << leaf->name;
        EXPECT_FLOAT_EQ(0, leaf->passStart);
        EXPECT_FLOAT_EQ(0.633f, leaf->passLength);
        EXPECT_EQ(1, leaf->loops);
    }
    // Past frame 18 the first leaf's event marks the door open; the half ends holding its pose.
    SetLeafTime(0.7f);
    // Evaluation both poses a leaf and fires its events, so the door's state cannot change before
    // this call. At 0.7 s the opening half of 0.633 s is over.
    for (GeomObject* leaf : leaves)
        leaf->EvaluateMatrixAnimation();
    EXPECT_EQ(DoorState::Open, doors.m_State);
    EXPECT_NEAR(19, leaves[1]->local._41, 1e-3f);

    // Nothing near: the closing half from its first frame, then the event at frame 38.
    manager.m_Units.back()->m_Position = D3DXVECTOR3(0, 50, 0);
    doors.Update();
    EXPECT_EQ(DoorState::Closing, doors.m_State);
    EXPECT_FLOAT_EQ(0.633f, leaves[0]->passStart);
    // Leaf time counts from the start of the half: 0.633 + 0.75 = 1.383 s lies beyond the end at
    // 1.3 s and so beyond frame 38. Evaluating the first leaf is enough, as it carries the events.
    SetLeafTime(0.75f);
    leaves[0]->EvaluateMatrixAnimation();
    EXPECT_EQ(DoorState::Closed, doors.m_State);
}

// A door a quarter of the way open starts closing at frame 34, which shows the same width.
TEST_F(DoorsTest, AReversalResumesAtTheWidthTheDoorShows)
{
    AutomaticDoorsForUnits doors(scene, "Store_slide_door_01_[0-9]+", &manager);
    doors.Init();
    AddUnit(D3DXVECTOR3(0, 5, 0));
    doors.Update();
    // A quarter of the opening half, about 0.158 s.
    SetLeafTime(0.25f * 0.633f);
    ASSERT_NEAR(0.25f, leaves[0]->GetMatrixAnimationProgress(), 1e-5f);
    manager.m_Units.back()->m_Position = D3DXVECTOR3(0, 50, 0);
    doors.Update();
    EXPECT_EQ(DoorState::Closing, doors.m_State);
    for (GeomObject* leaf : leaves)
    {
        // A quarter open means three quarters of the closing half are already behind: 19 + 0.75 *
        // 20 = frame 34, or 1133 ms. What remains is 1.300 - 1.133 = 0.167 s.
        EXPECT_NEAR(1.133f, leaf->passStart, 1e-6f) << leaf->name;
        EXPECT_NEAR(0.167f, leaf->passLength, 1e-6f) << leaf->name;
    }
    // Back the other way before it shut: the same width again, a quarter open.
    SetLeafTime(0);
    manager.m_Units.back()->m_Position = D3DXVECTOR3(0, 5, 0);
    doors.Update();
    EXPECT_EQ(DoorState::Opening, doors.m_State);
    // The shortened closing pass is at its own start, yet the door is still a quarter open. The
    // width therefore counts over the whole half, and opening resumes at 0.25 * 0.633 = 0.158 s.
    EXPECT_NEAR(0.158f, leaves[0]->passStart, 1e-6f);
}

TEST_F(DoorsTest, InitRegistersTheEventsOnceAndAGroupWithoutLeavesOnlyTakesTheSpeed)
{
    AutomaticDoorsForUnits doors(scene, "Store_slide_door_01_[0-9]+", &manager);
    doors.m_AnimationSpeed = 3;
    doors.Init();
    // Set again so that the second Init also has a speed to put back to 1.
    doors.m_AnimationSpeed = 3;
    doors.Init();
    EXPECT_EQ(1.0f, doors.m_AnimationSpeed);
    // One event for open and one for closed, still two after the second Init. They sit on the
    // first leaf alone, so a door of several leaves reports each state once.
    EXPECT_EQ(2u, leaves[0]->events.size());
    EXPECT_TRUE(leaves[1]->events.empty());
    EXPECT_EQ(19u, doors.m_OpenEndFrame);
    EXPECT_EQ(39u, doors.m_CloseEndFrame);

    // No leaves: no centre, nothing near even at the origin, and the door stays closed.
    scene.AddObject(new GeomObject("Sedan_01_FA_CarClone_01"));
    CarBarrier barrier(scene, "Lift_Barrier_01");
    barrier.m_AnimationSpeed = 3;
    barrier.Init();
    EXPECT_EQ(1.0f, barrier.m_AnimationSpeed);
    EXPECT_EQ(0u, barrier.m_CloseEndFrame);
    // An average over no leaves would be 0 / 0, and a NaN centre would spoil every distance taken
    // from it.
    EXPECT_FALSE(std::isnan(barrier.m_Center.x));
    // Makes sure a car part was found, so that the barrier staying untriggered is not merely for
    // want of cars.
    ASSERT_EQ(1u, barrier.m_CarParts.size());
    EXPECT_FALSE(barrier.IsTriggered());
    barrier.Update();
    EXPECT_EQ(DoorState::Closed, barrier.m_State);
}

TEST(Props, StoreDoorsComeInNumberOrderUpToTheFirstGapAndOnlyWithTheUnits)
{
    UnitManager manager(nullptr);
    for (bool units : {true, false})
    {
        SCOPED_TRACE(units);
        PropsApp app;
        app.UseScene();
        for (const char* name :
             {"Store_slide_door_01_01", "Store_slide_door_01_02", "Store_slide_door_02_01",
              "Store_slide_door_04_01", "Lift_Barrier_01"})
            app.Add(new GeomObject(name));
        if (units)
        {
            app.m_pUnitController = std::make_unique<UnitController>();
            app.m_pUnitController->m_pManager = &manager;
        }
        app.InitDoors();
        // With units there are the barrier, door 01 and door 02; door 04 is dropped because 03 is
        // missing. The barrier comes first and needs no units, so it alone remains without them.
        ASSERT_EQ(units ? 3u : 1u, app.m_Doors.size());
        EXPECT_EQ(1u, app.m_Doors[0]->m_Leaves.size());
        TuningControl& tuning = app.GetTuningControl();
        EXPECT_EQ(2.0f, *tuning.GetValue("AutomaticDoors.Lift_Barrier_01.CheckRadius", 0));
        if (!units)
            continue;
        EXPECT_EQ(2u, app.m_Doors[1]->m_Leaves.size());
        EXPECT_EQ(1u, app.m_Doors[2]->m_Leaves.size());
        EXPECT_TRUE(tuning.Exists("AutomaticDoors.Store_slide_door_02.AnimationSpeed"));
        EXPECT_FALSE(tuning.Exists("AutomaticDoors.Store_slide_door_04.AnimationSpeed"));
        tuning.GetValueRef("AutomaticDoors.Store_slide_door_02.CheckRadius") = 3.5f;
        tuning.GetValueRef("AutomaticDoors.Store_slide_door_02.DrawCheckSphere") = 1;
        // Writing through GetValueRef changes just the stored number; CallLinks carries it to the
        // door.
        tuning.CallLinks("AutomaticDoors.Store_slide_door_02.CheckRadius");
        tuning.CallLinks("AutomaticDoors.Store_slide_door_02.DrawCheckSphere");
        EXPECT_EQ(3.5f, app.m_Doors[2]->m_CheckRadius);
        EXPECT_TRUE(app.m_Doors[2]->m_DrawCheckSphere);
        // The manager belongs to the test and outlives this pass's app, so the controller lets go
        // of it before the app is destroyed.
        app.m_pUnitController->m_pManager = nullptr;
    }
}

// ---- The lift barrier in a city ----------------------------------------------------------

class BarrierTest : public CitySceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
    }

    void WriteTown(bool withCar)
    {
        ScenePack::Scene main;
        PackMessages::AddMaterial(main, "Plain");
        ScenePack::GeomObject* barrier = PackMessages::AddNode(main, "Lift_Barrier_01");
        *barrier->mutable_object() = AnimationFixture::KeyFramed("Lift_Barrier_01", 39, 0, 1300);
        PackMessages::AddBoxMesh(barrier, {0, 0, 0}, {0.1f, 3, 0.1f});
        if (withCar)
        {
            ScenePack::GeomObject* car = PackMessages::AddNode(main, "Test_FA_CarClone_01");
            D3DXMATRIX place;
            // A distance of 4 is inside the tuned radius of 5 but outside the default of 2, so the
            // barrier lifts only if the tuned value arrives.
            D3DXMatrixTranslation(&place, 0, 4, 0);
            PackMessages::SetMatrix(car->mutable_object(), place);
        }
        WritePack("CopperGlen.SSS", main);
    }
};

// A front axle 4 units away lifts the barrier at the shipped check radius of 5.
TEST_F(BarrierTest, ACarNearbyLiftsTheBarrierAndWithoutOneItStaysDown)
{
    for (bool withCar : {true, false})
    {
        SCOPED_TRACE(withCar);
        DebugClock clock;
        WriteTown(withCar);
        PropsApp app;
        // Set before InitScene, so the barrier picks the value up as it is made and no CallLinks
        // is needed.
        app.GetTuningControl().GetValueRef("AutomaticDoors.Lift_Barrier_01.CheckRadius") = 5;
        app.InitScene();
        ASSERT_FALSE(app.m_Doors.empty()) << NewLog();
        AutomaticDoors& barrier = *app.m_Doors[0];
        ASSERT_EQ(1u, barrier.m_Leaves.size());
        // Twelve steps of 0.1 s make 1.2 s, well past the 0.633 s opening half. The order matters:
        // the clock moves on, the doors choose their half, then the tree update poses the leaf and
        // fires its events.
        for (int frame = 0; frame < 12; ++frame)
        {
            GetGlobalTimer()->Update();
            app.UpdateDoors();
            app.m_pMainScene->GetRoot()->UpdateTree();
        }
        EXPECT_EQ(withCar ? DoorState::Open : DoorState::Closed, barrier.m_State);
        EXPECT_NEAR(withCar ? 19.0f : 0.0f, barrier.m_Leaves[0]->local._41, 1e-3f);
    }
}

// ---- Rotating objects -------------------------------------------------------------------

TEST(Props, RotorsFormGroupsByTheirNamesWithoutTheTrailingNumber)
{
    // Only a number at the very end is cut off, together with its underscore; "_01_export" keeps
    // its number because text follows it.
    const std::pair<const char*, const char*> cases[] = {
        {"Heliport_rotor_01", "Heliport_rotor"},
        {"Heliport_rotor_02", "Heliport_rotor"},
        {"Carousel_rotation_01_export", "Carousel_rotation_01_export"},
        {"Ferris_wheel_rotation", "Ferris_wheel_rotation"},
        {"Ferris_wheel_cab_rotation_12", "Ferris_wheel_cab_rotation"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.second, RotationGroupName(c.first)) << c.first;

    PropsApp app;
    app.UseScene();
    for (const auto& c : cases)
        app.Add(new GeomObject(c.first));
    app.Add(new GeomObject("Rotor_blade_wall_01"));
    app.Add(new GeomObject("Wall_01"));
    app.InitRotationObjects();
    // The names in order; "Rotor" with a capital R does not match.
    std::vector<std::string> names;
    for (const RotationObject& rotation : app.m_RotationObjects)
        names.push_back(rotation.object->name);
    EXPECT_EQ(std::vector<std::string>({"Carousel_rotation_01_export",
                                        "Ferris_wheel_cab_rotation_12", "Ferris_wheel_rotation",
                                        "Heliport_rotor_01", "Heliport_rotor_02"}),
              names);
    // Both rotors follow the group's keys.
    TuningControl& tuning = app.GetTuningControl();
    EXPECT_FALSE(tuning.Exists("RotationObjects.Heliport_rotor_01.speed"));
    tuning.GetValueRef("RotationObjects.Heliport_rotor.speed") = 90;
    tuning.GetValueRef("RotationObjects.Heliport_rotor.speedMaxDelta") = 10;
    // Calling the link of one key is enough: the new speedMaxDelta arrives as well, so the link
    // reads the group's values together. Keys are in degrees and the fields in radians, so 90
    // becomes about 1.571.
    tuning.CallLinks("RotationObjects.Heliport_rotor.speed");
    for (size_t i : {3u, 4u})
    {
        EXPECT_FLOAT_EQ(90 * 0.017453294f, app.m_RotationObjects[i].speed);
        EXPECT_FLOAT_EQ(10 * 0.017453294f, app.m_RotationObjects[i].maxDelta);
    }
    EXPECT_EQ(0, app.m_RotationObjects[0].speed);
}

TEST(Props, EachFrameTurnsTheObjectAboutItsOwnZAxisByItsSpeedAndNoise)
{
    // Speed alone turns by 90 degrees * 0.1 s = 9 degrees, about 0.157 rad; all zeros leave the
    // pose as it was; the last case adds noise of changing strength to the speed.
    const struct
    {
        float speed, changeFrequency, maxDelta;
        bool still;
    } cases[] = {
        {90, 0, 0, false},
        {0, 0, 0, true},
        {90, 40, 30, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.speed + c.maxDelta);
        DebugClock clock;
        PropsApp app;
        app.UseScene();
        GeomObject* rotor = app.Add(new GeomObject("Heliport_rotor_01"));
        rotor->local = RestMatrix(3);
        TuningControl& tuning = app.GetTuningControl();
        tuning.GetValueRef("RotationObjects.Heliport_rotor.speed") = c.speed;
        tuning.GetValueRef("RotationObjects.Heliport_rotor.speedChangeFreq") = c.changeFrequency;
        tuning.GetValueRef("RotationObjects.Heliport_rotor.speedMaxDelta") = c.maxDelta;
        app.InitRotationObjects();
        // The Update after SetTime moves the clock to 2.1 s and gives the frame its length of 0.1
        // s; the expected angle uses both.
        GetGlobalTimer()->SetTime(2);
        GetGlobalTimer()->Update();
        rotor->frozen = true;
        app.UpdateRotationObjects();

        // The noise is sampled on the diagonal at frequency times time, in radians: 40 *
        // 0.017453294 * 2.1 is about 1.466. A frequency of 0 stays at the origin.
        const float x = static_cast<float>(c.changeFrequency * 0.017453294f * 2.1);
        const float angle =
            (c.speed + PerlinNoise3(x, x, x) * c.maxDelta) * 0.017453294f * DebugClock::kStep;
        D3DXMATRIX turn;
        D3DXMatrixRotationZ(&turn, angle);
        ExpectMatrixNear(turn * RestMatrix(3), rotor->local);
        EXPECT_EQ(c.still, angle == 0);
        // The flag is cleared even in the case whose angle is 0.
        EXPECT_FALSE(rotor->frozen);
    }
}

// ---- Yachts ---------------------------------------------------------------------------------

// The first yacht's seeds lie in 0..9000, the second's in 10000..19000; a missing yacht takes
// no stretch.
TEST(Props, EachYachtGetsItsOwnStretchOfNoise)
{
    const struct
    {
        std::vector<const char*> yachts;
        std::vector<float> lows;
    } cases[] = {
        {{"Dummy_Yacht01", "Dummy_Yacht02"}, {0, 10000}},
        {{"Dummy_Yacht02"}, {0}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.yachts.size());
        // The base is a global that grows with each yacht set up. Without the reset the second
        // case would start at 20000 instead of 0.
        g_NoiseTimeBase = 0;
        PropsApp app;
        app.UseScene();
        std::vector<GeomObject*> yachts;
        for (const char* name : c.yachts)
            yachts.push_back(app.Add(new GeomObject(name)));
        app.InitYachts();
        ASSERT_EQ(c.lows.size(), app.m_NoiseRotations.size());
        ASSERT_EQ(c.lows.size(), app.m_NoiseTranslations.size());
        for (size_t i = 0; i < c.lows.size(); ++i)
        {
            for (const D3DXVECTOR3& seeds :
                 {app.m_NoiseRotations[i]->GetSeeds(), app.m_NoiseTranslations[i]->GetSeeds()})
            {
                EXPECT_GE(seeds.x, c.lows[i]);
                EXPECT_LE(seeds.x, c.lows[i] + 9000);
            }
            ASSERT_EQ(2u, yachts[i]->modifiers.size());
            // The rotation has to come before the translation in the yacht's list of modifiers.
            EXPECT_EQ(app.m_NoiseRotations[i].get(), yachts[i]->modifiers[0]);
        }
        // Each yacht found moves the base on by 10000, so two leave 20000 and a lone second yacht
        // 10000. Seeds reach at most 9000 into a stretch, which keeps the stretches apart.
        EXPECT_EQ(10000.0f * c.lows.size(), g_NoiseTimeBase);
    }
}
