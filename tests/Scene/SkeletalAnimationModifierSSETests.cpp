// Tests of the skinning modifier: the blend of one vertex over the palette (the cases of weights
// and bone indices), the fields written at their offsets in the mesh's format, the rebuild of a
// mesh with two texture sets, bad skins and a skipped mesh, a new preparation, tangent frames
// that follow their bone and none where the technique reads no tangents, and a stopped clock.
#include "AnimationFixture.h"
#include "GeomObjectFixture.h"
#include "SkinFixture.h"

#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Scene/AnimationController.h"
#include "Scene/SkeletalAnimationModifierSSE.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace GeomObjectFixture;
using namespace SkinFixture;

namespace
{
const float kQuarterTurn = 1.57079637f;

D3DXMATRIX RotationZ(float angle)
{
    D3DXMATRIX m;
    D3DXMatrixRotationZ(&m, angle);
    return m;
}

D3DXVECTOR3 Vector3At(const uint8_t* bytes)
{
    D3DXVECTOR3 v;
    std::memcpy(&v, bytes, sizeof(v));
    return v;
}

class SkinningTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        g_TimeMode = 1;
        SetClock(0);
        GeomObjectTest::SetUp();
        bone1 = AddBone("Bone1");
        bone3 = AddBone("Bone3");
    }

    static void SetClock(float seconds) { GetGlobalTimer()->SetTime(seconds); }

    Object* AddBone(const std::string& name)
    {
        Object* bone = new Object(name);
        scene->AddObject(bone);
        return bone;
    }

    GeomObject* AddSkinned(const std::string& name, const std::vector<ScenePack::Mesh>& meshes)
    {
        GeomObject* object = new GeomObject(PackObject(name, meshes), scene.get());
        scene->AddObject(object);
        return object;
    }

    // A frame of the modifier as the tree update runs it.
    static void Run(SkeletalAnimationModifierSSE& modifier, Object* object)
    {
        modifier.Apply(object);
        modifier.ApplyAfterTree(object);
    }

    // The modifier's first run prepares from the present pose; the bones then move and the
    // clock goes on, so the next run skins.
    void PrepareThenMove(SkeletalAnimationModifierSSE& modifier, GeomObject* object)
    {
        Run(modifier, object);
        bone1->world = RotationZ(kQuarterTurn);
        bone3->world = Translation(1, 2, 3);
        clock += 0.1f;
        SetClock(clock);
        Run(modifier, object);
    }

    // A body on bone 1 whose mesh is drawn with an effect of the one pass, prepared.
    GeomObject* PrepareBodyDrawnWith(const std::string& pass, MaterialEffectFiles& files,
                                     Material& material, SkeletalAnimationModifierSSE& modifier)
    {
        files.Write("Effect.xml", MaterialEffectFiles::Text("BasicEffect", {}, {pass}));
        GeomObject* body = AddSkinned("Body", {SkinnedMesh(RigidPoints(3, 1), kBones)});
        body->GetMesh(0)->SetMaterial(&material);
        Run(modifier, body);
        return body;
    }

    static const uint8_t* VertexAt(const Mesh& mesh, size_t i)
    {
        return mesh.vertexBuffer->GetData(false) + i * mesh.stride;
    }

    const std::vector<std::pair<std::string, int>> kBones = {{"Bone1", 1}, {"Bone3", 3}};
    Object* bone1 = nullptr;
    Object* bone3 = nullptr;
    float clock = 0;
};

