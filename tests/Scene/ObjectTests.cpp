// Tests of Object: key times from pack frames, the matrix animation with loops, events and
// blended starts, the tree and its update, modifiers, billboards and bad pack data.
#include "Scene/Object.h"
#include "Scene/ObjectModifier.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// A pack object whose key i is a translation by (10 i, 0, 0).
ScenePack::ObjectProperties Pack(const std::string& name, const std::vector<int>& times,
                                 int animTimeEnd)
{
    ScenePack::ObjectProperties properties;
    properties.set_name(name);
    // Frame times and the animation end are whole milliseconds in the pack, whereas the object's
    // key times are in seconds.
    properties.set_animtimeend(animTimeEnd);
    for (size_t i = 0; i < times.size(); ++i)
    {
        ScenePack::MatrixFrame* frame = properties.add_matrixframe();
        frame->set_time(times[i]);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, 10.0f * i, 0, 0);
        // Values go in row by row, so the translation sits in values 12 to 14. The short matrix
        // case depends on this order.
        for (int v = 0; v < 16; ++v)
            frame->mutable_matrix()->add_values(m.m[v / 4][v % 4]);
    }
    return properties;
}

D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

class ObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_TimeMode = 1;
        SetClock(0);
    }
    // The billboard camera is a global pointer and a test may set it to a local object. Clearing
    // it keeps the next test from using a camera that no longer exists.
    void TearDown() override { SetBillboardCamera(nullptr); }

    static void SetClock(float seconds) { GetGlobalTimer()->SetTime(seconds); }

    // Three keys at 0, 100 and 200 ms, x = 0, 10, 20.
    static ScenePack::ObjectProperties ThreeKeys() { return Pack("Animated", {0, 100, 200}, 200); }

    // Sets the clock, evaluates, gives the pose's x.
    static float XAt(Object& object, float seconds)
    {
        SetClock(seconds);
        // Updating the world also evaluates the animation and writes the pose to local. Reading
        // local leaves parents and billboards out of the result.
        object.UpdateWorld(IdentityMatrix());
        return object.local._41;
    }
};

TEST_F(ObjectTest, ThirtyFramesASecondGiveSlotsOfAThirtiethAndRoundedKeyTimes)
{
    std::vector<int> times;
    for (int k = 0; k < 1000; ++k)
        times.push_back(k * 100 / 3); // 0, 33, 66, 100, 133 ...: spacing 33 and 34
    Object object(Pack("Walk", times, times.back()));

    EXPECT_FLOAT_EQ(33.333332f, object.slotLength);
    const std::vector<float> expected = {0, 0.033f, 0.067f, 0.1f, 0.133f, 0.167f, 0.2f};
    // Key 2 is stored as 66 ms but lies in slot 2. Two slots of 33.333 ms make 66.67 ms, which
    // rounds to 0.067 s, so the key time comes from the slot and not from the pack.
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_FLOAT_EQ(expected[k], (*object.keyTimes)[k]) << "key " << k;
    EXPECT_NEAR(33.3f, object.keyTimes->back(), 0.0015f);
    // Even spacing puts one key in each slot, so slot and key numbers agree.
    EXPECT_EQ(1000u, object.slotTable.size());
    EXPECT_EQ(3, object.slotTable[3]);
}

// Key times are stretched along with the slots. The smallest step of 100 ms puts the keys in slots
// 0, 1 and 3, and 450 ms over three intervals makes 150 ms a slot. The key at 300 ms therefore
// lands at 0.45 s.
TEST_F(ObjectTest, WiderSpacingTakesTheSlotLengthFromTheAnimationEnd)
{
    Object object(Pack("Slow", {0, 100, 300}, 450));

    // Steps of 100 ms: slots 0, 1, 3 hold keys; S = 4.
    EXPECT_FLOAT_EQ(150.0f, object.slotLength);
    // The table gives the key in force for each slot. Slot 2 has no key of its own and repeats key
    // 1.
    EXPECT_EQ((std::vector<int32_t>{0, 1, 1, 2}), object.slotTable);
    EXPECT_FLOAT_EQ(0.15f, (*object.keyTimes)[1]);
    EXPECT_FLOAT_EQ(0.45f, (*object.keyTimes)[2]);
}

