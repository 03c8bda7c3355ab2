// Tests of AnimationController: frame ranges turned into milliseconds for matrix and mesh-frame
// starts, records that share a name, stop and speed, started and progress of doors, flags and
// skeletons, the skinning modifiers of skeletal records, and the failure lines.
#include "AnimationFixture.h"
#include "GeomObjectFixture.h"

#include "Scene/AnimationController.h"
#include "Scene/ObjectModifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace GeomObjectFixture;

namespace
{
// Records what the controller's first tree update shows it.
class RecordingModifier final : public ObjectModifier
{
public:
    // Copies the matrix at the moment of the call, so a test can tell whether the object's local
    // matrix was reset before the modifier ran or only afterwards.
    void Apply(Object* object) override
    {
        ++applied;
        localAtApply = object->local;
    }

    int applied = 0;
    D3DXMATRIX localAtApply;
};

// Adds a settable clock and ready-made targets to the geometry fixture: a door for matrix
// animation, a flag for mesh frames, and a skeleton with the body it skins. Tests register records
// on a controller, start them by name, move the clock with SetClock, and then read the target's
// own state beside what the controller reports. Targets that a test looks up by name must be in
// the scene, since skeletal records find their bone and body there.
class AnimationControllerTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        // The timer is global and keeps the time an earlier test set, so it is rewound before
        // anything here is built.
        g_TimeMode = 1;
        SetClock(0);
        GeomObjectTest::SetUp();
    }

    // Moves global time without waiting. Running animation clocks follow it, so going from 0 to
    // 0.25 advances a pass at speed 1 by a quarter of a second.
    static void SetClock(float seconds) { GetGlobalTimer()->SetTime(seconds); }

    // A door: 61 keys over two seconds, its pack range 500 .. 2000 ms.
    Object* AddDoor(const std::string& name = "Door")
    {
        Object* door = new Object(AnimationFixture::KeyFramed(name, 60, 500, 2000));
        scene->AddObject(door);
        return door;
    }

    // A flag: one box mesh in the given number of mesh frames, a thirtieth of a second apart.
    GeomObject* AddFlag(const std::string& name, int frameCount)
    {
        std::vector<int> times;
        // Multiplying before the integer division keeps the rounding from adding up: frame 3 is at
        // 100 ms, frame 30 at 1000 and frame 31 at 1033, where steps of 33 ms would put frame 31
        // at 1023. A count of 1 gives the single time 0.
        for (int k = 0; k < frameCount; ++k)
            times.push_back(k * 100 / 3);
        GeomObject* flag =
            new GeomObject(PackObject(name, {BoxMesh({0, 0, 0}, {1, 1, 1})}, times), scene.get());
        scene->AddObject(flag);
        return flag;
    }

    // A skeleton Root > Arm, both keyed over two seconds, and the body it skins, which carries a
    // hidden geometry child.
    void AddSkeleton()
    {
        // Each bone is keyed on its own, so a test can end the root's pass while the arm still
        // runs. Only the bones are added to the scene here; the body and hat come from AddBoxes.
        root = new Object(AnimationFixture::KeyFramed("Root", 60, 0, 2000));
        arm = new Object(AnimationFixture::KeyFramed("Arm", 60, 0, 2000));
        Object::AddChild(root, arm);
        body = AddBoxes("Body", {BoxMesh({0, 0, 0}, {1, 1, 1})});
        hat = AddBoxes("Hat", {BoxMesh({0, 1, 0}, {1, 2, 1})});
        Object::AddChild(body, hat);
        scene->AddObject(root);
        scene->AddObject(arm);
    }

    // Passed to the controller in place of real skinning. Each call adds an entry to made, so its
    // size counts the modifiers created, and the captured fixture must outlive the controller.
    AnimationController::SkinningModifierFactory RecordingFactory()
    {
        return [this](Scene*)
        {
            auto modifier = std::make_shared<RecordingModifier>();
            made.push_back(modifier);
            return modifier;
        };
    }

    // These four stay null until AddSkeleton is called.
    Object* root = nullptr;
    Object* arm = nullptr;
    GeomObject* body = nullptr;
    GeomObject* hat = nullptr;
    // Weak, so that the test does not keep a modifier alive: an expired entry proves that the
    // controller has let go of it.
    std::vector<std::weak_ptr<RecordingModifier>> made;
};

