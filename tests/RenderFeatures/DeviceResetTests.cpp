// A device reset with the render features alive: the tunnel's shadow volumes darkening a car
// clone's paint and a batch list drawing with that paint, the same picture before the reset and
// after it; and every feature at once, each letting go of its default-pool buffers before the
// reset and making them again for the next frame.
#include "CardsFixture.h"
#include "Graphics/FvfBatchList.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "RainFixture.h"
#include "RenderFeatures/InstancedHalos.h"
#include "RenderFeatures/InstancedImpostors.h"
#include "RenderFeatures/LeavesManager.h"
#include "RenderFeatures/RainParticleSystem.h"
#include "RenderFeatures/ShadowVolumeController.h"
#include "RenderFeatures/WaterParticleFixture.h"
#include "RenderFeatures/WaterParticleSystem.h"
#include "Scene/Mesh.h"
#include "Utils/TuningTree.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

namespace
{
using namespace CardsFixture;

struct ColouredVertex
{
    float x, y, z;
    D3DCOLOR colour;
};
const DWORD kBatchFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;
// The paint's emissive colour darkened by the tunnel's volume.
const D3DCOLOR kDarkenedPaint = D3DCOLOR_XRGB(107, 80, 54);

// The tunnel's volume and the darkening of the clones under "Cars", and one kind of halo.
const char* const kTuning = "Cars.LightFactor 0.05\n"
                            "Cars.Tunnel_shadow_car_01.DarkeningStart 20\n"
                            "Cars.Tunnel_shadow_car_01.DarkeningEnd 10\n"
                            "Halo.sidewalk.color.r 1\n"
                            "Halo.sidewalk.color.a 1\n"
                            "Halo.sidewalk.size 4\n"
                            "Halo.sidewalk.unityDistance 20\n"
                            "Halo.sidewalk.hideStartAngle 180\n"
                            "Halo.sidewalk.hideEndAngle 180\n";

// Notes which features still hold a default-pool buffer when the registry's release round
// reaches it: made after them, it is released after them.
class ReleaseWitness : public CDeviceObject
{
public:
    explicit ReleaseWitness(std::function<std::string()> holders) : m_Holders(std::move(holders)) {}
    void ReleaseDeviceResources() override { heldAtRelease = m_Holders(); }
    std::string heldAtRelease = "(no release round)";

private:
    std::function<std::string()> m_Holders;
};

// The card effects of the fixture, the particles' and the leaves' shipped effects, and a plain
// lit one for the paint.
class DeviceResetTest : public CardsTest
{
protected:
    void SetUp() override
    {
        CardsTest::SetUp();
        for (const char* file : {"CG.RainParticle.XML", "CG.WaterParticle.XML", "CG.Leaves.XML"})
            effects->Write(file, ReadShippedEffect(file));
        effects->Write("Lit.xml",
                       MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
        // Unlit by any light, the paint shows its emissive colour alone.
        Material* paint = new Material();
        paint->name = "Paint";
        paint->colours.Emissive = {0.8f, 0.6f, 0.4f, 1.0f};
        scene->AddMaterial(paint);
        std::copy(std::begin(g_FrustumPlanes), std::end(g_FrustumPlanes), savedPlanes);
    }

    void TearDown() override
    {
        std::copy(std::begin(savedPlanes), std::end(savedPlanes), g_FrustumPlanes);
        RainShared::rainCamera = nullptr;
        if (vertexBuffer)
            vertexBuffer->Release();
        CardsTest::TearDown();
    }

    // A quad over the whole view in the paint, its vertices in the managed pool and its
    // indices in the index pool's default-pool buffer.
    FvfBatch ScreenBatch()
    {
        const ColouredVertex corners[4] = {{-1, 1, 0.5f, 0xFFFFFFFF},
                                           {1, 1, 0.5f, 0xFFFFFFFF},
                                           {-1, -1, 0.5f, 0xFFFFFFFF},
                                           {1, -1, 0.5f, 0xFFFFFFFF}};
        EXPECT_EQ(D3D_OK, device->CreateVertexBuffer(sizeof(corners), 0, kBatchFvf, D3DPOOL_MANAGED,
                                                     &vertexBuffer, nullptr));
        void* data = nullptr;
        EXPECT_EQ(D3D_OK, vertexBuffer->Lock(0, 0, &data, 0));
        std::memcpy(data, corners, sizeof(corners));
        vertexBuffer->Unlock();
        FvfBatch batch;
        batch.indexCount = 6;
        batch.vertexCount = 4;
        batch.fvf = kBatchFvf;
        batch.vertexBuffer = vertexBuffer;
        batch.indexBuffer = CBufferManager<IB>::Instance()->CreateBuffer(
            6 * 2, D3DFMT_INDEX16, 0, D3DPOOL_DEFAULT, false, "ResetBatch");
        const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
        std::memcpy(batch.indexBuffer->GetData(true), indices, sizeof(indices));
        batch.material = scene->GetMaterial("Paint");
        return batch;
    }

    // The frame's darkening, then the batches over a black view; the picture's centre.
    using CardsTest::DrawFrame;
    D3DCOLOR DrawFrame(CShadowVolumeController& volumes, FvfBatchList& batches)
    {
        volumes.ApplyDarkening();
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        cache->SetTransform(D3DTS_VIEW, identity);
        cache->SetTransform(D3DTS_PROJECTION, identity);
        EXPECT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0));
        EXPECT_EQ(D3D_OK, device->BeginScene());
        batches.Render();
        device->EndScene();
        SurfacePixels pixels;
        EXPECT_EQ(D3D_OK, TestDevice::ReadRenderTarget(device, pixels));
        return pixels.width ? pixels.RgbAt(pixels.width / 2, pixels.height / 2) : 0;
    }

