// Tests of GeomObject: the mesh-frame animation and its blend, visibility and ambient over a
// tree, render-state overrides, the excluded lights around a draw, light ranges, the render-queue
// parts, and clones with their per-postfix materials.
#include "GeomObjectFixture.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Scene/Camera.h"
#include "Scene/Light.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

using namespace GeomObjectFixture;

namespace
{
// The time looked up is the start plus the clock's phase within one pass. The result names the
// earlier frame of a pair and the weight of the later one: 1.5 in {0, 1, 2, 4} is frame 1 with
// weight 0.5. Times outside the list give frame 0 with weight 0.
TEST(MeshFrameAnimationTest, EvaluateFindsTheFramePairAndEndsItsLoops)
{
    // The time mode and the global timer are shared by all tests, so they are set here rather than
    // taken as an earlier test left them.
    g_TimeMode = 1;
    GetGlobalTimer()->SetTime(0);
    // The uneven spacing matters for the search: a guess proportional to the time lands too high
    // in {0, 3, 3.5, 4}, where 2.5 still belongs to frame 0.
    const std::vector<float> even = {0, 1, 2, 4}, uneven = {0, 3, 3.5f, 4}, late = {1, 2, 3};
    const struct
    {
        const char* name;
        std::vector<float> times;
        float start, length;
        int32_t loops;
        bool reset;
        float clock;
        uint32_t frame;
        float weight;
        // Whether the animation still runs after the call: Evaluate clears the started flag itself
        // once the passes are played. With one pass of 4 the clock 4 ends at the last time, as
        // frame 2 with weight 1; with the reset it ends at the start time, frame 0. A loop count
        // of -1 sets no end.
        bool stillStarted;
    } cases[] = {
        {"between two frames", even, 0, 10, -1, false, 1.5f, 1, 0.5f, true},
        {"guess below, searched upwards", {0, 0.5f, 1, 4}, 0, 10, -1, false, 2, 2, 1.0f / 3, true},
        {"guess above, searched downwards", uneven, 0, 10, -1, false, 2.5f, 0, 2.5f / 3, true},
        {"exactly the last time", even, 4, 10, -1, false, 0, 2, 1, true},
        {"before the first time", late, 0, 10, -1, false, 0.5f, 0, 0, true},
        {"beyond the last time", even, 0, 10, -1, false, 6, 0, 0, true},
        {"second of two passes", even, 0, 4, 2, false, 5.5f, 1, 0.5f, true},
        {"passes played: the pass end", even, 0, 4, 1, false, 4, 2, 1, false},
        {"passes played, reset: the pass start", even, 0, 4, 2, true, 9, 0, 0, false},
        {"negative clock: negative phase", even, 2, 4, -1, false, -0.5f, 1, 0.5f, true},
    };
    for (const auto& c : cases)
    {
        MeshFrameAnimation animation;
        animation.frameTimes = c.times;
        animation.start = c.start;
        animation.length = c.length;
        animation.loops = c.loops;
        animation.resetToStartAtEnd = c.reset;
        animation.started = true;
        // The clock may be negative, and its phase then stays negative: start 2 with clock -0.5
        // looks up 1.5. Wrapped into the pass it would be 3.5 and look up 5.5, beyond the last
        // time.
        animation.timer.SetTime(c.clock);
        const MeshFrameAnimation::Result result = animation.Evaluate();
        EXPECT_EQ(c.frame, result.frame) << c.name;
        EXPECT_NEAR(c.weight, result.weight, 1e-6f) << c.name;
        EXPECT_EQ(c.stillStarted, animation.started) << c.name;
    }

    // The started flag is left alone here. A running animation would give frame 1 at this clock,
    // so frame 0 shows that the clock is not consulted.
    MeshFrameAnimation stopped;
    stopped.frameTimes = even;
    stopped.length = 4;
    stopped.timer.SetTime(1.5f);
    EXPECT_EQ(0u, stopped.Evaluate().frame);
}

// The two tree walks differ at the plain object in the middle: visibility goes down through
// geometry children and stops there, while ambient passes through it to the geometry below.
TEST(GeomObjectTreeTest, VisibilityStopsAtOtherKindsWhileAmbientReachesThrough)
{
    GeomObject top("Top"), direct("Direct"), grandchild("Grandchild");
    Object dummy("Dummy");
    Object::AddChild(&top, &direct);
    Object::AddChild(&top, &dummy);
    Object::AddChild(&dummy, &grandchild);

    // The second argument asks for the walk down the tree; without it just the object itself
    // changes, as the calls on the direct child show.
    top.SetVisible(false, true);
    EXPECT_FALSE(top.IsVisible());
    EXPECT_FALSE(direct.IsVisible());
    EXPECT_TRUE(grandchild.IsVisible());
    // A child can be visible under an invisible parent: each object keeps a flag of its own, and
    // setting the child's does not touch the parent's.
    direct.SetVisible(true, false);
    EXPECT_TRUE(direct.IsVisible());
    EXPECT_FALSE(top.IsVisible());

    top.EnableAmbient(true, true);
    EXPECT_TRUE(top.ambientEnabled);
    EXPECT_TRUE(direct.ambientEnabled);
    EXPECT_TRUE(grandchild.ambientEnabled);
    direct.EnableAmbient(false, false);
    EXPECT_FALSE(direct.ambientEnabled);
    EXPECT_TRUE(grandchild.ambientEnabled);
}

// With one frame there is nothing to blend, so the mesh may be reordered for drawing and no frames
// are kept. With several, the drawn vertices must keep the order of the frame records, because the
// blend writes each vertex from the record it belongs to.
TEST_F(GeomObjectTest, OneMeshFrameIsOptimisedAndSeveralKeepSoftwareMeshesOfEveryFrame)
{
    // The second triangle uses the vertices from the last: optimising renumbers them.
    ScenePack::Mesh mesh = BoxMesh({0, 0, 0}, {1, 1, 1});
    const uint16_t reversed[6] = {7, 6, 5, 5, 6, 4};
    // The two triangles use corners 4 to 7 alone, but the vertex block still holds all eight.
    mesh.set_numindices(6);
    mesh.set_indices(std::string(reinterpret_cast<const char*>(reversed), sizeof(reversed)));

    GeomObject single(PackObject("Single", {mesh, mesh}), scene.get());
    EXPECT_EQ(2u, single.GetNumMeshes());
    EXPECT_TRUE(single.meshFrames->empty());
    EXPECT_TRUE(single.meshFrameAnimation.frameTimes.empty());
    // The bytes differ from the pack's because the vertices were renumbered.
    EXPECT_NE(mesh.vertices(), std::string(single.GetMesh(1)->vertexData->begin(),
                                           single.GetMesh(1)->vertexData->end()));

    GeomObject animated(PackObject("Animated", {mesh, mesh}, {0, 1500, 2250}), scene.get());
    // Two, not six: the object draws one set of meshes, and the frames hold the data they are
    // blended from.
    ASSERT_EQ(2u, animated.GetNumMeshes());
    EXPECT_EQ(&animated, animated.GetMesh(1)->owner);
    EXPECT_EQ(1u, animated.GetMesh(1)->meshIndex);
    // The same mesh that was renumbered above must come through byte for byte here.
    EXPECT_EQ(mesh.vertices(), std::string(animated.GetMesh(1)->vertexData->begin(),
                                           animated.GetMesh(1)->vertexData->end()));
    const std::vector<float>& times = animated.meshFrameAnimation.frameTimes;
    ASSERT_EQ(3u, times.size());
    // Pack times are milliseconds and the animation runs in seconds, so 1500 becomes 1.5. The
    // frames carry the same converted time.
    EXPECT_FLOAT_EQ(1.5f, times[1]);
    EXPECT_FLOAT_EQ(2.25f, times[2]);
    ASSERT_EQ(3u, animated.meshFrames->size());
    for (const MeshFrame& frame : *animated.meshFrames)
        EXPECT_EQ(2u, frame.meshes.size());
    EXPECT_FLOAT_EQ(2.25f, (*animated.meshFrames)[2].time);
    // The box covers all vertices, not just those the triangles use: corners 4 to 7 all lie at z =
    // 1, yet the minimum is at z = 0.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), animated.localBoundsMin);
    EXPECT_EQ(D3DXVECTOR3(1, 1, 1), animated.localBoundsMax);
}

TEST_F(GeomObjectTest, AnimateBlendsPositionsAndNormalsIntoTheVertexBuffer)
{
    g_TimeMode = 1;
    GetGlobalTimer()->SetTime(0);
    ScenePack::GeomObject message = PackObject("Morph", {BoxMesh({0, 0, 0}, {1, 1, 1})}, {0, 1000});
    *message.mutable_meshframe(1)->mutable_mesh(0) = BoxMesh({2, 2, 2}, {5, 5, 5});
    GeomObject morph(message, scene.get());
    ASSERT_EQ(1u, morph.GetNumMeshes());
    // One pass of a second spans both frame times, 0 and 1000 milliseconds, so the clock equals
    // the blend weight: at 0.25 corner 7 is at 1 + 0.25 * 4 = 2.
    morph.meshFrameAnimation.length = 1;
    morph.meshFrameAnimation.loops = -1;
    morph.meshFrameAnimation.started = true;
    morph.meshFrameAnimation.timer.SetTime(0.25f);

    morph.Animate();
    const Mesh& mesh = *morph.GetMesh(0);
    ASSERT_TRUE(mesh.vertexBuffer);
    const Vertex* vertices = reinterpret_cast<const Vertex*>(mesh.vertexBuffer->GetData(false));
    // Corner 7 goes from (1, 1, 1) to (5, 5, 5); its normal stays (1, 1, 1).
    for (int i = 0; i < 8; ++i)
    {
        // The texture coordinate u holds the corner's number, which finds the vertex wherever it
        // stands in the buffer.
        if (vertices[i].u != 7)
            continue;
        EXPECT_EQ(D3DXVECTOR3(2, 2, 2), vertices[i].position);
        EXPECT_EQ(D3DXVECTOR3(1, 1, 1), vertices[i].normal);
        EXPECT_EQ(0.5f, vertices[i].v) << "texture coordinates are not blended";
    }

    morph.frozen = true;
    // At this clock an evaluation would give one of the two end positions, (1, 1, 1) or (5, 5, 5),
    // so a corner still at (2, 2, 2) shows that nothing was blended.
    morph.meshFrameAnimation.timer.SetTime(1);
    morph.Animate();
    for (int i = 0; i < 8; ++i)
    {
        if (vertices[i].u == 7)
        {
            EXPECT_EQ(D3DXVECTOR3(2, 2, 2), vertices[i].position) << "a frozen object stays";
        }
    }
}

// Tangent frames may split vertices: each vertex follows the frame record it came from.
TEST_F(GeomObjectTest, AnimateFollowsTheVertexMappingOfSplitVertices)
{
    g_TimeMode = 1;
    GetGlobalTimer()->SetTime(0);
    ScenePack::GeomObject message = PackObject("Morph", {BoxMesh({0, 0, 0}, {1, 1, 1})}, {0, 1000});
    *message.mutable_meshframe(1)->mutable_mesh(0) = BoxMesh({2, 2, 2}, {5, 5, 5});
    GeomObject morph(message, scene.get());
    Mesh& mesh = *morph.GetMesh(0);
    // The mapping set next needs one entry for each vertex, hence the check of the count first.
    ASSERT_EQ(8u, mesh.vertexCount);
    // Entry j names the frame record that vertex j takes its data from. Reversing the order makes
    // the mapping visible without a mesh that really splits: vertex 0 must follow record 7 in both
    // frames.
    mesh.vertexMapping = {7, 6, 5, 4, 3, 2, 1, 0};
    morph.meshFrameAnimation.length = 1;
    morph.meshFrameAnimation.loops = -1;
    morph.meshFrameAnimation.started = true;
    morph.meshFrameAnimation.timer.SetTime(0.5f);
    morph.Animate();

    const SoftwareMesh& from = *(*morph.meshFrames)[0].meshes[0];
    const SoftwareMesh& to = *(*morph.meshFrames)[1].meshes[0];
    const Vertex* vertices = reinterpret_cast<const Vertex*>(mesh.vertexBuffer->GetData(false));
    for (int j = 0; j < 8; ++j)
    {
        const D3DXVECTOR3 expected =
            0.5f * from.vertices[7 - j].position + 0.5f * to.vertices[7 - j].position;
        // An exact comparison works because the box coordinates are small integers and the weight
        // is one half, so no rounding enters.
        EXPECT_EQ(expected, vertices[j].position) << j;
    }
}

// Overrides are written between a push and a pop of the state cache, and the pop brings the
// earlier values back. Where two entries name the same state, the one applied last stays.
TEST_F(GeomObjectTest, OverridesApplyInTableOrderAndThePopUndoesThem)
{
    const DWORD zWrite = cache->GetRenderState(D3DRS_ZWRITEENABLE);
    const DWORD fogColor = cache->GetRenderState(D3DRS_FOGCOLOR);
    GeomObject plain("Plain");
    plain.renderStateOverrides.zWrite = 0;
    plain.ambientColor = 0xFF102030; // not applied while ambient is off
    cache->PushStates();
    plain.ApplyRenderStateOverrides(*cache);
    EXPECT_EQ(0u, cache->GetRenderState(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(0u, cache->GetRenderState(D3DRS_AMBIENT));
    // A colour whose set flag is off leaves the state as it was.
    EXPECT_EQ(fogColor, cache->GetRenderState(D3DRS_FOGCOLOR));
    cache->PopStates();

    GeomObject full("Full");
    full.ambientEnabled = true;
    full.ambientColor = 0xFF102030;
    RenderStateOverrides& o = full.renderStateOverrides;
    o.zWrite = 0;
    // The set flags tell an override from a default, since zero and false are values too: fog is
    // switched off below by a false that counts because its flag is on.
    o.sourceBlendSet = o.destinationBlendSet = o.fogColorSet = o.alphaTestSet = true;
    o.fogEnableSet = o.depthBiasSet = o.alphaBlendSet = o.fogDensitySet = true;
    o.fogVertexModeSet = true;
    o.sourceBlend = D3DBLEND_DESTCOLOR;
    o.destinationBlend = D3DBLEND_ZERO;
    o.fogColor = 0xFF00FF00;
    o.alphaTest = TRUE;
    o.fogEnable = false;
    // Render states are DWORDs, so a float travels as its bit pattern. The depth bias is stored in
    // that form already, while the fog density is stored as a float and turned into bits when it
    // is applied.
    o.depthBias = FloatBits(-0.002f);
    o.alphaBlend = true;
    o.fogDensity = 0.25f;
    o.fogVertexMode = D3DFOG_LINEAR;
    // The further states come last: one of them wins over the z-write value.
    o.further[D3DRS_ZWRITEENABLE] = 1;
    o.further[D3DRS_CULLMODE] = D3DCULL_CW;

    const struct
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } expected[] = {
        {D3DRS_ZWRITEENABLE, 1},
        {D3DRS_AMBIENT, 0xFF102030},
        {D3DRS_SRCBLEND, D3DBLEND_DESTCOLOR},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_FOGCOLOR, 0xFF00FF00},
        {D3DRS_ALPHATESTENABLE, TRUE},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_DEPTHBIAS, FloatBits(-0.002f)},
        {D3DRS_ALPHABLENDENABLE, TRUE},
        {D3DRS_FOGDENSITY, FloatBits(0.25f)},
        {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR},
        {D3DRS_CULLMODE, D3DCULL_CW},
    };
    // Read before the push, so that the same list can be compared with the device after the pop.
    std::vector<DWORD> before;
    for (const auto& e : expected)
        before.push_back(cache->GetRenderState(e.state));
    cache->PushStates();
    full.ApplyRenderStateOverrides(*cache);
    for (const auto& e : expected)
    {
        EXPECT_EQ(e.value, cache->GetRenderState(e.state)) << "state " << e.state;
        // The cache and the device are asked separately: a value that stayed in the cache without
        // reaching the device would pass the first check alone.
        EXPECT_EQ(e.value, DeviceRenderState(e.state)) << "state " << e.state;
    }
    cache->PopStates();
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(before[i], DeviceRenderState(expected[i].state)) << "state " << expected[i].state;
    EXPECT_EQ(zWrite, cache->GetRenderState(D3DRS_ZWRITEENABLE));
}

