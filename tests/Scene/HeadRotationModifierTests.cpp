// Tests of the head-rotation modifiers: the quaternion functions they rely on, the view cone,
// the axis roles, the look cycle, the target groups, the camera and the tuning.
#include "Scene/HeadRotationModifier.h"
#include "Scene/Object.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace
{
const float kPi = 3.14159265f;

D3DXVECTOR3 Transformed(const D3DXVECTOR3& v, const D3DXMATRIX& m)
{
    D3DXVECTOR3 result;
    D3DXVec3TransformNormal(&result, &v, &m);
    return result;
}

void ExpectNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tolerance = 1e-4f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance);
    EXPECT_NEAR(expected.y, actual.y, tolerance);
    EXPECT_NEAR(expected.z, actual.z, tolerance);
}

D3DXVECTOR3 Normalized(D3DXVECTOR3 v)
{
    D3DXVec3Normalize(&v, &v);
    return v;
}

D3DXMATRIX MatrixOf(const D3DXQUATERNION& q)
{
    D3DXMATRIX m;
    D3DXMatrixRotationQuaternion(&m, &q);
    return m;
}

D3DXQUATERNION AxisAngle(const D3DXVECTOR3& axis, float angle)
{
    D3DXQUATERNION q;
    D3DXQuaternionRotationAxis(&q, &axis, angle);
    return q;
}

// An object the modifiers must treat as hidden.
class HiddenObject : public Object
{
public:
    using Object::Object;
    bool IsVisible() const override { return !hidden; }
    bool hidden = true;
};

// Opens the modifier's state to the tests.
template <class Base> class Probe : public Base
{
public:
    using Base::Base;
    float CycleTime() { return static_cast<float>(this->m_CycleClock.GetTime()); }
    float RestInterval() const { return this->m_fRestInterval; }
    float GroupPreference() const { return this->m_fGroupPreference; }
    void TurnAtOnce() { this->m_fRotationSpeedFactor = 1; }
    Object* Target() const { return this->m_pTarget; }
};
typedef Probe<TargetedHeadRotationModifier> TargetedProbe;
typedef Probe<CameraAwareTargetedHeadRotationModifier> CameraAwareProbe;

class HeadRotationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_TimeMode = 1;
        m_Time = 0;
        GetGlobalTimer()->SetTime(0);
        srand(11);
    }
    void TearDown() override { SetCityCamera(nullptr); }

    void Advance(float seconds)
    {
        m_Time += seconds;
        GetGlobalTimer()->SetTime(m_Time);
    }

    // The tree update of one frame: the head back at its animated pose, then the modifier.
    static void Frame(ObjectModifier& modifier, Object& head, const D3DXMATRIX& pose)
    {
        head.world = pose;
        modifier.Apply(&head);
    }

    static void Place(Object& object, const D3DXVECTOR3& position)
    {
        D3DXMatrixTranslation(&object.world, position.x, position.y, position.z);
    }

    float m_Time = 0;
};
} // namespace