// Bone 1 turns a quarter round z, bone 3 moves by (1, 2, 3); every vertex starts at (1, 0, 0)
// with the normal (0, 1, 0).
TEST_F(SkinningTest, EachVertexBlendsItsInfluencesOrKeepsItsBindPose)
{
    const struct
    {
        const char* name;
        float weights[3];
        uint8_t bones[4];
        D3DXVECTOR3 position, normal;
    } cases[] = {
        {"rigid with bone 3", {1, 0, 0}, {3, kNoBone, kNoBone, kNoBone}, {2, 2, 3}, {0, 1, 0}},
        {"half and half",
         {0.5f, 0.5f, 0},
         {1, 3, kNoBone, kNoBone},
         {1, 1.5f, 1.5f},
         {-0.5f, 0.5f, 0}},
        // w3 = -0.2 on bone 1; the sum is 1, so the weights stay as they are.
        {"over one with a negative fourth",
         {0.6f, 0.6f, 0},
         {3, 3, kNoBone, 1},
         {2.4f, 2.2f, 3.6f},
         {0.2f, 1.2f, 0}},
        {"no bone in the first place",
         {0, 1, 0},
         {kNoBone, 3, kNoBone, kNoBone},
         {2, 2, 3},
         {0, 1, 0}},
        {"no influence", {1, 0, 0}, {kNoBone, kNoBone, kNoBone, kNoBone}, {1, 0, 0}, {0, 1, 0}},
        // The fourth weight, 1, has no bone: the blended matrix has nothing in _44.
        {"weights that cancel", {0.5f, -0.5f, 0}, {3, 1, kNoBone, kNoBone}, {1, 0, 0}, {0, 1, 0}},
        {"a listed bone without an object",
         {1, 0, 0},
         {7, kNoBone, kNoBone, kNoBone},
         {1, 0, 0},
         {0, 1, 0}},
        {"an index no bone has", {1, 0, 0}, {200, kNoBone, kNoBone, kNoBone}, {1, 0, 0}, {0, 1, 0}},
    };
    std::vector<SkinnedPoint> points;
    for (const auto& c : cases)
        points.push_back({D3DXVECTOR3(1, 0, 0),
                          {c.weights[0], c.weights[1], c.weights[2]},
                          {c.bones[0], c.bones[1], c.bones[2], c.bones[3]}});
    GeomObject* body =
        AddSkinned("Body", {SkinnedMesh(points, {{"Bone1", 1}, {"Bone3", 3}, {"Gone", 7}})});
    SkeletalAnimationModifierSSE modifier(scene.get());
    PrepareThenMove(modifier, body);

    EXPECT_EQ(4, modifier.GetBoneCount());
    const Mesh& mesh = *body->GetMesh(0);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        ExpectVectorNear(cases[i].position, Vector3At(VertexAt(mesh, i)), "position");
        ExpectVectorNear(cases[i].normal, Vector3At(VertexAt(mesh, i) + 12), "normal");
    }
}

// Position and normal go where the format has them: the colour after the normal stays, and a
// mesh of two texture sets is rebuilt once into position, normal and three sets.
TEST_F(SkinningTest, FieldsGoToTheirOffsetsAndTwoSetMeshesAreRebuiltOnce)
{
    GeomObject* man = AddSkinned(
        "Man",
        {SkinnedMesh(RigidPoints(3, 3), kBones, D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1),
         SkinnedMesh(RigidPoints(3, 3), kBones, D3DFVF_NORMAL | D3DFVF_TEX2)});
    Mesh& coloured = *man->GetMesh(0);
    Mesh& twoSets = *man->GetMesh(1);
    const VertexBufferPtr colouredBuffer = coloured.vertexBuffer;
    SkeletalAnimationModifierSSE modifier(scene.get());
    PrepareThenMove(modifier, man);

    EXPECT_EQ(colouredBuffer, coloured.vertexBuffer);
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const uint8_t* vertex = VertexAt(coloured, i);
        ExpectVectorNear(D3DXVECTOR3(float(i % 2) + 1, float(i / 2) + 2, 3), Vector3At(vertex),
                         "position");
        ExpectVectorNear(kNormal, Vector3At(vertex + 12), "normal");
        D3DCOLOR colour;
        std::memcpy(&colour, vertex + 24, 4);
        EXPECT_EQ(kDiffuse, colour);
        float uv[2];
        std::memcpy(uv, vertex + 28, 8);
        EXPECT_EQ(float(i % 2), uv[0]);
    }

    ASSERT_TRUE(twoSets.vertexBuffer);
    EXPECT_EQ("Manmesh01_skeletal", twoSets.vertexBuffer->GetName());
    EXPECT_EQ(DWORD(786), twoSets.vertexBuffer->GetFormat());
    EXPECT_EQ(DWORD(0x208), twoSets.vertexBuffer->GetUsage());
    EXPECT_EQ(3u * 48, twoSets.vertexBuffer->GetSize());
    EXPECT_EQ(DWORD(786), twoSets.fvf);
    EXPECT_EQ(48u, twoSets.stride);
    EXPECT_EQ(3u * 48, twoSets.vertexData->size());
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        const float* vertex = reinterpret_cast<const float*>(VertexAt(twoSets, i));
        ExpectVectorNear(D3DXVECTOR3(float(i % 2) + 1, float(i / 2) + 2, 3),
                         Vector3At(VertexAt(twoSets, i)), "position");
        const std::vector<float> sets(vertex + 6, vertex + 12);
        EXPECT_EQ((std::vector<float>{float(i % 2), float(i / 2), float(i % 2) + 1,
                                      float(i / 2) + 1, 0, 0}),
                  sets);
    }

    const VertexBufferPtr rebuilt = twoSets.vertexBuffer;
    modifier.Prepare(man);
    EXPECT_EQ(rebuilt, twoSets.vertexBuffer);
}