// A white directional light shining along +z, numbered by the scene's light list.
Light* AddLight(Scene& scene, const std::string& name)
{
    // The three colours are all white, so each lit channel of a white material responds to this
    // light.
    ScenePack::Light message;
    message.mutable_object()->set_name(name);
    message.set_type(ScenePack::Light::DIRECTIONAL);
    for (ScenePack::Color* colour :
         {message.mutable_diffuse(), message.mutable_specular(), message.mutable_ambient()})
    {
        colour->set_r(1);
        colour->set_g(1);
        colour->set_b(1);
        colour->set_a(1);
    }
    Light* light = new Light(message);
    light->light.Direction = D3DXVECTOR3(0, 0, 1);
    // The scene enters it in its light list.
    scene.AddObject(light);
    // The scene owns the light and deletes it with its other objects; callers keep the pointer
    // just to change it.
    return light;
}

// Draws a white box with two directional lights in the list and reads the centre pixel. Clear
// colour and ambient are black, so anything but black there comes from a light that was on during
// the draw.
class ExcludedLightTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        files.reset(new MaterialEffectFiles());
        files->Write("Lit.xml",
                     MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
        Material* white = new Material();
        white->name = "White";
        white->colours.Diffuse = D3DCOLORVALUE{1, 1, 1, 1};
        // The material is in the scene before the box is made, because the box's mesh refers to it
        // by name.
        scene->AddMaterial(white);
        // A box in front of an orthographic camera, covering the middle of the frame.
        box = AddBoxes("Lit", {BoxMesh({-1, -1, 1}, {1, 1, 2}, "White")});
        // Without culling the draw does not depend on the result of a frustum test.
        box->GetMesh(0)->culling = false;
        D3DXMATRIX projection;
        // The view is 4 units wide and the box 2, so the box covers the middle half of the frame
        // in both directions.
        D3DXMatrixOrthoLH(&projection, 4, 4, 0, 10);
        cache->SetTransform(D3DTS_VIEW, IdentityMatrix());
        cache->SetTransform(D3DTS_PROJECTION, projection);
        cache->SetRenderState(D3DRS_AMBIENT, 0);
        // The order of adding decides the slots: the first light gets slot 0, which the tests ask
        // the device about.
        first = AddLight(*scene, "Sun");
        second = AddLight(*scene, "Moon");
        scene->GetLightList().Apply();
    }

    D3DCOLOR DrawCentre()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        box->RenderMesh(*cache, 0);
        device->EndScene();
        SurfacePixels frame;
        // A non-fatal check, since the fatal kind needs a function that returns nothing. After a
        // failed read the function returns 0, which looks like black, but the failure is already
        // recorded.
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, frame));
        return frame.pixels.empty() ? 0
                                    : frame.RgbAt(TestDevice::kWidth / 2, TestDevice::kHeight / 2);
    }

    static BOOL DeviceLightEnabled(IDirect3DDevice9* device, DWORD slot)
    {
        BOOL enabled = FALSE;
        device->GetLightEnable(slot, &enabled);
        return enabled;
    }

    GeomObject* box = nullptr;
    Light* first = nullptr;
    Light* second = nullptr;
    std::unique_ptr<MaterialEffectFiles> files;
};