// The documented results: the axis rotation is (sin(a/2) axis, cos(a/2)), its matrix turns row
// vectors counter-clockwise about the axis, a product is its first factor's turn followed by
// the second's, and the interpolation runs along the shorter arc.
TEST(QuaternionFunctionsTest, GiveTheirDocumentedResultsOnThisPlatform)
{
    const D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
    const D3DXQUATERNION quarterZ = AxisAngle(z, kPi / 2);
    EXPECT_NEAR(0, quarterZ.x, 1e-6f);
    EXPECT_NEAR(0, quarterZ.y, 1e-6f);
    EXPECT_NEAR(sinf(kPi / 4), quarterZ.z, 1e-6f);
    EXPECT_NEAR(cosf(kPi / 4), quarterZ.w, 1e-6f);

    ExpectNear(y, Transformed(x, MatrixOf(quarterZ)));
    ExpectNear(-x, Transformed(y, MatrixOf(quarterZ)));
    ExpectNear(-z, Transformed(x, MatrixOf(AxisAngle(y, kPi / 2))));
    // A third of a turn about the diagonal carries x to y.
    ExpectNear(y,
               Transformed(x, MatrixOf(AxisAngle(Normalized(D3DXVECTOR3(1, 1, 1)), 2 * kPi / 3))));

    // z first (x to y), then x (y to z).
    const D3DXQUATERNION quarterX = AxisAngle(x, kPi / 2);
    D3DXQUATERNION product;
    D3DXQuaternionMultiply(&product, &quarterZ, &quarterX);
    ExpectNear(z, Transformed(x, MatrixOf(product)));

    const struct
    {
        D3DXQUATERNION to;
        float t;
        float turn; // about z, from x towards y
    } slerps[] = {
        {quarterZ, 0, 0},
        {quarterZ, 1, kPi / 2},
        {quarterZ, 0.5f, kPi / 4},
        {quarterZ, 0.25f, kPi / 8},
        // The same turn written with the opposite sign takes the same, shorter way.
        {-quarterZ, 0.5f, kPi / 4},
    };
    D3DXQUATERNION identity;
    D3DXQuaternionIdentity(&identity);
    for (const auto& c : slerps)
    {
        SCOPED_TRACE(c.t);
        D3DXQUATERNION between;
        D3DXQuaternionSlerp(&between, &identity, &c.to, c.t);
        EXPECT_NEAR(1, D3DXQuaternionLength(&between), 1e-5f);
        ExpectNear(D3DXVECTOR3(cosf(c.turn), sinf(c.turn), 0), Transformed(x, MatrixOf(between)));
    }
}

TEST(InViewConeTest, TakesTheDistanceRangeAndTheConeInclusively)
{
    const D3DXVECTOR3 eye(1, 2, 3), forward(1, 0, 0);
    const struct
    {
        D3DXVECTOR3 offset;
        float angle;
        bool inside;
    } cases[] = {
        {{5, 0, 0}, 10, true},      {{2, 0, 0}, 10, true},  // at the least distance
        {{20, 0, 0}, 10, true},                             // at the greatest distance
        {{1.9f, 0, 0}, 10, false},                          // too near
        {{20.1f, 0, 0}, 10, false},                         // too far
        {{5, 5, 0}, 46, true},                              // 45 degrees off
        {{5, 5, 0}, 44, false},     {{0, 0, 5}, 89, false}, // straight up
        {{-5, 0, 0}, 179, false},                           // behind
        {{-5, 0.1f, 0}, 180, true},                         // the whole sphere
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.offset.x << " " << c.offset.y << " " << c.offset.z
                                        << " within " << c.angle);
        EXPECT_EQ(c.inside, InViewCone(eye + c.offset, eye, forward, c.angle, 2, 20));
    }
}

TEST(HeadRotationModifierTest, KeepsTheUndefinedTypeName)
{
    CameraAwareTargetedHeadRotationModifier modifier;
    EXPECT_EQ("Undefined", modifier.GetTypeName());
}

// The head turns fully in one update so that the wanted rotation shows in the world matrix. A
// target off both axis planes tells the roles apart: the pitch axis stays where the yaw put it.
TEST_F(HeadRotationTest, ViewObjectYawsAboutZAndTheObjectItselfAboutY)
{
    const D3DXVECTOR3 direction = Normalized(D3DXVECTOR3(1, 1, 1));
    for (bool withView : {true, false})
    {
        SCOPED_TRACE(withView ? "view object" : "no view object");
        Object head("Head"), view("viewdirection_dummy"), target("UnitTarget");
        Object::AddChild(&head, &view);
        Place(target, 10 * direction);
        TargetedProbe modifier(withView ? &view : nullptr);
        modifier.TurnAtOnce();
        modifier.GetTargetGroup(0).Add(&target);

        Advance(0.1f);
        Frame(modifier, head, IdentityMatrix()); // chooses the target
        ASSERT_EQ(&target, modifier.Target());
        Advance(0.1f);
        Frame(modifier, head, IdentityMatrix()); // looks

        ExpectNear(direction, Transformed(D3DXVECTOR3(1, 0, 0), head.world));
        if (withView)
            EXPECT_NEAR(0, Transformed(D3DXVECTOR3(0, 1, 0), head.world).z, 1e-5f);
        else
            EXPECT_NEAR(0, Transformed(D3DXVECTOR3(0, 0, 1), head.world).y, 1e-5f);
        ExpectNear(D3DXVECTOR3(0, 0, 0),
                   D3DXVECTOR3(head.world._41, head.world._42, head.world._43));
    }
}