TEST_F(ObjectTest, PackObjectTakesNameParentFirstPoseAndUserProperties)
{
    ScenePack::ObjectProperties properties = ThreeKeys();
    properties.set_parentname("Parent");
    properties.set_metadata("{\"speed\": 2}");
    Object object(properties);

    EXPECT_EQ("Parent", object.parentName);
    EXPECT_FLOAT_EQ(Object::kPackFrameTime, object.frameTime);
    EXPECT_TRUE(object.billboardAroundZ);
    // The first key becomes the pose before any animation is started.
    EXPECT_FLOAT_EQ(0, object.local._41);
    EXPECT_EQ(2, object.userProperties["speed"]);
    // The name prefix alone turns on this billboard mode, even for an object with no keys.
    EXPECT_TRUE(Object(Pack("bb3_Sign", {}, 0)).billboardUpAligned);
}

TEST_F(ObjectTest, AnimationInterpolatesAndLoops)
{
    Object object(ThreeKeys());
    // The first two arguments bound the pass in milliseconds, the fourth is the speed and the
    // fifth the loop count, where -1 repeats without end.
    object.StartMatrixAnimation(0, 200, 0, 1, -1, false, false);

    EXPECT_NEAR(5, XAt(object, 0.05f), 1e-3);
    EXPECT_NEAR(15, XAt(object, 0.15f), 1e-3);
    // 0.25 s is one pass of 0.2 s plus 0.05 s, which is halfway between x = 0 and x = 10 again.
    EXPECT_NEAR(5, XAt(object, 0.25f), 1e-3);
    EXPECT_TRUE(object.started);
}

TEST_F(ObjectTest, LastPassEndsAtThePassEndOrItsStart)
{
    struct Case
    {
        int32_t loops;
        bool reset;
        float seconds;
        float x;
    };
    // With 0 loops the animation ends at the first evaluation, on x = 20, or on x = 0 when the
    // reset flag is set. Two loops of 0.2 s are over at 0.4 s, so 0.45 s is past the end.
    const Case cases[] = {{0, false, 0.05f, 20}, {0, true, 0.05f, 0}, {2, false, 0.45f, 20}};
    for (const Case& c : cases)
    {
        // The previous case moved the clock on, and each animation has to begin at the same
        // moment.
        SetClock(0);
        Object object(ThreeKeys());
        object.StartMatrixAnimation(0, 200, 0, 1, c.loops, false, c.reset);
        EXPECT_NEAR(c.x, XAt(object, c.seconds), 1e-3) << c.loops << " " << c.reset;
        EXPECT_FALSE(object.started);
    }
}

TEST_F(ObjectTest, NegativeSpeedPlaysBackwardsForEver)
{
    Object object(ThreeKeys());
    object.StartMatrixAnimation(0, 200, 0, -1, -1, false, false);

    // Playback runs down from the end of the pass: 0.2 - 0.03 = 0.17 s, which gives x = 17.
    EXPECT_NEAR(17, XAt(object, 0.03f), 1e-3);
    // 10.03 s is fifty passes plus 0.03 s, so the pose is the same. The tolerance is wider because
    // a float holds less of the fraction at larger times.
    EXPECT_NEAR(17, XAt(object, 10.03f), 1e-2);
    EXPECT_TRUE(object.started);
}

TEST_F(ObjectTest, WrappingPassHoldsTheLastKeyFromTheAnimationEnd)
{
    Object object(ThreeKeys());
    // The start lies after the end, so the pass runs from 150 to 200 ms and then takes another 50
    // ms, 100 ms in all.
    object.StartMatrixAnimation(150, 50, 0, 1, -1, false, false);

    EXPECT_FLOAT_EQ(0.1f, object.passLength);
    EXPECT_NEAR(17, XAt(object, 0.02f), 1e-3);
    // At 0.07 s the time is 20 ms beyond the animation end. The pose stays on the last key, x =
    // 20, and does not go back to the first keys.
    EXPECT_NEAR(20, XAt(object, 0.07f), 1e-3);
}