// The exclusion is tried twice: first by calling the step that turns lights off, then through a
// whole draw, which must also turn them on again.
TEST_F(ExcludedLightTest, ExcludedLightIsOffWhileTheObjectDrawsAndOnAfterwards)
{
    second->DisableSlot();
    // The second light goes off both in its slot and in its own switch before the enabled lights
    // are counted, so the count covers lights that are really on.
    second->switchedOn = false;
    const int enabled = cache->GetEnabledLightCount();
    EXPECT_NE(0u, DrawCentre() & 0xFF) << "lit by the first light";

    // The second light is excluded too, but it is off: it is not collected.
    box->excludingLights = {first, second};
    box->useExcludingLights = true;
    std::set<Light*> off;
    // Turns off the excluded lights that are on and collects them in the set, which tells the
    // caller which ones to turn on again. It does not restore them itself.
    box->DisableLightsNotAffecting(off);
    EXPECT_EQ(std::set<Light*>{first}, off);
    EXPECT_FALSE(DeviceLightEnabled(device, 0));
    EXPECT_EQ(enabled - 1, cache->GetEnabledLightCount());
    // Undoes the direct call by hand, so that the draw below starts from the same count of enabled
    // lights.
    first->EnableSlot();
    ASSERT_EQ(enabled, cache->GetEnabledLightCount());

    EXPECT_EQ(0u, DrawCentre()) << "no light reaches the box while it draws";
    EXPECT_TRUE(DeviceLightEnabled(device, 0));
    EXPECT_TRUE(cache->GetLightSlot(0).enabled);
    EXPECT_EQ(enabled, cache->GetEnabledLightCount());
    // Level 0 means that each push made during the draw was matched by a pop.
    EXPECT_EQ(0u, cache->GetLevel());
}

