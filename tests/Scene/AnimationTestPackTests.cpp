// Tests of the animation test pack (tools/make-animation-pack, written by the build beside this
// program) loaded into a scene: the skinned man and the bones his meshes name, the walk and the
// wave of his skeleton, the door's keys under an animation controller, the flag's mesh frames,
// and the skinned man drawn from the pack's still camera at bind pose and while he waves.
#include "Graphics/EffectManager.h"
#include "Graphics/GraphicsTest.h"
#include "Graphics/MultipassDepthBias.h"
#include "Scene/AnimationController.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Light.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Support/ShippedEffects.h"
#include "Support/TestDevice.h"
#include "Utils/Storage.h"
#include "Utils/Timer.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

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

// The man's wave played through the controller's skinning and drawn by the scene's update into
// the test device's back buffer; pictures are compared by regions, not by exact pixels.
class ManPictureTest : public AnimationTestPackTest
{
protected:
    static constexpr D3DCOLOR kBackground = 0x00204060;
    static constexpr int kWaveAtOneSecond = 30;

    void SetUp() override
    {
        AnimationTestPackTest::SetUp();
        if (HasFatalFailure())
            return;
        // The man's materials are drawn with the shipped CG effects, read from the source tree
        // through Wine's Z: drive by a fresh manager that lists them.
        UseShippedEffects(m_Effects);
        // The application sets the per-light passes' depth bias at start; a test draws with it
        // too, or the body's light passes fall behind its ambient pass.
        m_PreviousDepthBias = GetMultipassDepthBias();
        SetMultipassDepthBias(kShippedMultipassDepthBias);
        man = scene->GetGeomObject("Man");
        controller->AddSkeletalAnimation("Wave", 31, 60, scene.get(), "Man_Pelvis", "Man");
        ASSERT_TRUE(controller->Start("Wave", 1, 0, true, false));
        EXPECT_EQ("", NewLog());
    }

    SurfacePixels Draw()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000 | kBackground,
                      1.0f, 0);
        device->BeginScene();
        scene->Update();
        device->EndScene();
        SurfacePixels frame;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, frame));
        EXPECT_EQ(TestDevice::kWidth * TestDevice::kHeight, frame.pixels.size());
        return frame;
    }

    // Plays the wave at thirty frames a second up to the frame given; its last picture.
    SurfacePixels PlayWaveTo(int lastFrame)
    {
        SurfacePixels picture;
        for (int frame = 1; frame <= lastFrame; ++frame)
        {
            SetClock(frame / 30.0f);
            picture = Draw();
        }
        return picture;
    }

    // Where an object's origin lands in the picture, with the transforms the last draw set.
    D3DXVECTOR3 OnScreen(const std::string& name) const
    {
        D3DVIEWPORT9 viewport;
        D3DXMATRIX view, projection, world(IdentityMatrix());
        device->GetViewport(&viewport);
        device->GetTransform(D3DTS_VIEW, &view);
        device->GetTransform(D3DTS_PROJECTION, &projection);
        const D3DXVECTOR3 at = WorldPosition(name);
        D3DXVECTOR3 screen;
        D3DXVec3Project(&screen, &at, &viewport, &projection, &view, &world);
        return screen;
    }

    struct Region
    {
        int left, top, right, bottom;
    };

    static Region Around(const D3DXVECTOR3& centre, int halfWidth, int halfHeight)
    {
        return {std::max(0, int(centre.x) - halfWidth), std::max(0, int(centre.y) - halfHeight),
                std::min(int(TestDevice::kWidth), int(centre.x) + halfWidth),
                std::min(int(TestDevice::kHeight), int(centre.y) + halfHeight)};
    }

    template <typename Visit> static void ForEach(const Region& region, Visit visit)
    {
        for (int y = region.top; y < region.bottom; ++y)
            for (int x = region.left; x < region.right; ++x)
                visit(UINT(x), UINT(y));
    }

    static float Brightness(D3DCOLOR colour)
    {
        return (((colour >> 16) & 0xFF) + ((colour >> 8) & 0xFF) + (colour & 0xFF)) / 3.0f;
    }

    void TearDown() override
    {
        // The controller takes its modifier off the man, so it goes before the scene.
        controller.reset();
        AnimationTestPackTest::TearDown();
        // The manager closes its files through the storage, so it goes first.
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Effects);
        SetMultipassDepthBias(m_PreviousDepthBias);
    }

    GeomObject* man = nullptr;
    std::unique_ptr<AnimationController> controller = std::make_unique<AnimationController>();