TEST_F(HeadRotationTest, TurnKeepsThePositionAndActsAfterTheOwnOrientation)
{
    Object head("Head"), target("UnitTarget");
    D3DXMATRIX pose, spin;
    D3DXMatrixRotationZ(&spin, kPi / 2); // forward is now +y
    D3DXMatrixTranslation(&pose, 5, 6, 7);
    pose = spin * pose;
    Place(target, D3DXVECTOR3(5, 6, 7) + 10 * Normalized(D3DXVECTOR3(0, 1, 1)));
    TargetedProbe modifier(nullptr);
    modifier.TurnAtOnce();
    modifier.GetTargetGroup(0).Add(&target);

    Advance(0.1f);
    Frame(modifier, head, pose);
    Advance(0.1f);
    Frame(modifier, head, pose);

    ExpectNear(Normalized(D3DXVECTOR3(0, 1, 1)), Transformed(D3DXVECTOR3(1, 0, 0), head.world));
    ExpectNear(D3DXVECTOR3(5, 6, 7), D3DXVECTOR3(head.world._41, head.world._42, head.world._43),
               1e-5f);
}

TEST_F(HeadRotationTest, TargetBehindTheHeadEndsTheLookAndTheHeadTurnsBack)
{
    Object head("Head"), view("viewdirection_dummy"), target("UnitTarget");
    Object::AddChild(&head, &view);
    Place(target, D3DXVECTOR3(10, 0, 0));
    TargetedProbe modifier(&view);
    modifier.TurnAtOnce();
    modifier.GetTargetGroup(0).Add(&target);
    Advance(0.1f);
    Frame(modifier, head, IdentityMatrix());
    ASSERT_GT(modifier.CycleTime(), 2.5f);

    Place(target, D3DXVECTOR3(-10, 1, 0));
    Advance(0.1f);
    Frame(modifier, head, IdentityMatrix());
    // Still aimed at for this one update, but the rest has begun.
    EXPECT_LT(Transformed(D3DXVECTOR3(1, 0, 0), head.world).x, -0.9f);
    EXPECT_EQ(0, modifier.CycleTime());

    Advance(0.1f);
    Frame(modifier, head, IdentityMatrix());
    ExpectNear(D3DXVECTOR3(1, 0, 0), Transformed(D3DXVECTOR3(1, 0, 0), head.world));
}

TEST_F(HeadRotationTest, ChoosesATargetOnTheFirstUpdateAndAgainAfterTheRest)
{
    Object head("Head"), target("UnitTarget");
    Place(target, D3DXVECTOR3(10, 0, 0));
    TargetedProbe modifier(nullptr);
    modifier.GetTargetGroup(1).Add(&target);

    Frame(modifier, head, IdentityMatrix()); // no time has passed: nothing to do yet
    EXPECT_EQ(nullptr, modifier.Target());
    Advance(0.1f);
    Frame(modifier, head, IdentityMatrix());
    EXPECT_EQ(&target, modifier.Target());
    const float look = modifier.CycleTime();
    EXPECT_GE(look, 3.0f);
    EXPECT_LE(look, 5.0f);
    const float rest = modifier.RestInterval();
    EXPECT_GE(rest, 1.0f);
    EXPECT_LE(rest, 3.0f);

    Advance(look + rest - 0.05f);
    Frame(modifier, head, IdentityMatrix());
    EXPECT_LT(modifier.CycleTime(), 0.0f); // resting
    Advance(0.1f);
    Frame(modifier, head, IdentityMatrix());
    EXPECT_GE(modifier.CycleTime(), 3.0f); // the next look
}

TEST_F(HeadRotationTest, InvisibleObjectIsLeftAloneWhileTheCycleClockRuns)
{
    HiddenObject head("Head");
    Object target("UnitTarget");
    Place(target, D3DXVECTOR3(10, 0, 0));
    TargetedProbe modifier(nullptr);
    modifier.GetTargetGroup(0).Add(&target);
    D3DXMATRIX pose;
    D3DXMatrixTranslation(&pose, 1, 2, 3);

    Advance(2);
    Frame(modifier, head, pose);
    EXPECT_EQ(0, memcmp(&pose, &head.world, sizeof(pose)));
    EXPECT_EQ(nullptr, modifier.Target());
    EXPECT_FLOAT_EQ(-2, modifier.CycleTime());

    head.hidden = false;
    Frame(modifier, head, pose);
    EXPECT_EQ(&target, modifier.Target());
}

