// Tests of the far object: its place in the queue, and the drawing of its meshes in order at the
// far depth without depth test, with the states and the projection put back afterwards.
#include "RenderFeatures/FarObject.h"

#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Scene/GeomObjectFixture.h"
#include "Scene/Mesh.h"
#include "Support/ProbeDevice.h"

#include <cstring>
#include <memory>

namespace
{
using namespace GeomObjectFixture;

const D3DCOLOR kGlow = 0xFF0000;

// Three glowing boxes side by side in front of an orthographic camera, through a probe device
// that logs the draws and the state cache sends through.
class FarObjectTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        device->AddRef();
        probe = new ProbeDevice(device);
        cache->SetDefaultStates(probe);
        files.reset(new MaterialEffectFiles());
        files->Write("Lit.xml",
                     MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
        Material* glow = new Material();
        glow->name = "Glow";
        glow->colours.Diffuse = {0, 0, 0, 1};
        glow->colours.Ambient = {0, 0, 0, 1};
        glow->colours.Emissive = {1, 0, 0, 1};
        scene->AddMaterial(glow);
        object = AddBoxes("Sky", {BoxMesh({-1.8f, -0.5f, 1}, {-1.0f, 0.5f, 2}, "Glow"),
                                  BoxMesh({-0.4f, -0.5f, 3}, {0.4f, 0.5f, 4}, "Glow"),
                                  BoxMesh({1.0f, -0.5f, 5}, {1.8f, 0.5f, 6}, "Glow")});
        for (uint32_t i = 0; i < object->GetNumMeshes(); ++i)
            object->GetMesh(i)->culling = false;
        D3DXMatrixOrthoLH(&projection, 4, 4, 0, 10);
        cache->SetTransform(D3DTS_WORLD, IdentityMatrix());
        cache->SetTransform(D3DTS_VIEW, IdentityMatrix());
        cache->SetTransform(D3DTS_PROJECTION, projection);
    }
    void TearDown() override
    {
        GeomObjectTest::TearDown();
        files.reset();
        cache->SetDefaultStates(device);
        probe->Release();
    }

    // Draws over a depth buffer cleared to the near plane, so that a depth test hides everything,
    // and reads back the middle of the frame.
    template <class DrawFunction> D3DCOLOR DrawOverNearDepth(DrawFunction draw)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 0.0f, 0);
        device->BeginScene();
        draw();
        device->EndScene();
        SurfacePixels frame;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, frame));
        return frame.pixels.empty() ? 0
                                    : frame.RgbAt(TestDevice::kWidth / 2, TestDevice::kHeight / 2);
    }

    static D3DXMATRIX Matrix(const D3DMATRIX& m) { return D3DXMATRIX(m); }

    ProbeDevice* probe = nullptr;
    std::unique_ptr<MaterialEffectFiles> files;
    GeomObject* object = nullptr;
    D3DXMATRIX projection;
};

TEST_F(FarObjectTest, ComesAheadOfTheOpaqueObjectsByItsBias)
{
    for (int32_t bias : {0, 700, -500})
    {
        FarObject sky(object, bias, true);
        sky.key = 12.5f;
        sky.Prepare();
        EXPECT_EQ(99000 + bias, sky.priority);
        EXPECT_EQ(0.0f, sky.key);
        EXPECT_EQ(1, sky.GetPartCount());
        EXPECT_EQ(&sky, sky.GetPart(3));
    }
}

TEST_F(FarObjectTest, DrawsOverADepthBufferThatHidesEverythingElse)
{
    EXPECT_EQ(0u, DrawOverNearDepth([this] { object->RenderMesh(*cache, 1); }))
        << "the depth test hides the box when it draws itself";
    FarObject sky(object, 0, true);
    EXPECT_EQ(kGlow, DrawOverNearDepth([&sky] { sky.Draw(); }));
}

// Clip z is the constant whatever the vertex, so with w = 1 every vertex lies at that depth;
// x and y stay where the camera puts them.
TEST_F(FarObjectTest, DrawsEveryMeshInOrderAtTheFarDepthAndPutsTheStatesBack)
{
    for (bool disableClipPlanes : {true, false})
    {
        SCOPED_TRACE(disableClipPlanes);
        cache->SetRenderState(D3DRS_CLIPPLANEENABLE, 1);
        probe->ClearLog();
        FarObject sky(object, 0, disableClipPlanes);
        device->BeginScene();
        sky.Draw();
        device->EndScene();

        const std::vector<ProbeDevice::Draw>& draws = probe->Draws();
        ASSERT_EQ(3u, draws.size());
        for (uint32_t i = 0; i < 3; ++i)
        {
            SCOPED_TRACE(i);
            const ProbeDevice::Draw& draw = draws[i];
            const Mesh& mesh = *object->GetMesh(i);
            EXPECT_EQ(mesh.vertexBuffer->GetDeviceBuffer(), draw.stream0);
            EXPECT_EQ(mesh.vertexBuffer->GetOffset(), draw.stream0Offset);
            EXPECT_EQ(mesh.indexBuffer->GetOffset() / mesh.indexBuffer->GetElementSize(),
                      draw.startIndex);
            EXPECT_EQ(DWORD(FALSE), draw.State(D3DRS_ZENABLE));
            EXPECT_EQ(DWORD(TRUE), draw.State(D3DRS_ALPHABLENDENABLE));
            EXPECT_EQ(disableClipPlanes ? 0u : 1u, draw.State(D3DRS_CLIPPLANEENABLE));
            EXPECT_EQ(0x3F7FFFEFu, FloatBits(draw.projection._43));

            const D3DXMATRIX drawn =
                Matrix(draw.world) * Matrix(draw.view) * Matrix(draw.projection);
            for (const D3DXVECTOR3& corner : mesh.boxCorners)
            {
                D3DXVECTOR4 clip, camera;
                D3DXVec3Transform(&clip, &corner, &drawn);
                D3DXVec3Transform(&camera, &corner, &projection);
                EXPECT_FLOAT_EQ(FarObject::kDepth, clip.z / clip.w);
                EXPECT_FLOAT_EQ(camera.x / camera.w, clip.x / clip.w);
                EXPECT_FLOAT_EQ(camera.y / camera.w, clip.y / clip.w);
            }
        }

        EXPECT_EQ(0u, cache->GetLevel());
        EXPECT_EQ(0, std::memcmp(&projection, &cache->GetTransform(D3DTS_PROJECTION),
                                 sizeof(projection)));
        D3DXMATRIX onDevice;
        device->GetTransform(D3DTS_PROJECTION, &onDevice);
        EXPECT_EQ(0, std::memcmp(&projection, &onDevice, sizeof(projection)));
        EXPECT_EQ(DWORD(D3DZB_TRUE), DeviceRenderState(D3DRS_ZENABLE));
        EXPECT_EQ(DWORD(FALSE), DeviceRenderState(D3DRS_ALPHABLENDENABLE));
        EXPECT_EQ(1u, DeviceRenderState(D3DRS_CLIPPLANEENABLE));
    }
    cache->SetRenderState(D3DRS_CLIPPLANEENABLE, 0);
    EXPECT_EQ("", NewLog());
}
} // namespace