TEST_F(ExcludedLightTest, InvisibleObjectDrawsOnlyItsDebugDrawing)
{
    box->SetVisible(false, false);
    EXPECT_EQ(0u, DrawCentre());
    // The debug lines may hold some from earlier draws, so the test measures the growth: three
    // axes add 6 vertices even though the mesh itself is not drawn.
    const size_t lines = CDebugInfo::GetInstance().GetLines().vertices.size();
    box->debugFlags = kDebugAxes;
    EXPECT_EQ(0u, DrawCentre());
    EXPECT_EQ(lines + 6, CDebugInfo::GetInstance().GetLines().vertices.size());
    EXPECT_EQ(0u, cache->GetLevel());
}

// The light is taken into the object's space, where the box is axis-aligned, and its range must
// shrink with it. At scale 2 the light at (4, 1, 1) becomes (2, 0.5, 0.5), 1 unit from the face,
// and range 2 becomes 1, which touches. Range 1.9 becomes 0.95 and falls short; unscaled it would
// reach.
TEST_F(GeomObjectTest, LightRangeIsMeasuredInObjectSpaceAndTouchingReaches)
{
    GeomObject* unit = AddBoxes("Unit", {BoxMesh({0, 0, 0}, {1, 1, 1})});
    Light* light = AddLight(*scene, "Lamp");
    const struct
    {
        const char* name;
        D3DXMATRIX world;
        D3DXVECTOR3 lightAt;
        // From (2, 2, 2) to the corner (1, 1, 1) is the square root of 3, about 1.732: that range
        // touches and counts as reaching, while 1.7 does not.
        float range;
        bool out;
    } cases[] = {
        {"inside the box", IdentityMatrix(), {0.5f, 0.5f, 0.5f}, 0.01f, false},
        {"touching a corner", IdentityMatrix(), {2, 2, 2}, std::sqrt(3.0f), false},
        {"short of the corner", IdentityMatrix(), {2, 2, 2}, 1.7f, true},
        {"scaled object: a face reached",
         []
         {
             // The function returns the pointer it was given, so the matrix is copied out before
             // the local one goes.
             D3DXMATRIX m;
             return *D3DXMatrixScaling(&m, 2, 2, 2);
         }(),
         {4, 1, 1},
         2.0f,
         false},
        {"scaled object: short of the face",
         []
         {
             D3DXMATRIX m;
             return *D3DXMatrixScaling(&m, 2, 2, 2);
         }(),
         {4, 1, 1},
         1.9f,
         true},
    };
    // The helper makes directional lights, for which the range is not measured, so the type is
    // changed first.
    light->light.Type = D3DLIGHT_POINT;
    for (const auto& c : cases)
    {
        unit->world = c.world;
        light->world = Translation(c.lightAt.x, c.lightAt.y, c.lightAt.z);
        light->range = c.range;
        EXPECT_EQ(c.out, unit->IsOutOfLightRange(*light)) << c.name;
    }
    // A directional light has range 0 and still reaches everything.
    unit->world = IdentityMatrix();
    light->world = Translation(100, 100, 100);
    light->range = 0;
    light->light.Type = D3DLIGHT_DIRECTIONAL;
    EXPECT_FALSE(unit->IsOutOfLightRange(*light));
}

