// Tests of the animation test pack (tools/make-animation-pack, written by the build beside this
// program) loaded into a scene: the skinned man and the bones his meshes name, the walk and the
// wave of his skeleton, the door's keys under an animation controller, the flag's mesh frames.
#include "Graphics/GraphicsTest.h"
#include "Scene/AnimationController.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "Utils/Storage.h"
#include "Utils/Timer.h"

#include <cmath>
#include <memory>
#include <set>
#include <string>

namespace
{
const char kPack[] = "AnimationTestPack.SSS";

class AnimationTestPackTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        g_TimeMode = 1;
        SetClock(0);
        // The build writes the pack into the test's working directory.
        m_Disk.SetRootDirectory(".");
        Storage::CMainStorage::GetInstance().AddStorage(&m_Disk, true);
        scene = std::make_unique<Scene>(device);
        ASSERT_TRUE(scene->Load(kPack, nullptr));
        ASSERT_NE(nullptr, scene->GetGeomObject("Man")) << kPack << " did not load:\n" << NewLog();
        // Every texture, material and parent it names is found.
        EXPECT_EQ("", NewLog());
    }
    void TearDown() override
    {
        scene.reset();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Disk);
    }

    static void SetClock(float seconds) { GetGlobalTimer()->SetTime(seconds); }

    Object* Get(const std::string& name) const
    {
        return scene->GetObject(name, ObjectType::Object);
    }

    D3DXVECTOR3 WorldPosition(const std::string& name) const
    {
        const float* p = Get(name)->GetWorldPosition();
        return D3DXVECTOR3(p[0], p[1], p[2]);
    }

    static bool IsBelow(const Object* object, const Object* ancestor)
    {
        for (const Object* o = object; o; o = o->parent)
            if (o == ancestor)
                return true;
        return false;
    }

    std::unique_ptr<Scene> scene;

private:
    Storage::CDiskStorage m_Disk;
};

TEST_F(AnimationTestPackTest, ManHasTwoSkinnedMeshesWhoseBonesAreObjectsOfTheSkeleton)
{
    GeomObject* man = scene->GetGeomObject("Man");
    ASSERT_EQ(2u, man->GetNumMeshes());
    EXPECT_TRUE(D3DXMatrixIsIdentity(&man->world));
    Object* pelvis = Get("Man_Pelvis");
    ASSERT_NE(nullptr, pelvis);

    // The body with one texture-coordinate set, the head with a light map's second set; the
    // skinning writes positions, normals and coordinates from a vertex's first byte, so the
    // layouts hold nothing else.
    const DWORD layouts[2] = {D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1,
                              D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2};
    uint32_t vertices = 0;
    for (uint32_t i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i);
        const Mesh* mesh = man->GetMesh(i);
        EXPECT_EQ(layouts[i], mesh->fvf);
        ASSERT_GT(mesh->vertexCount, 0u);
        ASSERT_EQ(mesh->vertexCount, mesh->skinWeights.size());
        vertices += mesh->vertexCount;

        std::set<uint8_t> listed;
        for (const Mesh::Bone& bone : mesh->bones)
        {
            Object* object = Get(bone.name);
            ASSERT_NE(nullptr, object) << bone.name;
            EXPECT_TRUE(IsBelow(object, pelvis)) << bone.name;
            listed.insert(bone.index);
        }
        // Every weight names a bone of the list, and the skinning reads the first mesh's list
        // for all meshes, so that one must hold the head's bones too.
        std::set<uint8_t> first;
        for (const Mesh::Bone& bone : man->GetMesh(0)->bones)
            first.insert(bone.index);
        for (const Mesh::SkinWeight& weight : mesh->skinWeights)
        {
            int influences = 0;
            for (uint8_t bone : weight.bones)
            {
                if (bone == 255)
                    continue;
                ++influences;
                EXPECT_EQ(1u, listed.count(bone)) << int(bone);
                EXPECT_EQ(1u, first.count(bone)) << int(bone);
            }
            EXPECT_GE(influences, 1);
            EXPECT_LE(influences, 3);
        }
    }
    EXPECT_NEAR(2000, vertices, 300);
    EXPECT_TRUE(IsBelow(Get("Man_Head"), pelvis));
    EXPECT_EQ(Get("Man_Head"), Get("Man_viewdirection_dummy")->parent);
}