    // The tunnel's volume and a clone midway along its ramp, whose paint is scaled by 0.525.
    void AddTunnelAndClone(CShadowVolumeController& volumes, TuningControl& tuning)
    {
        AddBoxes("Tunnel_shadow_car_01", {BoxMesh({-1, -1, -1}, {1, 1, 1})});
        GeomObject* car = AddBoxes("Sedan_CarClone_01", {BoxMesh({-1, -1, 0}, {1, 1, 1}, "Paint")});
        car->world = Translation(15, 0, 0);
        volumes.AddSphericalShadowVolumes(scene.get(), "Tunnel_shadow_car.*");
        volumes.AddShadowedObjects(scene.get(), ".*CarClone.*");
        volumes.BindTuning(tuning, "Cars");
    }

    // A material of the fixture's scene drawn with a diffuse texture of one colour.
    Material* TexturedMaterial(const std::string& name, D3DCOLOR colour)
    {
        Material* material = new Material();
        material->name = name;
        material->GetMap(kMapDiffuse)->textures.push_back(SolidTexture(colour));
        material->technique.GetMaps().SetPresent(kMapDiffuse, true);
        scene->AddMaterial(material);
        return material;
    }

    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
    D3DXPLANE savedPlanes[kFrustumPlaneCount];
};

TEST_F(DeviceResetTest, DrawingResumesAfterAResetWithTheFeaturesAlive)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadControlText(kTuning));
    CShadowVolumeController volumes;
    AddTunnelAndClone(volumes, tuning);
    FvfBatchList batches;
    batches.Add(ScreenBatch());

    const D3DCOLOR before = DrawFrame(volumes, batches);
    EXPECT_TRUE(NearRgb(before, kDarkenedPaint)) << std::hex << before;
    ASSERT_EQ(D3D_OK, ResetDevice()) << NewLog();
    // The index pool makes its buffer again when the batch asks for it.
    const D3DCOLOR after = DrawFrame(volumes, batches);
    EXPECT_NE(nullptr, batches.GetBatches()[0].indexBuffer->GetDeviceBuffer());
    EXPECT_TRUE(NearRgb(after, kDarkenedPaint)) << std::hex << after;
}