// The priority separates the kinds, 100000 upwards for opaque and 200000 for transparent, and the
// key orders parts within a priority. Opaque keys grow with the distance; transparent keys are its
// negative, so a farther part has the smaller key.
TEST_F(GeomObjectTest, PartsOrderOpaqueByBufferAndDistanceAndTransparentAfter)
{
    // Not registered: the scene would make the parts before the mesh is made transparent.
    auto pair = std::make_unique<GeomObject>(
        PackObject("Pair", {BoxMesh({0, 0, 0}, {1, 1, 1}), BoxMesh({0, 0, 0}, {1, 1, 1})}),
        scene.get());
    pair->world = Translation(3, 4, 0);
    pair->GetMesh(1)->transparent = true;
    Camera camera("Eye");
    // The camera stands where the object is, so the distance starts at 0.
    camera.world = Translation(3, 4, 0);
    g_CurrentCamera = &camera;

    RenderQueueObjectPart* opaque = pair->GetPart(0);
    RenderQueueObjectPart* transparent = pair->GetPart(1);
    ASSERT_NE(nullptr, opaque);
    ASSERT_NE(nullptr, transparent);
    EXPECT_EQ(nullptr, pair->GetPart(2));
    // A part is made once and kept: asking again returns the same pointer.
    EXPECT_EQ(opaque, pair->GetPart(0));
    EXPECT_EQ(100000, opaque->priority);
    EXPECT_EQ(200000, transparent->priority);
    opaque->Prepare();
    transparent->Prepare();
    EXPECT_FLOAT_EQ(0, opaque->key);
    // The transparent key carries a small offset beyond the distance, so it is negative even at
    // distance 0.
    EXPECT_FLOAT_EQ(-9.99999975e-05f, transparent->key);
    EXPECT_EQ(200000, transparent->priority);
    // Preparing an opaque part may raise its priority by the order of its vertex buffer, which is
    // why this is a lower bound and not an exact value.
    EXPECT_GE(opaque->priority, 100000);

    // Another object in the same buffer shares the priority; farther away, its key is larger.
    GeomObject* other = AddBoxes("Neighbour", {BoxMesh({0, 0, 0}, {1, 1, 1})});
    // Twelve units from the camera along z, the same place otherwise.
    other->world = Translation(3, 4, 12);
    RenderQueueObjectPart* neighbour = other->GetPart(0);
    neighbour->Prepare();
    EXPECT_EQ(opaque->priority, neighbour->priority);
    EXPECT_FLOAT_EQ(12, neighbour->key);

    camera.world = Translation(0, 0, 0);
    transparent->Prepare();
    // From the origin to (3, 4, 0) is 5, so the key becomes minus 5 minus the offset.
    EXPECT_FLOAT_EQ(-(5 + 9.99999975e-05f), transparent->key);
    EXPECT_TRUE(RenderQueueLess(opaque, transparent));
    // The global points at a local camera, so it is cleared before that camera goes out of scope.
    g_CurrentCamera = nullptr;

    // A part draws with the blend of its kind; the states stay after the draw.
    transparent->Draw();
    EXPECT_EQ(DWORD(TRUE), cache->GetRenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(DWORD(D3DBLEND_SRCALPHA), cache->GetRenderState(D3DRS_SRCBLEND));
    EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), cache->GetRenderState(D3DRS_DESTBLEND));
    EXPECT_EQ(DWORD(TRUE), cache->GetRenderState(D3DRS_ALPHATESTENABLE));
    // Each part sets its own blend: drawn after the transparent one, the opaque part must switch
    // blending and the alpha test off again.
    opaque->Draw();
    EXPECT_EQ(DWORD(FALSE), cache->GetRenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(DWORD(FALSE), cache->GetRenderState(D3DRS_ALPHATESTENABLE));
}

