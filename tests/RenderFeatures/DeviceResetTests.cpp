// A device reset with the render features alive: the tunnel's shadow volumes darkening a car
// clone's paint and a batch list drawing with that paint, the same picture before the reset and
// after it.
#include "Graphics/FvfBatchList.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "RenderFeatures/ShadowVolumeController.h"
#include "Scene/GeomObjectFixture.h"
#include "Utils/TuningTree.h"

#include <memory>

namespace
{
using namespace GeomObjectFixture;

struct ColouredVertex
{
    float x, y, z;
    D3DCOLOR colour;
};
const DWORD kBatchFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE;

class DeviceResetTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        files.Write("Lit.xml",
                    MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
        // Unlit by any light, the paint shows its emissive colour alone.
        Material* paint = new Material();
        paint->name = "Paint";
        paint->colours.Emissive = {0.8f, 0.6f, 0.4f, 1.0f};
        scene->AddMaterial(paint);
    }

    void TearDown() override
    {
        if (vertexBuffer)
            vertexBuffer->Release();
        GeomObjectTest::TearDown();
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

    MaterialEffectFiles files;
    IDirect3DVertexBuffer9* vertexBuffer = nullptr;
};

TEST_F(DeviceResetTest, DrawingResumesAfterAResetWithTheFeaturesAlive)
{
    // The clone stands midway along the volume's ramp: its paint is scaled by 0.525.
    AddBoxes("Tunnel_shadow_car_01", {BoxMesh({-1, -1, -1}, {1, 1, 1})});
    GeomObject* car = AddBoxes("Sedan_CarClone_01", {BoxMesh({-1, -1, 0}, {1, 1, 1}, "Paint")});
    car->world = Translation(15, 0, 0);
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadControlText("Cars.LightFactor 0.05\n"
                                       "Cars.Tunnel_shadow_car_01.DarkeningStart 20\n"
                                       "Cars.Tunnel_shadow_car_01.DarkeningEnd 10\n"));
    CShadowVolumeController volumes;
    volumes.AddSphericalShadowVolumes(scene.get(), "Tunnel_shadow_car.*");
    volumes.AddShadowedObjects(scene.get(), ".*CarClone.*");
    volumes.BindTuning(tuning, "Cars");
    FvfBatchList batches;
    batches.Add(ScreenBatch());

    const D3DCOLOR darkened = D3DCOLOR_XRGB(107, 80, 54);
    const D3DCOLOR before = DrawFrame(volumes, batches);
    EXPECT_TRUE(NearRgb(before, darkened)) << std::hex << before;
    ASSERT_EQ(D3D_OK, ResetDevice()) << NewLog();
    // The index pool makes its buffer again when the batch asks for it.
    const D3DCOLOR after = DrawFrame(volumes, batches);
    EXPECT_NE(nullptr, batches.GetBatches()[0].indexBuffer->GetDeviceBuffer());
    EXPECT_TRUE(NearRgb(after, darkened)) << std::hex << after;
}
} // namespace
