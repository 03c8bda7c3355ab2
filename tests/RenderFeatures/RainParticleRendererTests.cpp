// Tests of the rain's drawing on the device under Wine with the shipped "CG.RainParticle" effect:
// every drop in one indexed draw, bright where the drops project and dark elsewhere; the missing
// effect logged and taken once it appears; a device reset with the rain alive.
#include "RenderFeatures/RainParticleSystem.h"

#include "Graphics/EffectManager.h"
#include "RainFixture.h"
#include "Graphics/GraphicsTest.h"
#include "Graphics/ShippedEffectFile.h"
#include "Scene/Camera.h"
#include "Support/TempDirectory.h"
#include "Utils/Storage.h"
#include "Utils/TuningControl.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class RainRendererTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        EffectManager::DeleteInstance();
        disk.SetRootDirectory(directory.Path());
        Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
        ASSERT_EQ(S_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &white,
                                              nullptr));
        D3DLOCKED_RECT locked;
        ASSERT_EQ(S_OK, white->LockRect(0, &locked, nullptr, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = 0xFFFFFFFF;
        white->UnlockRect(0);

        // Looking straight down on drops that fall through the middle of their levels.
        camera = std::make_unique<Camera>("RainCamera");
        camera->aspect = 1;
        camera->SetPosition(0, 0, 300);
        camera->UpdateView();
        camera->UpdateProjection();
        RainShared::SetCamera(camera.get());
        RainShared::rainAcceleration = D3DXVECTOR3(0, 0, 0);
        SetFallingRainKeys(tuning);
    }

    void TearDown() override
    {
        rain.reset();
        RainShared::rainCamera = nullptr;
        RainShared::rainAcceleration = D3DXVECTOR3(0, 0, -2);
        g_CurrentCamera = nullptr;
        if (white)
            white->Release();
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
    }

    // The shipped effect on the disk and the city's set, whose prefix the effect's name carries.
    void ShipEffect()
    {
        directory.Write("CG.RainParticle.XML", ReadShippedEffect("CG.RainParticle.XML"));
        EffectManager::Instance()->SetMaterialSetName("CG");
    }

    // 20 drops born in the first second and fallen a second from the top, and 20 new ones.
    void MakeRain()
    {
        rain = std::make_unique<CRainParticleSystem>();
        rain->BindTuning("Rain", tuning);
        rain->GetRenderer().diffuseTexture = white;
        rain->GetRenderer().camera = camera.get();
        rain->Advance(1);
        rain->Advance(1);
    }

    SurfacePixels Draw()
    {
        camera->Apply();
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        rain->GetRenderer().Render(rain->MakeLock());
        device->EndScene();
        SurfacePixels pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, pixels));
        return pixels;
    }

    static int Green(D3DCOLOR colour) { return (colour >> 8) & 0xFF; }

    // Each drop at full alpha is bright at its projection; the picture's corners stay dark.
    void ExpectDropsAt(const SurfacePixels& pixels)
    {
        D3DVIEWPORT9 viewport;
        device->GetViewport(&viewport);
        int checked = 0;
        for (const CRainParticle& drop : rain->GetParticles().GetParticles())
        {
            if (drop.dead || drop.alpha < 1)
                continue;
            D3DXVECTOR3 screen;
            D3DXMATRIX world;
            D3DXMatrixIdentity(&world);
            D3DXVec3Project(&screen, &drop.drawPosition, &viewport, &camera->projection,
                            &camera->view, &world);
            const UINT x = static_cast<UINT>(screen.x), y = static_cast<UINT>(screen.y);
            if (x >= pixels.width || y >= pixels.height)
                continue;
            EXPECT_GT(Green(pixels.RgbAt(x, y)), 200) << x << ", " << y;
            ++checked;
        }
        EXPECT_GT(checked, 3);
        EXPECT_EQ(0, Green(pixels.RgbAt(0, 0)));
        EXPECT_EQ(0, Green(pixels.RgbAt(pixels.width - 1, pixels.height - 1)));
    }

    TempDirectory directory;
    Storage::CDiskStorage disk;
    IDirect3DTexture9* white = nullptr;
    std::unique_ptr<Camera> camera;
    TuningControl tuning;
    std::unique_ptr<CRainParticleSystem> rain;
};

TEST_F(RainRendererTest, EveryDropIsDrawnInOneIndexedDrawWithTheShippedEffect)
{
    ShipEffect();
    MakeRain();
    ASSERT_TRUE(rain->GetRenderer().IsEffectAcquired());
    const uint64_t drawsBefore = cache->GetStatistics().drawCalls;
    const SurfacePixels pixels = Draw();
    EXPECT_EQ(drawsBefore + 1, cache->GetStatistics().drawCalls);
    // The second second's 20 new drops are drawn too, still clear.
    EXPECT_EQ(40, rain->GetRenderer().GetNumDrawn());
    ExpectDropsAt(pixels);
    EXPECT_EQ(std::string::npos, NewLog().find("Can't find variable")) << NewLog();
}

TEST_F(RainRendererTest, AMissingEffectIsLoggedAndTakenWhenItIsReloaded)
{
    MakeRain();
    EXPECT_FALSE(rain->GetRenderer().IsEffectAcquired());
    Draw();
    EXPECT_NE(std::string::npos,
              NewLog().find("Can't find variable \"Diffuse\" in effect \"RainParticle\""))
        << NewLog();

    EffectManager::DeleteInstance();
    ShipEffect();
    for (const char* name : {"RainParticleOld", "CG.WaterParticle", "CG.RainParticleOld"})
    {
        auto other = std::make_shared<Effect>();
        other->SetName(name);
        rain->GetRenderer().OnEffectUpdate(other);
        EXPECT_FALSE(rain->GetRenderer().IsEffectAcquired()) << name;
    }
    // The reload names the effect with its set's prefix, as the manager loaded it.
    auto reloaded = std::make_shared<Effect>();
    reloaded->SetName("CG.RainParticle");
    rain->GetRenderer().OnEffectUpdate(reloaded);
    EXPECT_TRUE(rain->GetRenderer().IsEffectAcquired());
    EXPECT_EQ("CG.RainParticle", rain->GetRenderer().GetEffect().GetName());
}

TEST_F(RainRendererTest, ADeviceResetWithTheRainAliveSucceedsAndTheDrawingResumes)
{
    ShipEffect();
    MakeRain();
    Draw();
    ASSERT_NE(nullptr, rain->GetRenderer().GetVertexBuffer());
    ASSERT_EQ(D3D_OK, ResetDevice()) << NewLog();
    EXPECT_EQ(nullptr, rain->GetRenderer().GetVertexBuffer());
    const SurfacePixels pixels = Draw();
    EXPECT_NE(nullptr, rain->GetRenderer().GetVertexBuffer());
    EXPECT_FALSE(rain->GetRenderer().IsFailed());
    ExpectDropsAt(pixels);
}
} // namespace