TEST_F(DeviceResetTest, EveryFeatureLetsGoOfItsBuffersForTheResetAndMakesThemAgain)
{
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadControlText(kTuning));
    IDirect3DTexture9* white = SolidTexture(0xFFFFFFFF);
    LookFrom({0, -20, 5});

    // Rain about the eye, and spray resting on a lip in front of it.
    SetFallingRainKeys(tuning);
    RainShared::SetCamera(camera.get());
    CRainParticleSystem rain;
    rain.BindTuning("Rain", tuning);
    rain.GetRenderer().diffuseTexture = white;
    rain.GetRenderer().camera = camera.get();
    rain.Advance(1);
    CWaterParticleSystem spray("Spray");
    WaterParticleFixture::SetRestingDrops(spray, tuning, "Spray");
    spray.GetRenderer().diffuseTexture = white;
    spray.UpdateFixedStep(1);

    // A tree card, a lamp's halo and a foliage box swaying through its material's effect.
    TexturedMaterial("Bark", 0xFF806040);
    AddBoxes("Tree_01_Imposter", {BoxMesh({-1, -1, -1}, {1, 1, 1}, "Bark")});
    InstancedImpostors impostors;
    impostors.AddObjects(*scene, ".*Imposter");
    ASSERT_EQ(1u, impostors.GetGroups().size());
    ImpostorGroup& cards = impostors.GetGroups()[0];
    WriteHaloTexture();
    AddBoxes("Halo_sidewalk_01", {BoxMesh({-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f})});
    InstancedHalos halos;
    halos.AddObjects(*scene, tuning, "Halo");
    TexturedMaterial("Leaf", 0xFF40A040)->SetEffectNameTemplate("Leaves");
    GeomObject* foliage = AddBoxes("Tree_01_leaves", {BoxMesh({-2, -2, 2}, {2, 2, 4}, "Leaf")});
    LeavesManager leavesManager(scene.get());
    leavesManager.SetUseMaterialEffect(true);
    Leaves* leaves = leavesManager.AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    // Every mesh in view, whatever camera an earlier test applied.
    std::fill(std::begin(g_FrustumPlanes), std::end(g_FrustumPlanes), D3DXPLANE(0, 0, 0, 1));

    // The tunnel's darkening of a clone and a batch list in its paint.
    CShadowVolumeController volumes;
    AddTunnelAndClone(volumes, tuning);
    FvfBatchList batches;
    batches.Add(ScreenBatch());

    // The names of the features holding their default-pool buffers.
    const auto holders = [&]
    {
        const Mesh& foliageMesh = *foliage->GetMesh(0);
        const std::pair<const char*, bool> held[] = {
            {"rain", rain.GetRenderer().GetVertexBuffer() != nullptr},
            {"spray", spray.GetRenderer().GetVertexBuffer() != nullptr},
            {"impostors", cards.GetVertexBuffer()->GetDeviceBuffer() &&
                              cards.GetIndexBuffer()->GetDeviceBuffer()},
            {"halos", halos.GetVertexBuffer()->GetDeviceBuffer() &&
                          halos.GetIndexBuffer()->GetDeviceBuffer()},
            {"leaves", foliageMesh.vertexBuffer->GetDeviceBuffer() &&
                           foliageMesh.indexBuffer->GetDeviceBuffer()},
            {"batches", batches.GetBatches()[0].indexBuffer->GetDeviceBuffer() != nullptr},
        };
        std::string names;
        for (const auto& feature : held)
            if (feature.second)
                names += std::string(names.empty() ? "" : " ") + feature.first;
        return names;
    };
    const std::string everyFeature = "rain spray impostors halos leaves batches";
    // The batches over the darkened paint, then the rest seen from the eye.
    const auto drawAll = [&]
    {
        const D3DCOLOR paint = DrawFrame(volumes, batches);
        LookFrom({0, -20, 5});
        DrawFrame(
            [&]
            {
                rain.GetRenderer().Render(rain.MakeLock());
                spray.GetRenderer().Render();
                cards.Render(*camera);
                halos.Render(*camera);
                leaves->Draw();
            });
        return paint;
    };

    drawAll();
    EXPECT_EQ(everyFeature, holders());
    ReleaseWitness witness(holders);
    ASSERT_EQ(D3D_OK, ResetDevice()) << NewLog();
    EXPECT_EQ("", witness.heldAtRelease);
    const D3DCOLOR paint = drawAll();
    EXPECT_EQ(everyFeature, holders());
    EXPECT_TRUE(NearRgb(paint, kDarkenedPaint)) << std::hex << paint;
    EXPECT_FALSE(rain.GetRenderer().IsFailed());
    EXPECT_FALSE(spray.GetRenderer().failed);
    for (const char* error : {"FAILED", "Error", "Can't find variable"})
        EXPECT_EQ(std::string::npos, NewLog().find(error)) << NewLog();
}
} // namespace