TEST_F(ObjectTest, EventsFireWhenTheAnimationTimePassesThemAndAtWraps)
{
    // The callback is a plain function pointer and its lambda cannot capture, so the record has to
    // be static. It is cleared because it outlives a single run of the test.
    static std::vector<int> fired;
    fired.clear();
    // The user pointer carries a small number that tells the events apart. It is not dereferenced.
    auto record = [](void* user, Object*, float)
    { fired.push_back(static_cast<int>(reinterpret_cast<intptr_t>(user))); };
    Object object(ThreeKeys());
    object.AddAnimationEvent(0.0f, record, reinterpret_cast<void*>(1));
    object.AddAnimationEvent(0.1f, record, reinterpret_cast<void*>(2));
    // 0.3 s lies beyond the 0.2 s pass, so this event is not expected in any of the checks.
    object.AddAnimationEvent(0.3f, record, reinterpret_cast<void*>(3));
    object.StartMatrixAnimation(0, 200, 0, 1, -1, false, false);

    XAt(object, 0.05f);
    // Starting on time 0 does not count as passing the event there; it fires only when the
    // animation wraps.
    EXPECT_EQ(std::vector<int>(), fired);
    XAt(object, 0.15f);
    EXPECT_EQ(std::vector<int>({2}), fired);
    XAt(object, 0.25f);
    EXPECT_EQ(std::vector<int>({2, 1}), fired);

    // At speed 0 the time stands still at the 0.05 s reached after the wrap, so no event fires and
    // x stays at 5.
    object.SetMatrixAnimationSpeed(0);
    XAt(object, 0.6f);
    EXPECT_EQ(std::vector<int>({2, 1}), fired);
    EXPECT_NEAR(5, object.local._41, 1e-3);
}

TEST_F(ObjectTest, BlendedStartFadesFromThePreviousPoseThenSetsTheClockBack)
{
    Object object(ThreeKeys());
    // The pose in local when the blend starts is what it fades from, so this must be set first. An
    // x of 100 lies far outside the keys' range of 0 to 20.
    object.local = Translation(100, 0, 0);
    object.StartBlendedMatrixAnimation(0, 200, 0, 1, 0.5f, -1, false, false);

    // Halfway through the 0.5 s blend, x is still well above 20, so the old pose has its share in
    // the result.
    EXPECT_NEAR(55, XAt(object, 0.25f), 1e-3);
    // The blend ended 0.1 s ago and the timer now counts from that end. It reads 0.1 s, which is
    // the key with x = 10.
    EXPECT_NEAR(10, XAt(object, 0.6f), 1e-3);
    EXPECT_FALSE(object.blending);
    EXPECT_NEAR(0.1, object.timer.GetTime(), 1e-5);
}

TEST_F(ObjectTest, ShortBlendIsAPlainStart)
{
    Object object(ThreeKeys());
    object.local = Translation(100, 0, 0);
    // A blend of 4 ms is too short to be carried out. The animation runs from the start call, so
    // 0.05 s already gives x = 5 with no trace of the old pose.
    object.StartBlendedMatrixAnimation(0, 200, 0, 1, 0.004f, -1, false, false);

    EXPECT_FALSE(object.blending);
    EXPECT_NEAR(5, XAt(object, 0.05f), 1e-3);
}

TEST_F(ObjectTest, StartReachesChildrenThatFollowTheirParent)
{
    Object root("Root"), follower(ThreeKeys()), loner(ThreeKeys()), below(ThreeKeys());
    Object::AddChild(&root, &follower);
    Object::AddChild(&root, &loner);
    Object::AddChild(&loner, &below);
    // Refusing the parent's start also cuts off everything below, so the loner's child is not
    // reached although it keeps its default setting.
    loner.SetStartAnimationFromParent(false, false);
    // The sixth argument passes the start on to the children.
    root.StartMatrixAnimation(0, 200, 0, 1, -1, true, false);

    EXPECT_FALSE(root.started); // no keys of its own
    EXPECT_TRUE(follower.started);
    EXPECT_FALSE(loner.started);
    EXPECT_FALSE(below.started);
    // With true the question covers the descendants, so the running follower is enough; with false
    // only the root's own state counts.
    EXPECT_TRUE(root.IsMatrixAnimationStarted(true));
    EXPECT_FALSE(root.IsMatrixAnimationStarted(false));
}

TEST_F(ObjectTest, AddChildMovesAChildAndDescendantsAreVisitedLevelByLevel)
{
    Object a("A"), b("B"), c("C"), d("D"), other("Other");
    Object::AddChild(&other, &b);
    // The child already belongs to another parent. Adding it here must also take it out of the old
    // list and clear that parent's hasChildren.
    Object::AddChild(&a, &b);
    Object::AddChild(&a, &c);
    Object::AddChild(&b, &d);

    EXPECT_TRUE(other.children.empty());
    EXPECT_FALSE(other.hasChildren);
    EXPECT_EQ("A", b.parentName);
    std::string order;
    a.ForEachDescendant([&order](Object* o) { order += o->name; });
    // Both children come before the grandchild. A walk that went down each branch first would give
    // BDC.
    EXPECT_EQ("BCD", order);

    // Only direct children can be removed, so asking A to remove its grandchild changes nothing in
    // A's list.
    a.RemoveChild(&d); // not a child of A
    a.RemoveChild(&b);
    EXPECT_EQ(std::vector<Object*>({&c}), a.children);
    // Removal edits the parent's list only. The removed child still points to its former parent,
    // and code that relies on the pointer must allow for that.
    EXPECT_EQ(&a, b.parent);
}