TEST(VertexBufferOrderTest, BuffersAreNumberedInOrderOfFirstUse)
{
    // Made-up addresses that serve as keys and are not dereferenced. The second is lower than the
    // first, so numbering by address would fail the test.
    auto* a = reinterpret_cast<IDirect3DVertexBuffer9*>(uintptr_t(0x10));
    auto* b = reinterpret_cast<IDirect3DVertexBuffer9*>(uintptr_t(0x08));
    // The numbering is shared by the whole program and earlier tests may have used it, so the test
    // compares with the first number instead of expecting 0.
    const int first = GetVertexBufferOrder(a);
    EXPECT_EQ(first + 1, GetVertexBufferOrder(b));
    EXPECT_EQ(first, GetVertexBufferOrder(a));
}

// The tree is Holder, below it Car, and below Car the Wheel and a plain object. Car needs a parent
// because a clone made without an explicit parent goes under its source's parent.
class CloneTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        Material* stone = new Material();
        stone->name = "Stone";
        // Registered before the boxes are made, whose meshes name this material by default.
        scene->AddMaterial(stone);
        holder = AddBoxes("Holder", {});
        source = new GeomObject(PackObject("Car", {BoxMesh({0, 0, 0}, {1, 1, 1})}), scene.get());
        Object::AddChild(holder, source);
        scene->AddObject(source);
        wheel = new GeomObject(PackObject("Wheel", {BoxMesh({0, 0, 0}, {1, 1, 1})}), scene.get());
        Object::AddChild(source, wheel);
        scene->AddObject(wheel);
        Object* dummy = new Object("Dummy");
        Object::AddChild(source, dummy);
        scene->AddObject(dummy);
    }

    std::string MaterialName(const GeomObject* object) const
    {
        return object->GetMesh(0)->GetMaterial()->GetName();
    }

    GeomObject* holder = nullptr;
    GeomObject* source = nullptr;
    GeomObject* wheel = nullptr;
};