// Frames become milliseconds at 30 a second, and the length is the end minus the start. Frames 30
// to 60 start at 1000 ms and last 1000. The special values stand for the pack range of 500 to 2000
// ms, giving 0.5 and 1.5 seconds; from the pack start to frame 45, at 1500 ms, leaves 1.0.
TEST_F(AnimationControllerTest, MatrixStartsPlayFramesInWholeMillisecondsAndThePackRange)
{
    const struct
    {
        const char* name;
        int32_t startFrame, endFrame;
        bool blended;
        float passStart, passLength;
    } cases[] = {
        {"frame 31 at 1033 ms", 0, 31, false, 0, 1.033f},
        {"frames 30 to 60", 30, 60, false, 1.0f, 1.0f},
        {"pack range", AnimTimeStartFrame, AnimTimeEndFrame, false, 0.5f, 1.5f},
        {"pack start to a frame", AnimTimeStartFrame, 45, false, 0.5f, 1.0f},
        {"blended frame 31", 0, 31, true, 0, 1.033f},
        // Resolved as a plain start does: left as frames they would wrap to a start past the
        // last key.
        {"blended pack range", AnimTimeStartFrame, AnimTimeEndFrame, true, 0.5f, 1.5f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new door and controller for each row, so no started pass or blend carries over. The
        // door comes first and so outlives the controller that points at it.
        Object door(AnimationFixture::KeyFramed("Door", 60, 500, 2000));
        AnimationController controller;
        controller.AddMatrixAnimation("Open", &door, c.startFrame, c.endFrame);
        const bool started = c.blended
                                 ? controller.StartBlended("Open", 1, 0.5f, 0.25f, false, true)
                                 : controller.Start("Open", 1, 0.25f, false, true);

        EXPECT_TRUE(started);
        EXPECT_TRUE(door.started);
        EXPECT_FLOAT_EQ(c.passStart, door.passStart);
        EXPECT_FLOAT_EQ(c.passLength, door.passLength);
        EXPECT_EQ(c.blended, door.blending);
        EXPECT_EQ(1, door.loops);
        EXPECT_TRUE(door.resetToStartAtEnd);
        // The clock stands at 0 throughout, so this reading comes entirely from the start offset.
        EXPECT_NEAR(0.25, door.timer.GetTime(), 1e-6);
    }
}

// A mesh-frame start needs more than one mesh frame and a start below its end. Frames 3 to 30 run
// from 100 to 1000 ms, so they start at 0.1 seconds and last 0.9. Unlike matrix records, these do
// not translate the two special pack-range values.
TEST_F(AnimationControllerTest, MeshFrameStartsSetUpTheFlagOrStartNothing)
{
    const struct
    {
        const char* name;
        int frameCount;
        int32_t startFrame, endFrame;
        bool started;
        float start, length;
    } cases[] = {
        {"frames 3 to 30", 31, 3, 30, true, 0.1f, 0.9f},
        {"frame 31 at 1033 ms", 32, 0, 31, true, 0, 1.033f},
        // Unresolved, the two special values wrap: the start is not below the end.
        {"pack range", 31, AnimTimeStartFrame, AnimTimeEndFrame, false, 0, 0},
        {"equal frames", 31, 10, 10, false, 0, 0},
        {"backwards", 31, 20, 10, false, 0, 0},
        {"one mesh frame", 1, 0, 30, false, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        GeomObject* flag = AddFlag(std::string("Flag ") + c.name, c.frameCount);
        // Frozen beforehand so that the later check shows the start itself releasing the flag.
        flag->frozen = true;
        AnimationController controller;
        controller.AddMeshAnimation("Wave", flag, c.startFrame, c.endFrame);
        // Set before the start, the speed is only stored in the record; the start then hands it to
        // the flag's timer.
        controller.SetAnimationSpeed("Wave", 2);

        // True even in the rows where nothing begins to play. The result says that the record was
        // found and handled, so whether it runs has to be read from the animation or from
        // IsAnimationStarted.
        EXPECT_TRUE(controller.Start("Wave", 3, 0.25f, false, true));
        MeshFrameAnimation& animation = flag->meshFrameAnimation;
        EXPECT_EQ(c.started, animation.started);
        EXPECT_EQ(c.started, controller.IsAnimationStarted("Wave"));
        if (!c.started)
            continue;
        EXPECT_FLOAT_EQ(c.start, animation.start);
        EXPECT_FLOAT_EQ(c.length, animation.length);
        EXPECT_EQ(3, animation.loops);
        EXPECT_TRUE(animation.resetToStartAtEnd);
        EXPECT_FLOAT_EQ(2, animation.timer.GetSpeed());
        EXPECT_NEAR(0.25, animation.timer.GetTime(), 1e-6);
        EXPECT_FALSE(flag->frozen);
        // Playing mesh frames rewrites the vertices again and again, so the start must leave the
        // mesh with a dynamic vertex buffer.
        EXPECT_TRUE(flag->GetMesh(0)->vertexBuffer->GetUsage() & D3DUSAGE_DYNAMIC);
    }
}

// Progress is the share of the pass already played. A quarter of a second is 0.25 of the
// one-second door and flag passes, but 0.125 of the two-second walk. A skeletal record counts as
// started while a bone below its root still runs, even after the root itself has finished.
TEST_F(AnimationControllerTest, DoorFlagAndSkeletonReportStartedAndProgress)
{
    Object* door = AddDoor();
    GeomObject* flag = AddFlag("Flag", 31);
    AddSkeleton();
    AnimationController controller(RecordingFactory());
    controller.AddMatrixAnimation("Open", door, 0, 30);
    controller.AddMeshAnimation("Wave", flag, 0, 30);
    controller.AddSkeletalAnimation("Walk", 0, 60, scene.get(), "Root", "Body");

    ASSERT_TRUE(controller.Start("Open", 1, 0, false, false));
    ASSERT_TRUE(controller.Start("Wave", 1, 0, false, false));
    ASSERT_TRUE(controller.Start("Walk", 1, 0, true, false));
    SetClock(0.25f);
    EXPECT_NEAR(0.25f, controller.GetAnimationProgress("Open"), 1e-5);
    EXPECT_NEAR(0.25f, controller.GetAnimationProgress("Wave"), 1e-5);
    EXPECT_NEAR(0.125f, controller.GetAnimationProgress("Walk"), 1e-5);
    EXPECT_TRUE(arm->started);

    // The root bone has played its pass; the arm below it still runs.
    root->timer.SetTime(2.5f);
    root->UpdateWorld(IdentityMatrix());
    ASSERT_FALSE(root->started);
    EXPECT_TRUE(controller.IsAnimationStarted("Walk"));

    // The flag's progress evaluates it, which ends its last pass.
    SetClock(1.5f);
    // The order of these three checks matters. The first progress call finds the pass over,
    // reports 1 and ends it; from then on the flag is not started and its progress is 0.
    EXPECT_FLOAT_EQ(1, controller.GetAnimationProgress("Wave"));
    EXPECT_FALSE(controller.IsAnimationStarted("Wave"));
    EXPECT_FLOAT_EQ(0, controller.GetAnimationProgress("Wave"));
    // The door's pass is also over by the clock, but a matrix animation ends in UpdateWorld, so
    // the update has to come before the check.
    door->UpdateWorld(IdentityMatrix());
    EXPECT_FALSE(controller.IsAnimationStarted("Open"));
}

// The controller keeps one current record, and until it has one, IsAnimationStarted and
// GetAnimationProgress report nothing, even for an object that is visibly playing. The current
// record need not be the one asked about: naming the flag is enough to make the door's state
// readable.
TEST_F(AnimationControllerTest, NothingCountsAsStartedUntilTheControllerStartsSomething)
{
    Object* door = AddDoor();
    GeomObject* flag = AddFlag("Flag", 31);
    AnimationController controller;
    controller.AddMatrixAnimation("Open", door, 0, 30);
    controller.AddMeshAnimation("Wave", flag, 0, 30);
    // Started on the object directly, behind the controller's back: a one-second pass, half played
    // once the clock reads 0.5.
    door->StartMatrixAnimation(0, 1000, 0, 1, -1, false, false);
    SetClock(0.5f);

    EXPECT_FALSE(controller.IsAnimationStarted("Open"));
    EXPECT_FLOAT_EQ(0, controller.GetAnimationProgress("Open"));

    // Refused, yet the flag has become the current record: the door now reports.
    EXPECT_FALSE(controller.StartBlended("Wave", 1, 0.5f, 0, false, false));
    EXPECT_NE(std::string::npos,
              NewLog().find("Error at function AnimationController::StartBlended impossible to "
                            "start mesh animation with blending.\n"));
    EXPECT_FALSE(flag->meshFrameAnimation.started);
    EXPECT_TRUE(controller.IsAnimationStarted("Open"));
    EXPECT_FLOAT_EQ(0.5f, controller.GetAnimationProgress("Open"));
}

// Adding a name twice keeps the first record in front; the second is not reached by name. The
// ranges differ, so the length also tells them apart: 30 frames for the first, 60 for the second.
TEST_F(AnimationControllerTest, EveryOperationByNameReachesTheFirstRecordOfThatName)
{
    Object* first = AddDoor("First");
    Object* second = AddDoor("Second");
    AnimationController controller;
    controller.AddMatrixAnimation("Open", first, 0, 30);
    controller.AddMatrixAnimation("Open", second, 0, 60);

    EXPECT_EQ(first, controller.FindAnimation("Open")->target);
    EXPECT_TRUE(controller.Start("Open", -1, 0, false, false));
    EXPECT_TRUE(first->started);
    EXPECT_FALSE(second->started);
    // Read before the speed changes, because the length is divided by the stored speed and would
    // be halved at 2.
    EXPECT_FLOAT_EQ(30 * Object::kPackFrameTime, controller.GetAnimationLength("Open"));
    controller.SetAnimationSpeed("Open", 2);
    EXPECT_FLOAT_EQ(2, first->timer.GetSpeed());
    EXPECT_FLOAT_EQ(1, second->timer.GetSpeed());
    controller.Stop("Open");
    EXPECT_FLOAT_EQ(0, first->timer.GetSpeed());
    EXPECT_FLOAT_EQ(1, second->timer.GetSpeed());
}

// Stopping sets the matrix timers' speed to 0 and does not end the pass. The door therefore stays
// started, with its progress held at 0.25 while the clock goes on to 0.75.
TEST_F(AnimationControllerTest, StopFreezesTheMatrixClocksButEverythingStaysStarted)
{
    Object* door = AddDoor();
    Object* handle = new Object(AnimationFixture::KeyFramed("Handle", 60, 0, 2000));
    Object::AddChild(door, handle);
    scene->AddObject(handle);
    GeomObject* flag = AddFlag("Flag", 31);
    AnimationController controller;
    controller.AddMatrixAnimation("Open", door, 0, 30);
    controller.AddMeshAnimation("Wave", flag, 0, 30);
    controller.Start("Open", -1, 0, true, false);
    controller.Start("Wave", -1, 0, false, false);
    SetClock(0.25f);

    controller.Stop("Open");
    controller.Stop("Wave");
    SetClock(0.75f);
    // The handle was started along with its parent, and Stop without a second argument freezes it
    // too.
    EXPECT_FLOAT_EQ(0, handle->timer.GetSpeed());
    EXPECT_TRUE(controller.IsAnimationStarted("Open"));
    EXPECT_NEAR(0.25f, controller.GetAnimationProgress("Open"), 1e-5);
    // A mesh-frame animation has no matrix clock to stop.
    EXPECT_TRUE(controller.IsAnimationStarted("Wave"));
    EXPECT_NEAR(0.75f, controller.GetAnimationProgress("Wave"), 1e-5);
}

// Wave was started last and is the current record, so its timer changes speed at once. For Open
// only the stored value changes: its timer keeps running at 1, yet its reported length is already
// 1 second divided by 4.
TEST_F(AnimationControllerTest, SpeedReachesOnlyTheRunningCurrentRecordAndDividesTheLength)
{
    Object* door = AddDoor();
    Object* gate = AddDoor("Gate");
    GeomObject* flag = AddFlag("Flag", 31);
    AnimationController controller;
    controller.AddMatrixAnimation("Open", door, 0, 30);
    controller.AddMatrixAnimation("Swing", gate, 0, 30);
    controller.AddMeshAnimation("Wave", flag, 0, 30);
    controller.Start("Open", -1, 0, false, false);
    controller.Start("Wave", -1, 0, false, false);

    controller.SetAnimationSpeed("Open", 4);
    controller.SetAnimationSpeed("Wave", 0.5f);
    EXPECT_FLOAT_EQ(1, door->timer.GetSpeed());
    EXPECT_FLOAT_EQ(0.5f, flag->meshFrameAnimation.timer.GetSpeed());
    EXPECT_FLOAT_EQ(0.25f, controller.GetAnimationLength("Open"));

    // The stored speed is taken at the next start.
    controller.Start("Open", -1, 0, false, false);
    EXPECT_FLOAT_EQ(4, door->timer.GetSpeed());

    // The length is a floating-point division by the speed, so a speed of 0 gives infinity, not an
    // error. A caller that waits for the length has to allow for that.
    controller.SetAnimationSpeed("Swing", 0);
    EXPECT_TRUE(std::isinf(controller.GetAnimationLength("Swing")));
    // The pack range, measured as a start plays it.
    controller.AddMatrixAnimation("Whole", door, AnimTimeStartFrame, AnimTimeEndFrame);
    EXPECT_FLOAT_EQ(1.5f, controller.GetAnimationLength("Whole"));
}

// The stamp counts from the controller's creation, not from global zero: created at 5 and started
// at 7.5, it gives 2.5. A refused start must leave the caller's value alone.
TEST_F(AnimationControllerTest, StartWithParamsStampsTheControllersClockOnSuccessOnly)
{
    SetClock(5);
    Object* door = AddDoor();
    GeomObject* flag = AddFlag("Flag", 31);
    AnimationController controller;
    controller.AddMatrixAnimation("Open", door, 0, 30);
    controller.AddMeshAnimation("Wave", flag, 0, 30);
    SetClock(7.5f);

    AnimationStartParams params;
    // A value no successful start here would write, so that an unwanted stamp shows up.
    params.startedAt = -1;
    EXPECT_FALSE(controller.StartWithParams(params));
    EXPECT_NE(std::string::npos,
              NewLog().find(
                  "Error at function AnimationController::Start wrong animation parameters.\n"));
    params.name = "Wave";
    // A blend time above 0 selects the blended start, which mesh animations refuse. Setting it
    // back to 0 below makes the same record start.
    params.blendTime = 0.5f;
    EXPECT_FALSE(controller.StartWithParams(params));
    EXPECT_FLOAT_EQ(-1, params.startedAt);

    params.blendTime = 0;
    params.loops = 2;
    params.startOffset = 0.25f;
    EXPECT_TRUE(controller.StartWithParams(params));
    EXPECT_FLOAT_EQ(2.5f, params.startedAt);
    EXPECT_TRUE(flag->meshFrameAnimation.started);
    EXPECT_EQ(2, flag->meshFrameAnimation.loops);

    // The loops and the offset of 0.25 are still in the parameters from the previous start, which
    // is why the door's timer is expected at 0.25.
    params.name = "Open";
    params.blendTime = 0.5f;
    params.startForChild = true;
    params.resetOnEnd = true;
    EXPECT_TRUE(controller.StartWithParams(params));
    EXPECT_TRUE(door->blending);
    EXPECT_TRUE(door->resetToStartAtEnd);
    EXPECT_NEAR(0.25, door->timer.GetTime(), 1e-6);
}

// Each lookup by name must survive an unknown one and return a harmless value: false, 0 or null.
// The last two calls, for progress and for the record itself, are checked for their results only.
TEST_F(AnimationControllerTest, UnknownNamesAreLoggedAndChangeNothing)
{
    AnimationController controller;
    const struct
    {
        const char* line;
        // Stop and SetAnimationSpeed return nothing, so their rows use the comma operator to yield
        // false; the length row compares with 0. One EXPECT_FALSE then fits every row.
        std::function<bool()> call;
    } cases[] = {
        {"Error at function AnimationController::Start no animation with given name \"Gone\".\n",
         [&] { return controller.Start("Gone", 1, 0, false, false); }},
        {"Error at function AnimationController::StartBlended no animation with given name "
         "\"Gone\".\n",
         [&] { return controller.StartBlended("Gone", 1, 0.5f, 0, false, false); }},
        {"Error at function AnimationController::Stop no animation with given name \"Gone\".\n",
         [&] { return controller.Stop("Gone"), false; }},
        {"Error at function AnimationController::SetAnimationSpeed no animation with given name "
         "\"Gone\".\n",
         [&] { return controller.SetAnimationSpeed("Gone", 2), false; }},
        {"Error at function AnimationController::GetAnimationLength no animation with name "
         "\"Gone\".\n",
         [&] { return controller.GetAnimationLength("Gone") != 0; }},
        {"ERROR: At function AnimationController::IsAnimationStarted trying to get status of "
         "unknown animation \"Gone\".\n",
         [&] { return controller.IsAnimationStarted("Gone"); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const size_t mark = NewLog().size();
        EXPECT_FALSE(c.call());
        // The failure lines are the scripts' diagnostics.
        EXPECT_NE(std::string::npos, NewLog().find(c.line, mark));
    }
    EXPECT_FLOAT_EQ(0, controller.GetAnimationProgress("Gone"));
    EXPECT_EQ(nullptr, controller.FindAnimation("Gone"));
}

// Two records on one body must create and apply a single modifier. The body's local matrix is set
// to identity before that first application, while its world matrix is kept, and the body and its
// hidden child both become visible.
TEST_F(AnimationControllerTest, SkeletalRecordsShareOneModifierThatPreparesFromTheRestPose)
{
    AddSkeleton();
    // The starting values all differ from the expected ones, so a step left out of the preparation
    // cannot pass unnoticed.
    hat->visible = false;
    body->visible = false;
    body->local = Translation(1, 2, 3);
    body->world = Translation(4, 5, 6);
    AnimationController controller(RecordingFactory());

    controller.AddSkeletalAnimation("Walk", 0, 60, scene.get(), "Root", "Body");
    controller.AddSkeletalAnimation("Run", 0, 30, scene.get(), "Root", "Body");

    ASSERT_EQ(1u, made.size());
    std::shared_ptr<RecordingModifier> modifier = made[0].lock();
    ASSERT_TRUE(modifier);
    EXPECT_EQ(1, modifier->applied);
    EXPECT_EQ(D3DXMATRIX(IdentityMatrix()), modifier->localAtApply);
    EXPECT_EQ(D3DXMATRIX(IdentityMatrix()), D3DXMATRIX(body->local));
    EXPECT_EQ(Translation(4, 5, 6), D3DXMATRIX(body->world));
    // The body holds plain pointers to modifiers that the controller owns, so they have to be
    // taken off before the controller frees them.
    EXPECT_EQ(std::vector<ObjectModifier*>{modifier.get()}, body->modifiers);
    EXPECT_TRUE(body->visible);
    EXPECT_TRUE(hat->visible);
    EXPECT_FALSE(body->GetMesh(0)->culling);
    ASSERT_EQ(1u, controller.GetSkinnedMeshes().size());
    EXPECT_EQ("Body", controller.GetSkinnedMeshes()[0].name);
    // The record's target is the root bone, which carries the animation; the body only receives
    // the modifier.
    EXPECT_EQ(root, controller.FindAnimation("Run")->target);
    EXPECT_EQ(AnimationKind::SkeletalAnimation, controller.FindAnimation("Run")->kind);
    // Gives up the test's own share, so the controller is the sole owner again when it is
    // destroyed.
    modifier.reset();
}

// The same foreign modifier stands before and after the controller's own. The destructor must
// therefore remove its entry by identity from the middle of the list, leaving both neighbours in
// order, instead of clearing the list or popping its end.
TEST_F(AnimationControllerTest, DestructorTakesTheModifierOffAndTheBodyCullsAgain)
{
    AddSkeleton();
    // Declared outside the inner scope, so it outlives the controller while the body still points
    // at it.
    auto other = std::make_shared<RecordingModifier>();
    {
        AnimationController controller(RecordingFactory());
        body->modifiers.push_back(other.get());
        controller.AddSkeletalAnimation("Walk", 0, 60, scene.get(), "Root", "Body");
        body->modifiers.push_back(other.get());
        ASSERT_EQ(3u, body->modifiers.size());
    }
    EXPECT_TRUE(made[0].expired());
    EXPECT_EQ((std::vector<ObjectModifier*>{other.get(), other.get()}), body->modifiers);
    EXPECT_TRUE(body->GetMesh(0)->culling);
}

// The body is looked up before the bone. A missing body, or an object that is not geometry, stops
// the add before a modifier exists; a missing bone stops it only after the modifier has been
// attached.
TEST_F(AnimationControllerTest, SkeletalAddsLogMissingObjectsAndSkipHardwareSkinnedBodies)
{
    AddSkeleton();
    AnimationController controller(RecordingFactory());

    controller.AddSkeletalAnimation("Walk", 0, 60, scene.get(), "Root", "Nobody");
    EXPECT_NE(std::string::npos,
              NewLog().find("Error while adding animation no GeomObject with name \"Nobody\"\n"));
    // A bone is not a geometry object.
    controller.AddSkeletalAnimation("Walk", 0, 60, scene.get(), "Root", "Arm");
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(nullptr, controller.FindAnimation("Walk"));

    // The modifier stays though the record is not added.
    controller.AddSkeletalAnimation("Walk", 0, 60, scene.get(), "Pelvis", "Body");
    EXPECT_NE(std::string::npos,
              NewLog().find("Error while adding animation no object with name \"Pelvis\"\n"));
    EXPECT_EQ(nullptr, controller.FindAnimation("Walk"));
    EXPECT_EQ(1u, made.size());
    EXPECT_EQ(1u, body->modifiers.size());

    // A body skinned in hardware needs no modifier, so the factory is not called again and made
    // stays at 1, but the record is still added with its bone as the target.
    hat->SetEnableHardwareSkinning(true);
    controller.AddSkeletalAnimation("Nod", 0, 60, scene.get(), "Arm", "Hat");
    EXPECT_EQ(1u, made.size());
    EXPECT_TRUE(hat->modifiers.empty());
    EXPECT_EQ(arm, controller.FindAnimation("Nod")->target);
}
} // namespace