TEST_F(ObjectTest, CopySharesKeysAndJoinsTheSourceParent)
{
    Object parent("Parent"), child("Child");
    Object source(ThreeKeys());
    Object::AddChild(&parent, &source);
    Object::AddChild(&source, &child);
    Object copy(source, "Copy");

    EXPECT_EQ("Copy", copy.name);
    EXPECT_EQ(source.keyMatrices, copy.keyMatrices);
    EXPECT_TRUE(copy.children.empty());
    EXPECT_FALSE(copy.hasChildren);
    EXPECT_EQ(&parent, copy.parent);
    // The copy is appended to the source's parent by the constructor, with no AddChild call, while
    // the source's own child stays with the source.
    EXPECT_EQ(std::vector<Object*>({&source, &copy}), parent.children);
}

TEST_F(ObjectTest, TreeUpdatePutsEachLocalMatrixInItsParentsFrame)
{
    // UpdateTree does not place the object it is called on, so the matrices under test belong to
    // objects below a root.
    Object root("Root"), parent("Parent"), child("Child");
    Object::AddChild(&root, &parent);
    Object::AddChild(&parent, &child);
    D3DXMatrixRotationZ(&parent.local, D3DX_PI / 2);
    // The rotation call fills the whole matrix, so the position has to be written after it.
    parent.local._41 = 5;
    child.local = Translation(1, 0, 0);

    root.UpdateTree();

    // Row vectors: the child's offset turns with the parent, then the parent's move applies.
    EXPECT_NEAR(5, child.world._41, 1e-5);
    EXPECT_NEAR(1, child.world._42, 1e-5);
}

// Notes the world x before adding 1 to it, so each recorded value shows what earlier modifiers
// did. The vector is held by reference and must outlive the modifier.
class RecordingModifier : public ObjectModifier
{
public:
    RecordingModifier(std::vector<float>& seen) : m_Seen(seen) {}
    void Apply(Object* object) override
    {
        m_Seen.push_back(object->world._41);
        object->world._41 += 1;
    }

private:
    std::vector<float>& m_Seen;
};

TEST_F(ObjectTest, ModifiersRunInListOrderAfterTheObjectIsPlaced)
{
    Object root("Root"), parent("Parent"), child("Child");
    Object::AddChild(&root, &parent);
    Object::AddChild(&parent, &child);
    parent.local = Translation(10, 0, 0);
    std::vector<float> seen;
    RecordingModifier first(seen), second(seen);
    parent.modifiers = {&first, &second};

    root.UpdateTree();

    // The parent is placed at 10 before the first modifier runs, the second sees 11, and the child
    // inherits 12.
    EXPECT_EQ(std::vector<float>({10, 11}), seen);
    EXPECT_FLOAT_EQ(12, child.world._41); // the children see the modified world
    EXPECT_EQ("Undefined", first.GetTypeName());
}

// Reads another object's place in both of its steps.
class ReadingModifier : public ObjectModifier
{
public:
    explicit ReadingModifier(const Object& read) : m_Read(read) {}
    void Apply(Object*) override { seenInTree = m_Read.world._41; }
    // Returning true asks for the second call, which is made once the whole tree has been placed.
    bool HasStepAfterTree() const override { return true; }
    void ApplyAfterTree(Object* object) override
    {
        seenAfterTree = m_Read.world._41;
        modified = object;
    }

    // -1 tells a step that did not run from one that read a position of 0.
    float seenInTree = -1;
    float seenAfterTree = -1;
    Object* modified = nullptr;

private:
    const Object& m_Read;
};