TEST_F(CloneTest, ClonesOfOnePostfixShareTheirMaterials)
{
    // After the parent come three switches: give the clone vertex buffers of its own, attach it to
    // the scene, and clone the geometry children too.
    GeomObject* a = GeomObject::Clone(source, "_red", scene.get(), nullptr, false, true, false);
    // Made without attach, so that the name may repeat: it is not registered.
    GeomObject* b = GeomObject::Clone(source, "_red", scene.get(), nullptr, false, false, false);
    GeomObject* c = GeomObject::Clone(source, "_blue", scene.get(), nullptr, true, true, false);
    ASSERT_TRUE(a && b && c);
    // The first clone with a postfix makes the material under the joined name, and later clones
    // with the same postfix find it there. The source keeps its own.
    Material* red = scene->GetMaterial("Stone_red");
    ASSERT_NE(nullptr, red);
    EXPECT_EQ(red, a->GetMesh(0)->GetMaterial());
    EXPECT_EQ(red, b->GetMesh(0)->GetMaterial());
    EXPECT_EQ("Stone_blue", MaterialName(c));
    EXPECT_EQ(scene->GetMaterial("Stone"), source->GetMesh(0)->GetMaterial());
    EXPECT_EQ(a, scene->GetGeomObject("Car_red"));

    // Own meshes that share the buffers, or own a vertex buffer in clone-meshes mode.
    EXPECT_NE(source->GetMesh(0), a->GetMesh(0));
    EXPECT_EQ(a, a->GetMesh(0)->owner);
    EXPECT_EQ(source->GetMesh(0)->vertexBuffer, a->GetMesh(0)->vertexBuffer);
    EXPECT_NE(source->GetMesh(0)->vertexBuffer, c->GetMesh(0)->vertexBuffer);
    EXPECT_FALSE(source->parts.empty());
    EXPECT_TRUE(b->parts.empty()) << "a clone makes parts of its own";
    EXPECT_TRUE(a->children.empty());
    // The clone hangs under the holder but is not registered, so the scene will not delete it. It
    // leaves its parent first, which would otherwise keep a pointer to a deleted child.
    holder->RemoveChild(b);
    delete b;
}