// Mesh 0 has no skin, mesh 1 no normal, mesh 3 no weights; the bone list names a missing
// object, a doubled index and index 255. Meshes 2 and 4 (of other sizes) are skinned with their
// own data every frame, without preparing again.
TEST_F(SkinningTest, BadSkinsAreLoggedOnceAndTheOtherMeshesKeepTheirData)
{
    GeomObject* twin = AddBoxes("Twin", {BoxMesh({0, 0, 0}, {1, 1, 1})});
    AddBone("Hand");
    const std::vector<std::pair<std::string, int>> bones = {
        {"Bone3", 3}, {"Gone", 7}, {"Twin", 3}, {"Hand", 255}, {"Bone1", 1}};
    GeomObject* rig = AddSkinned(
        "Rig", {BoxMesh({0, 0, 0}, {1, 1, 1}), SkinnedMesh(RigidPoints(3, 3), bones, D3DFVF_TEX1),
                SkinnedMesh(RigidPoints(3, 3), bones), SkinnedMesh(RigidPoints(3, 3), bones),
                SkinnedMesh(RigidPoints(6, 3), bones)});
    rig->GetMesh(3)->skinWeights.clear();
    SkeletalAnimationModifierSSE modifier(scene.get());
    PrepareThenMove(modifier, rig);
    for (int frame = 0; frame < 2; ++frame)
    {
        clock += 0.1f;
        SetClock(clock);
        Run(modifier, rig);
    }

    const std::string log = NewLog();
    const char* const lines[] = {
        "Error: mesh 0 of object Rig doesn't contain bones!\n",
        "Error: mesh 1 of object Rig has the vertex format 0x",
        "Error: mesh 3 of object Rig doesn't contain bone weights!\n",
        "Error: can't find bone object Gone\n",
        "Error: bone Twin with index 3 is already present!\n",
        "Error: bone Hand has the index 255, which stands for no bone",
    };
    for (const char* line : lines)
    {
        const size_t first = log.find(line);
        EXPECT_NE(std::string::npos, first) << line << log;
        EXPECT_EQ(std::string::npos, log.find(line, first + 1)) << "once: " << line;
    }
    EXPECT_EQ((std::vector<uint32_t>{2, 4}), modifier.GetSkinnedMeshIndices());
    EXPECT_FALSE(twin->visible);
    for (uint32_t m : {2u, 4u})
        for (uint32_t i = 0; i < rig->GetMesh(m)->vertexCount; ++i)
            ExpectVectorNear(D3DXVECTOR3(float(i % 2) + 1, float(i / 2) + 2, 3),
                             Vector3At(VertexAt(*rig->GetMesh(m), i)),
                             "mesh " + std::to_string(m) + " vertex " + std::to_string(i));
    ExpectVectorNear(D3DXVECTOR3(0, 0, 0), Vector3At(VertexAt(*rig->GetMesh(1), 0)), "not skinned");
}

// A new preparation takes the present pose as the bind pose; a slot whose bone is gone then
// holds the identity, not the matrix the bone left there.
TEST_F(SkinningTest, ASlotEmptiedByANewPrepareKeepsTheBindPose)
{
    GeomObject* body = AddSkinned("Body", {SkinnedMesh(RigidPoints(3, 3), kBones)});
    SkeletalAnimationModifierSSE modifier(scene.get());
    PrepareThenMove(modifier, body);
    const Mesh& mesh = *body->GetMesh(0);
    ExpectVectorNear(D3DXVECTOR3(1, 2, 3), Vector3At(VertexAt(mesh, 0)), "moved");

    scene->RemoveObject(bone3);
    delete bone3;
    bone3 = nullptr;
    modifier.Prepare(body);
    EXPECT_EQ(4, modifier.GetBoneCount());
    SetClock(clock + 0.1f);
    Run(modifier, body);
    ExpectVectorNear(D3DXVECTOR3(1, 2, 3), Vector3At(VertexAt(mesh, 0)), "stays");
}

// A material that reads tangents has the frames made at preparation; they turn with the bone.
TEST_F(SkinningTest, TangentFramesFollowTheirBone)
{
    MaterialEffectFiles files;
    Material material;
    SkeletalAnimationModifierSSE modifier(scene.get());
    GeomObject* body =
        PrepareBodyDrawnWith(MaterialEffectFiles::TangentPass(), files, material, modifier);
    Mesh& mesh = *body->GetMesh(0);
    ASSERT_TRUE(mesh.tangentBuffer) << NewLog();

    bone1->world = RotationZ(kQuarterTurn);
    SetClock(0.1f);
    Run(modifier, body);
    const TangentFrame* frames =
        reinterpret_cast<const TangentFrame*>(mesh.tangentBuffer->GetData(false));
    for (uint32_t i = 0; i < mesh.vertexCount; ++i)
    {
        SCOPED_TRACE(i);
        ExpectVectorNear(D3DXVECTOR3(0, 1, 0),
                         Vector3At(reinterpret_cast<const uint8_t*>(frames[i].tangent)),
                         "tangent along u, turned");
        ExpectVectorNear(D3DXVECTOR3(-1, 0, 0),
                         Vector3At(reinterpret_cast<const uint8_t*>(frames[i].binormal)),
                         "binormal along v, turned");
        EXPECT_EQ(0.0f, frames[i].tangent[3]);
    }
    ExpectVectorNear(D3DXVECTOR3(0, 1, 0), Vector3At(VertexAt(mesh, 1)),
                     "vertex (1, 0, 0), turned");
    mesh.SetMaterial(nullptr);
}