TEST_F(AnimationTestPackTest, TheRightHandIsABoxTheTargetsNodesAndTheCameraLooksAtMan)
{
    GeomObject* hand = scene->GetGeomObject("Man_R_Hand");
    ASSERT_NE(nullptr, hand);
    EXPECT_EQ(1u, hand->GetNumMeshes());
    for (const char* name : {"UnitTarget_01", "UnitTarget_02", "UnitTarget_03"})
    {
        SCOPED_TRACE(name);
        GeomObject* target = scene->GetGeomObject(name);
        ASSERT_NE(nullptr, target);
        EXPECT_EQ(0u, target->GetNumMeshes());
    }
    EXPECT_EQ(2u, scene->GetLights().size());

    Camera* camera = scene->GetCurrentCamera();
    ASSERT_NE(nullptr, camera);
    scene->GetRoot()->UpdateTree();
    // The camera looks along its -z axis; the man's chest lies on that line, ahead.
    const D3DXVECTOR3 eye(&camera->world._41);
    D3DXVECTOR3 ahead(-camera->world._31, -camera->world._32, -camera->world._33);
    D3DXVec3Normalize(&ahead, &ahead);
    D3DXVECTOR3 toMan = WorldPosition("Man_Spine1") - eye;
    const float along = D3DXVec3Dot(&toMan, &ahead);
    EXPECT_GT(along, 1.0f);
    D3DXVECTOR3 off = toMan - along * ahead;
    EXPECT_LT(D3DXVec3Length(&off), 0.5f);
}

TEST_F(AnimationTestPackTest, TheWalkKeepsTheRightHandLowAndTheWaveRaisesItAboveTheShoulder)
{
    Object* pelvis = Get("Man_Pelvis");
    EXPECT_EQ(61u, pelvis->GetKeyCount());
    EXPECT_EQ(0, pelvis->animTimeStart);
    EXPECT_EQ(2000, pelvis->animTimeEnd);

    const struct
    {
        const char* name;
        int32_t startFrame, endFrame;
        float at; // seconds into the animation
        bool raised;
    } cases[] = {
        {"mid-walk", 0, 30, 0.25f, false},
        {"late in the walk", 0, 30, 0.75f, false},
        {"early in the wave", 31, 60, 0.3f, true},
        {"late in the wave", 31, 60, 0.9f, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetClock(0);
        AnimationController controller;
        controller.AddMatrixAnimation("Move", pelvis, c.startFrame, c.endFrame);
        ASSERT_TRUE(controller.Start("Move", 1, 0, true, false));
        EXPECT_TRUE(Get("Man_R_Hand")->started);
        SetClock(c.at);
        scene->GetRoot()->UpdateTree();
        const float hand = WorldPosition("Man_R_Hand").z;
        const float shoulder = WorldPosition("Man_R_UpperArm").z;
        if (c.raised)
            EXPECT_GT(hand, shoulder + 0.2f);
        else
            EXPECT_LT(hand, shoulder - 0.2f);
    }
}

TEST_F(AnimationTestPackTest, TheDoorIsKeyedOverFortyFramesAndAControllerPlaysIt)
{
    Object* door = Get("Door_01");
    ASSERT_NE(nullptr, door);
    EXPECT_EQ(40u, door->GetKeyCount());
    EXPECT_EQ(0, door->animTimeStart);
    EXPECT_EQ(1300, door->animTimeEnd);

    AnimationController controller;
    controller.AddMatrixAnimation("Open", door, 0, 39);
    EXPECT_FALSE(controller.IsAnimationStarted("Open"));
    ASSERT_TRUE(controller.Start("Open", 1, 0, false, false));
    EXPECT_TRUE(controller.IsAnimationStarted("Open"));
    EXPECT_NEAR(1.3f, controller.GetAnimationLength("Open"), 1e-5);
    SetClock(0.65f);
    EXPECT_NEAR(0.5f, controller.GetAnimationProgress("Open"), 1e-3);
    // Half way the door has turned half of its quarter turn about its hinge.
    scene->GetRoot()->UpdateTree();
    EXPECT_NEAR(std::cos(D3DX_PI / 4), door->world._11, 0.03f);
}

TEST_F(AnimationTestPackTest, TheFlagHasFourMeshFramesOfOneCloth)
{
    GeomObject* flag = scene->GetGeomObject("Flag_01");
    ASSERT_NE(nullptr, flag);
    ASSERT_EQ(4u, flag->meshFrames->size());
    EXPECT_EQ(4u, flag->meshFrameAnimation.frameTimes.size());
    ASSERT_EQ(1u, flag->GetNumMeshes());
    for (const MeshFrame& frame : *flag->meshFrames)
    {
        ASSERT_EQ(1u, frame.meshes.size());
    }

    AnimationController controller;
    controller.AddMeshAnimation("Flutter", flag, 0, 3);
    ASSERT_TRUE(controller.Start("Flutter", -1, 0, false, false));
    EXPECT_TRUE(controller.IsAnimationStarted("Flutter"));
    EXPECT_TRUE(flag->meshFrameAnimation.started);
}
} // namespace