private:
    Storage::CDiskStorage m_Effects;
    float m_PreviousDepthBias = 0;
};

TEST_F(ManPictureTest, TheSkinnedManIsDrawnAtBindPoseAndHisRightHandRisesAboveTheShoulder)
{
    const SurfacePixels bind = Draw();
    const VertexBufferPtr headBuffer = man->GetMesh(1)->vertexBuffer;
    ASSERT_TRUE(headBuffer);
    EXPECT_EQ("Manmesh01_skeletal", headBuffer->GetName());
    // The bone box is not drawn, the skinned vertices are in world space and the bounds of the
    // bind pose do not cull the moved body.
    EXPECT_FALSE(scene->GetGeomObject("Man_R_Hand")->visible);
    EXPECT_TRUE(D3DXMatrixIsIdentity(&man->world));
    for (uint32_t i = 0; i < man->GetNumMeshes(); ++i)
        EXPECT_FALSE(man->GetMesh(i)->culling) << i;

    // The man's pixels are the ones that change when he is hidden.
    const D3DXVECTOR3 chest = OnScreen("Man_Spine1");
    const D3DXVECTOR3 shoulder = OnScreen("Man_R_UpperArm");
    man->visible = false;
    const SurfacePixels without = Draw();
    man->visible = true;
    int body = 0;
    ForEach(Around(chest, 20, 20),
            [&](UINT x, UINT y)
            {
                if (bind.RgbAt(x, y) != without.RgbAt(x, y))
                    ++body;
            });
    ASSERT_GT(body, 100) << "the man is not drawn around his chest";

    // Played at thirty frames a second to 1 s into the wave's thirty frames, where the hand is
    // high above the shoulder.
    const SurfacePixels wave = PlayWaveTo(kWaveAtOneSecond);
    const D3DXVECTOR3 hand = OnScreen("Man_R_Hand");
    EXPECT_LT(hand.y, shoulder.y - 10) << "the hand is not above the shoulder in the picture";
    int raised = 0;
    ForEach(Around(hand, 8, 8),
            [&](UINT x, UINT y)
            {
                if (y < shoulder.y && NearRgb(bind.RgbAt(x, y), kBackground) &&
                    !NearRgb(wave.RgbAt(x, y), kBackground))
                    ++raised;
            });
    EXPECT_GT(raised, 20) << "no arm drawn above the shoulder where there was background";
    EXPECT_TRUE(D3DXMatrixIsIdentity(&man->world));
    // The head's two-set buffer was rebuilt for the first skinning only.
    EXPECT_EQ(headBuffer, man->GetMesh(1)->vertexBuffer);
    EXPECT_EQ("", NewLog());
}

// The body's effect draws an ambient pass and one pass added per light: the pack's lights
// brighten its chest at bind pose and while the man waves.
TEST_F(ManPictureTest, ThePacksLightsBrightenTheBumpMappedBody)
{
    const auto chestBrightness = [this]
    {
        const SurfacePixels frame = Draw();
        float total = 0;
        int count = 0;
        ForEach(Around(OnScreen("Man_Spine1"), 6, 10),
                [&](UINT x, UINT y)
                {
                    total += Brightness(frame.RgbAt(x, y));
                    ++count;
                });
        return total / count;
    };
    for (int frame : {0, kWaveAtOneSecond})
    {
        SCOPED_TRACE(frame);
        PlayWaveTo(frame);
        // The clock stands still from here, so the pose does too.
        const float lit = chestBrightness();
        std::vector<D3DCOLORVALUE> diffuse;
        for (Light* light : scene->GetLights())
        {
            diffuse.push_back(light->light.Diffuse);
            light->light.Diffuse = D3DCOLORVALUE{0, 0, 0, 1};
        }
        EXPECT_GT(lit, chestBrightness() + 25);
        for (size_t i = 0; i < diffuse.size(); ++i)
            scene->GetLights()[i]->light.Diffuse = diffuse[i];
    }
    EXPECT_EQ("", NewLog());
}
} // namespace