// A technique that reads no tangents leaves the mesh without frames, its vertices unsplit.
TEST_F(SkinningTest, ATechniqueWithoutTangentsMakesNoFrames)
{
    MaterialEffectFiles files;
    Material material;
    SkeletalAnimationModifierSSE modifier(scene.get());
    Mesh& mesh = *PrepareBodyDrawnWith(MaterialEffectFiles::LitPass(), files, material, modifier)
                      ->GetMesh(0);
    ASSERT_NE(nullptr, material.GetTechnique()) << NewLog();
    EXPECT_FALSE(mesh.tangentBuffer);
    EXPECT_FALSE(mesh.tangentsDone);
    mesh.SetMaterial(nullptr);
}

// The bind pose is in world space and the object's world becomes the identity every frame; a
// frame without time does no skinning.
TEST_F(SkinningTest, WhileTheClockStandsTheLastPoseStays)
{
    GeomObject* body = AddSkinned("Body", {SkinnedMesh(RigidPoints(3, 3), kBones)});
    body->world = Translation(10, 0, 0);
    SkeletalAnimationModifierSSE modifier(scene.get());
    EXPECT_EQ("SkeletalAnimationModifierSSE", modifier.GetTypeName());
    PrepareThenMove(modifier, body);
    const Mesh& mesh = *body->GetMesh(0);
    ExpectVectorNear(D3DXVECTOR3(11, 2, 3), Vector3At(VertexAt(mesh, 0)), "skinned in world space");

    bone3->world = Translation(5, 5, 5);
    body->world = Translation(7, 7, 7);
    Run(modifier, body);
    EXPECT_EQ(D3DXMATRIX(IdentityMatrix()), D3DXMATRIX(body->world));
    ExpectVectorNear(D3DXVECTOR3(11, 2, 3), Vector3At(VertexAt(mesh, 0)), "the clock stands");
}
// A unit out of view switches its skinning off: the skin keeps its pose while the bones move,
// and follows them again once switched back on.
TEST_F(SkinningTest, ADisabledModifierKeepsTheLastPoseUntilEnabledAgain)
{
    GeomObject* body = AddSkinned("Body", {SkinnedMesh(RigidPoints(3, 3), kBones)});
    body->world = Translation(10, 0, 0);
    SkeletalAnimationModifierSSE modifier(scene.get());
    PrepareThenMove(modifier, body);
    const Mesh& mesh = *body->GetMesh(0);

    bone3->world = Translation(5, 5, 5);
    clock += 0.1f;
    SetClock(clock);
    modifier.enabled = false;
    Run(modifier, body);
    ExpectVectorNear(D3DXVECTOR3(11, 2, 3), Vector3At(VertexAt(mesh, 0)), "switched off");
    modifier.enabled = true;
    Run(modifier, body);
    ExpectVectorNear(D3DXVECTOR3(15, 5, 5), Vector3At(VertexAt(mesh, 0)), "switched on again");
}

// The controller's modifier skins the body as the tree update runs, from the root bone's keys of
// the same frame, though the body comes before its skeleton in the tree.
TEST_F(SkinningTest, ABodyFollowsItsAnimatedSkeletonThroughTheTreeUpdate)
{
    GeomObject* body = AddSkinned("Body", {SkinnedMesh(RigidPoints(3, 0), {{"Root", 0}})});
    Object* root = new Object(AnimationFixture::KeyFramed("Root", 60, 0, 2000));
    scene->AddObject(root);
    const std::vector<Object*>& top = scene->GetRoot()->children;
    ASSERT_LT(std::find(top.begin(), top.end(), body), std::find(top.begin(), top.end(), root));
    AnimationController controller;
    controller.AddSkeletalAnimation("Walk", 0, 60, scene.get(), "Root", "Body");
    ASSERT_TRUE(controller.Start("Walk", 1, 0, false, false));

    for (int key : {30, 45})
    {
        SCOPED_TRACE(key);
        SetClock(key / 30.0f);
        scene->GetRoot()->UpdateTree();
        for (uint32_t i = 0; i < 3; ++i)
            ExpectVectorNear(D3DXVECTOR3(float(i % 2) + key, float(i / 2), 0),
                             Vector3At(VertexAt(*body->GetMesh(0), i)), "the key moves x");
    }
}
} // namespace