TEST_F(HeadRotationTest, TargetGroupsAreTriedInOrderAndAFailedGroupAfterTenAttempts)
{
    const struct
    {
        bool group0Visible;
        float lowPriorityProbability;
        const char* expected; // the chosen target, or "" for the random direction
    } cases[] = {
        {true, 0, "Group0"},
        {false, 0, "Group1"}, // ten hidden picks, then group 1
        {false, 1, "Group2"}, // group 2 before group 1
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.expected);
        HiddenObject group0("Group0");
        group0.hidden = !c.group0Visible;
        Object head("Head"), group1("Group1"), group2("Group2");
        for (Object* o : {static_cast<Object*>(&group0), &group1, &group2})
            Place(*o, D3DXVECTOR3(10, 0, 0));
        TargetedProbe modifier(nullptr);
        TuningControl tuning;
        tuning.GetValueRef("Head.LowPriorityGroupProbability") = c.lowPriorityProbability;
        modifier.RegisterTuning(&tuning, "Head");
        modifier.GetTargetGroup(0).Add(&group0);
        modifier.GetTargetGroup(1).Add(&group1);
        modifier.GetTargetGroup(2).Add(&group2);

        head.world = IdentityMatrix();
        modifier.ChooseTarget(&head);
        ASSERT_NE(nullptr, modifier.Target());
        EXPECT_EQ(c.expected, modifier.Target()->name);
        EXPECT_EQ(c.group0Visible ? 1 : 10, modifier.GetTargetGroup(0).GetUseCount(0));
    }
}

TEST_F(HeadRotationTest, OneCandidateIsChosenEveryTimeAndNoneInSightFallsBackToARandomLook)
{
    Object head("Head"), target("UnitTarget"), distant("FarTarget");
    Place(target, D3DXVECTOR3(10, 0, 0));
    Place(distant, D3DXVECTOR3(100, 0, 0));
    TargetedProbe modifier(nullptr);
    modifier.GetTargetGroup(1).Add(&target);
    for (int i = 0; i < 5; ++i)
    {
        modifier.ChooseTarget(&head);
        EXPECT_EQ(&target, modifier.Target()) << i;
    }

    TargetedProbe lonely(nullptr);
    lonely.GetTargetGroup(1).Add(&distant);
    lonely.ChooseTarget(&head);
    EXPECT_EQ(nullptr, lonely.Target());
    // The random look lies 100 ahead within the yaw limit and sets the look time.
    const D3DXVECTOR3 point = lonely.GetTargetPoint();
    EXPECT_NEAR(100, D3DXVec3Length(&point), 1e-3f);
    EXPECT_GT(point.x, 0);
    EXPECT_GE(lonely.CycleTime(), 3.0f);
}

TEST_F(HeadRotationTest, CameraIsTrackedOnlyWhenItExistsAndIsNearAndInSight)
{
    const struct
    {
        bool cameraExists;
        D3DXVECTOR3 cameraPosition;
        bool tracked;
    } cases[] = {
        {true, {10, 0, 0}, true},    {false, {10, 0, 0}, false},
        {true, {30, 0, 0}, false},   // beyond CameraMaxDistance
        {true, {0.5f, 0, 0}, false}, // nearer than CameraMinDistance
        {true, {0, 10, 0}, false},   // outside the target angle
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << c.cameraExists << " " << c.cameraPosition.x << " " << c.cameraPosition.y);
        Object head("Head"), camera("Camera"), target("UnitTarget");
        Place(camera, c.cameraPosition);
        Place(target, D3DXVECTOR3(5, 1, 0));
        SetCityCamera(c.cameraExists ? &camera : nullptr);
        CameraAwareProbe modifier(nullptr);
        TuningControl tuning;
        tuning.GetValueRef("Head.CameraTrackingProbability") = 1;
        modifier.RegisterTuning(&tuning, "Head");
        modifier.GetTargetGroup(1).Add(&target);

        modifier.ChooseTarget(&head);
        ExpectNear(c.tracked ? c.cameraPosition : D3DXVECTOR3(5, 1, 0), modifier.GetTargetPoint());
        EXPECT_GE(modifier.CycleTime(), 3.0f);
        // A camera gone meanwhile is not looked at; the present target stays unset.
        SetCityCamera(nullptr);
        if (c.tracked)
            ExpectNear(D3DXVECTOR3(0, 0, 0), modifier.GetTargetPoint());
    }
}