TEST_F(ObjectTest, AStepAfterTheTreeSeesObjectsPlacedLaterInTheSameUpdate)
{
    Object root("Root"), skin("Skin"), bone("Bone");
    // The skin is added first and so updated first, which means its modifier runs while the bone
    // still has its old place.
    Object::AddChild(&root, &skin);
    Object::AddChild(&root, &bone);
    bone.local = Translation(7, 0, 0);
    ReadingModifier reader(bone);
    skin.modifiers = {&reader};

    root.UpdateTree();

    EXPECT_EQ(0, reader.seenInTree); // the bone is placed after the skin
    EXPECT_EQ(7, reader.seenAfterTree);
    EXPECT_EQ(&skin, reader.modified);
}

class FixedCamera : public BillboardCamera
{
public:
    // The view stays the identity whatever world matrix is given, so a test controls only the
    // camera's place.
    explicit FixedCamera(const D3DXMATRIX& world) : m_World(world) { D3DXMatrixIdentity(&m_View); }
    const D3DXMATRIX& GetBillboardWorld() override { return m_World; }
    const D3DXMATRIX& GetBillboardView() override { return m_View; }
    void RefreshBillboardView() override {}
    D3DXVECTOR3 GetBillboardUpAxis() override
    {
        // The up axis is the second column of the view matrix, which is (0, 1, 0) for the
        // identity.
        return D3DXVECTOR3(m_View._12, m_View._22, m_View._32);
    }
    bool GetBillboardAxisSwap() override { return false; }

private:
    D3DXMATRIX m_World, m_View;
};

TEST_F(ObjectTest, AroundZBillboardPointsItsYAxisAtTheCamera)
{
    Object sign("bb_Sign");
    sign.billboard = true;
    sign.billboardAroundZ = true;
    sign.local = Translation(0, 0, 3);
    sign.UpdateWorld(IdentityMatrix());
    EXPECT_FLOAT_EQ(1, sign.world._22); // no camera: unchanged

    // The camera is 10 along x and 4 above the sign. Turning about z ignores the height, so the
    // direction is (1, 0, 0), and that becomes the second row of the sign's matrix.
    FixedCamera camera(Translation(10, 0, 7));
    SetBillboardCamera(&camera);
    sign.UpdateWorld(IdentityMatrix());

    EXPECT_NEAR(1, sign.world._21, 1e-5);
    EXPECT_NEAR(0, sign.world._22, 1e-5);
    // The z axis stays upright and the sign keeps its height of 3, so only the turn about z has
    // changed.
    EXPECT_NEAR(1, sign.world._33, 1e-5);
    EXPECT_NEAR(3, sign.world._43, 1e-5);
}

TEST_F(ObjectTest, KeyFrameOutOfRangeIsTimeZeroAndIdentity)
{
    Object object(ThreeKeys());
    EXPECT_FLOAT_EQ(0.1f, object.GetMatrixKeyFrame(1).time);
    EXPECT_FLOAT_EQ(10, object.GetMatrixKeyFrame(1).matrix._41);
    // The keys are numbered 0 to 2, so 3 is the first index past the end.
    MatrixKeyFrame missing = object.GetMatrixKeyFrame(3);
    EXPECT_FLOAT_EQ(0, missing.time);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&missing.matrix));
}

// --- Bad pack data ------------------------------------------------------------------

ScenePack::ObjectProperties ShortMatrix()
{
    ScenePack::ObjectProperties properties = Pack("Short", {0}, 0);
    ScenePack::Matrix* matrix = properties.mutable_matrixframe(0)->mutable_matrix();
    matrix->clear_values();
    // Thirteen values fill the first three rows and _41, leaving the last three elements without
    // data.
    for (int i = 0; i < 13; ++i)
        matrix->add_values(7);
    return properties;
}

ScenePack::ObjectProperties LongMatrix()
{
    ScenePack::ObjectProperties properties = Pack("Long", {0}, 0);
    // The pack matrix already has 16 values, so these make 20. The value 99 would stand out if an
    // extra one were used.
    for (int i = 0; i < 4; ++i)
        properties.mutable_matrixframe(0)->mutable_matrix()->add_values(99);
    return properties;
}

ScenePack::ObjectProperties BadJson()
{
    ScenePack::ObjectProperties properties = Pack("BadJson", {0}, 0);
    // The text breaks off before the value, so it cannot be parsed.
    properties.set_metadata("{\"speed\": ");
    return properties;
}

// One faulty pack and what it should lead to. The maker is a plain function pointer, so a lambda
// in the table must not capture, and the logged text needs to be only a part of the message.
struct BadCase
{
    const char* what;
    ScenePack::ObjectProperties (*make)();
    const char* logged;
    size_t keys;
};