TEST_F(CloneTest, AttachPutsTheCloneUnderTheParentOrTheSourcesParent)
{
    GeomObject* attached =
        GeomObject::Clone(source, "_tree", scene.get(), nullptr, false, true, true);
    ASSERT_NE(nullptr, attached);
    // No parent was given, so the clone went to the source's parent.
    EXPECT_EQ(holder, attached->parent);
    EXPECT_EQ(attached, scene->GetGeomObject("Car_tree"));
    GeomObject* attachedWheel = scene->GetGeomObject("Wheel_tree");
    ASSERT_NE(nullptr, attachedWheel);
    EXPECT_EQ(attached, attachedWheel->parent);
    // Only geometry is cloned.
    EXPECT_EQ(std::vector<Object*>{attachedWheel}, attached->children);
    EXPECT_EQ(nullptr, scene->GetObject("Dummy_tree", ObjectType::Object));

    // A given parent wins: the wheel's own parent is the car, yet the clone goes under the holder.
    GeomObject* moved = GeomObject::Clone(wheel, "_moved", scene.get(), holder, false, true, false);
    EXPECT_EQ(holder, moved->parent);

    GeomObject* loose =
        GeomObject::Clone(source, "_loose", scene.get(), nullptr, false, false, true);
    ASSERT_NE(nullptr, loose);
    EXPECT_EQ(holder, loose->parent);
    EXPECT_EQ(nullptr, scene->GetGeomObject("Car_loose"));
    // Without attach the wheel's clone stays with the wheel's parent, the source.
    ASSERT_EQ(3u, source->children.size());
    // The car's children are now the wheel, the plain object and the wheel's loose clone, in the
    // order they were added.
    Object* looseWheel = source->children[2];
    EXPECT_EQ("Wheel_loose", looseWheel->name);
    EXPECT_TRUE(loose->children.empty());

    // Both loose clones are unregistered and neither is a child of the other, so each is unlinked
    // and deleted separately.
    source->RemoveChild(looseWheel);
    holder->RemoveChild(loose);
    delete looseWheel;
    delete loose;
}
} // namespace