namespace
{
// The camera-aware modifier's keys after the prefix, with their built-in values.
const struct
{
    const char* key;
    float value;
} kTuningKeys[] = {
    {"MinLookTime", 1},
    {"MaxLookTime", 5},
    {"NextTargetIntervalMin", 1},
    {"NextTargetIntervalMax", 3},
    {"RotationSpeedFactor", 0.02f},
    {"HorizAngleLimit", 80},
    {"VertAngleLimit", 60},
    {"DrawDebugInfo", 0},
    {"TargetAngleLimit", 60},
    {"TargetMinDistance", 2},
    {"TargetMaxDistance", 20},
    {"LowPriorityGroupProbability", 0.3f},
    {"CameraMinDistance", 1},
    {"CameraMaxDistance", 20},
    {"CameraTrackingProbability", 0.2f},
};
} // namespace

TEST_F(HeadRotationTest, TuningCreatesTheMissingKeysWithTheBuiltInValuesAndLinksThem)
{
    TuningControl tuning;
    tuning.GetValueRef("Units.HeadRotation.MinLookTime") = 1;
    CameraAwareProbe modifier(nullptr);
    modifier.RegisterTuning(&tuning, "Units.HeadRotation");

    for (const auto& k : kTuningKeys)
    {
        const std::string path = std::string("Units.HeadRotation.") + k.key;
        ASSERT_TRUE(tuning.Exists(path)) << path;
        EXPECT_FLOAT_EQ(k.value, tuning.GetValueRef(path)) << path;
    }
    EXPECT_FLOAT_EQ(0.7f, modifier.GroupPreference());

    tuning.GetValueRef("Units.HeadRotation.LowPriorityGroupProbability") = 0.9f;
    tuning.CallLinks("Units.HeadRotation.LowPriorityGroupProbability");
    EXPECT_FLOAT_EQ(0.1f, modifier.GroupPreference());
}

TEST_F(HeadRotationTest, ChangingTheRestRangeDrawsANewRestIntervalAtOnce)
{
    TuningControl tuning;
    TargetedProbe modifier(nullptr);
    modifier.RegisterTuning(&tuning, "Head");
    EXPECT_GE(modifier.RestInterval(), 1.0f); // drawn when the link is made

    for (const char* key : {"Head.NextTargetIntervalMin", "Head.NextTargetIntervalMax"})
        tuning.GetValueRef(key) = 7;
    tuning.CallLinks("Head.NextTargetIntervalMax");
    EXPECT_FLOAT_EQ(7, modifier.RestInterval());
}

// The links write into the modifier: they go with it, from every tree it registered in, and a
// tree that went first is left alone.
TEST_F(HeadRotationTest, TheTuningLinksGoWithTheModifier)
{
    TuningControl tuning, other;
    auto modifier = std::make_unique<CameraAwareProbe>(nullptr);
    modifier->RegisterTuning(&tuning, "Units.HeadRotation");
    modifier->RegisterTuning(&other, "Head");
    auto gone = std::make_unique<TuningControl>();
    modifier->RegisterTuning(gone.get(), "Head");
    gone.reset();
    for (const auto& k : kTuningKeys)
        ASSERT_TRUE(tuning.HasLinks(std::string("Units.HeadRotation.") + k.key)) << k.key;

    modifier.reset();
    for (const auto& k : kTuningKeys)
    {
        EXPECT_FALSE(tuning.HasLinks(std::string("Units.HeadRotation.") + k.key)) << k.key;
        EXPECT_FALSE(other.HasLinks(std::string("Head.") + k.key)) << k.key;
    }
    // Nothing is left to call into the modifier.
    tuning.GetValueRef("Units.HeadRotation.MinLookTime") = 2;
    tuning.CallAllLinks();
}