const BadCase kBadCases[] = {
    {"short matrix", ShortMatrix, "Object \"Short\": matrix frame 0 has 13 values instead of 16",
     1},
    {"long matrix", LongMatrix, "Object \"Long\": matrix frame 0 has 20 values instead of 16", 1},
    {"invalid JSON", BadJson, "Object \"BadJson\": metadata is not valid JSON", 1},
    {"equal times",
     [] {
         // A faulty time order costs the object its animation: of the three keys only one is kept.
         return Pack("Equal", {0, 100, 100}, 100);
     },
     "Object \"Equal\": matrix frame times do not increase", 1},
    {"falling times",
     [] {
         return Pack("Falling", {100, 0}, 100);
     },
     "Object \"Falling\": matrix frame times do not increase", 1},
    {"huge gap",
     [] {
         // The first step is 1 ms and the last key lies two billion ms away, so a slot table over
         // that span would be huge for three keys.
         return Pack("Gap", {0, 1, 2000000000}, 100);
     },
     "Object \"Gap\": matrix frames span", 1},
};

// Takes its clock set-up and XAt from ObjectTest, so each bad pack runs under the same conditions
// as the good ones.
class BadPackDataTest : public ObjectTest, public ::testing::WithParamInterface<BadCase>
{
};

TEST_P(BadPackDataTest, IsLoggedAndLeavesAUsableObject)
{
    // The log is global and keeps growing, so the search starts here and cannot find a message
    // from an earlier case.
    const size_t logStart = g_Log.GetText().size();
    Object object(GetParam().make());

    EXPECT_NE(std::string::npos, g_Log.GetText().find(GetParam().logged, logStart));
    EXPECT_EQ(GetParam().keys, object.GetKeyCount());
    EXPECT_EQ(1u, object.slotTable.size());
    object.StartMatrixAnimation(0, 100, 0, 1, -1, false, false);
    // With a single key there is nothing to interpolate, so the start request has no effect.
    EXPECT_FALSE(object.started);
    // No value is checked. The evaluation only has to get through with one key and one slot.
    XAt(object, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadPackDataTest, ::testing::ValuesIn(kBadCases),
                         [](const ::testing::TestParamInfo<BadCase>& info)
                         {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter name, so "short matrix" becomes "short_matrix".
                             std::string name = info.param.what;
                             for (char& c : name)
                                 if (c == ' ')
                                     c = '_';
                             return name;
                         });

TEST_F(ObjectTest, BadMatrixFramesStartFromIdentityAndKeepTheirValues)
{
    Object shortOne(ShortMatrix());
    EXPECT_FLOAT_EQ(7, shortOne.local._11);
    EXPECT_FLOAT_EQ(7, shortOne.local._41);
    // Value 13 was the last one given, so _42 and _44 keep the 0 and 1 of the identity.
    EXPECT_FLOAT_EQ(0, shortOne.local._42);
    EXPECT_FLOAT_EQ(1, shortOne.local._44);
    Object longOne(LongMatrix());
    // The sixteenth value is the real 1 of the translation matrix, and the four values of 99 after
    // it are dropped.
    EXPECT_FLOAT_EQ(1, longOne.local._44);
    // Metadata that cannot be parsed leaves the user properties null.
    EXPECT_TRUE(Object(BadJson()).userProperties.is_null());
}

TEST_F(ObjectTest, AnimationEndBeyondTheSlotsHoldsTheLastKeyAndIsLoggedOnce)
{
    // Slots of a thirtieth of a second cover 66 ms; the animation runs on to 1 s.
    Object object(Pack("Overlong", {0, 33, 66}, 1000));
    object.StartMatrixAnimation(0, 1000, 0, 1, -1, false, false);
    // Taken after construction and start, so only messages from the evaluations are counted.
    const size_t logStart = g_Log.GetText().size();

    // Both times lie beyond the last slot, so each gives the last key, x = 20, instead of reading
    // past the table.
    EXPECT_FLOAT_EQ(20, XAt(object, 0.5f));
    EXPECT_FLOAT_EQ(20, XAt(object, 0.6f));
    const std::string log = g_Log.GetText().substr(logStart);
    const std::string line = "Object \"Overlong\": animation time";
    ASSERT_NE(std::string::npos, log.find(line));
    // The second search begins one character after the first hit. Finding nothing shows that the
    // second evaluation did not log again.
    EXPECT_EQ(std::string::npos, log.find(line, log.find(line) + 1));
}
} // namespace
