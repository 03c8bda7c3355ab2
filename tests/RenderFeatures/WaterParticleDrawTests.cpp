// The shipped "WaterParticle" effect on the test device: drops resting on a lip in front of the
// camera show in their colour keys' colour where they are and nowhere else, and the dead ones
// cover nothing.
#include "RenderFeatures/WaterParticleSystem.h"

#include "Graphics/GraphicsTest.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/ShippedEffectFile.h"
#include "RenderFeatures/WaterParticleFixture.h"

#include <gtest/gtest.h>

#include <memory>

using namespace WaterParticleFixture;

namespace
{
// Puts the shipped effect and a real renderer through one frame and judges it by reading pixels
// back. SetUp writes the effect file, then makes the system, whose drops rest on a lip at z = 6,
// and gives the cache a camera; each test advances the drops, calls Draw and looks up pixels
// through Screen. The view and projection in the cache and the viewProjection kept here must stay
// the same pair, or Screen points at the wrong pixels.
class WaterParticleDrawTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        files = std::make_unique<MaterialEffectFiles>();
        const std::string effect = ReadShippedEffect("CG.WaterParticle.XML");
        ASSERT_FALSE(effect.empty());
        files->Write("CG.WaterParticle.XML", effect);
        // The city's set, whose prefix the effect's name carries.
        EffectManager::Instance()->SetMaterialSetName("CG");
        ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr));
        // A plain white texture leaves the drops' own colours unchanged, so the tests can compare
        // them with the colour keys. Pitch counts bytes, hence the division by 4 to step in
        // DWORDs.
        D3DLOCKED_RECT rect;
        ASSERT_EQ(D3D_OK, texture->LockRect(0, &rect, nullptr, 0));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<DWORD*>(rect.pBits)[y * rect.Pitch / 4 + x] = 0xFFFFFFFF;
        texture->UnlockRect(0);

        system = std::make_unique<CWaterParticleSystem>("S");
        SetRestingDrops(*system, tuning, "S");
        system->GetRenderer().diffuseTexture = texture;

        // The eye stands 20 units in front of the lip, so with 60 degrees of view about 11.5 units
        // show to each side of (0, 0, 5), which holds every point the tests look up. With z up and
        // the view along +y, world +x runs to the left of the screen.
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 eye(0, -20, 5), at(0, 0, 5), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 1, 1, 100);
        cache->SetTransform(D3DTS_VIEW, view);
        cache->SetTransform(D3DTS_PROJECTION, projection);
        viewProjection = view * projection;
    }
    void TearDown() override
    {
        // The system goes first, while its effect files and texture still exist. The stages are
        // emptied before the texture is released, and the texture is null if SetUp stopped early.
        system.reset();
        files.reset();
        for (int stage = 0; stage < 8; ++stage)
            device->SetTexture(stage, nullptr);
        if (texture)
            texture->Release();
    }

    SurfacePixels Draw()
    {
        // The background is opaque black, so a pixel whose RgbAt is 0 was not coloured by a drop.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        system->GetRenderer().Render();
        device->EndScene();
        SurfacePixels frame;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, frame));
        return frame;
    }

    // Where a world point lands on the target.
    POINT Screen(const D3DXVECTOR3& world) const
    {
        // TransformCoord divides by w, giving -1 to 1 on both axes; y is flipped because rows
        // count downwards. For (0, 0, 6), y is about 0.087, which lands at 0.457 of the height.
        D3DXVECTOR3 clip;
        D3DXVec3TransformCoord(&clip, &world, &viewProjection);
        return {static_cast<LONG>((clip.x + 1) * 0.5f * TestDevice::kWidth),
                static_cast<LONG>((1 - clip.y) * 0.5f * TestDevice::kHeight)};
    }

    std::unique_ptr<MaterialEffectFiles> files;
    IDirect3DTexture9* texture = nullptr;
    TuningControl tuning;
    std::unique_ptr<CWaterParticleSystem> system;
    D3DXMATRIX viewProjection;
};

TEST_F(WaterParticleDrawTest, DropsShowOnTheLipInTheirHeightsColourAndNowhereElse)
{
    system->UpdateFixedStep(1);
    const SurfacePixels frame = Draw();
    ASSERT_FALSE(frame.pixels.empty());
    EXPECT_EQ(std::string::npos, NewLog().find("Error")) << NewLog();
    // The drops are born at random places along the lip, so a gap may fall on a sample; three lit
    // points of five are enough.
    size_t lit = 0;
    for (float x : {-2.0f, -1.0f, 0.0f, 1.0f, 2.0f})
    {
        const POINT p = Screen({x, 0, 6});
        lit += frame.RgbAt(p.x, p.y) != 0;
    }
    EXPECT_GE(lit, 3u) << "a hundred drops over six units of lip cover most of it";
    // Red: above Height1 the first key's colour alone.
    D3DCOLOR brightest = 0;
    for (UINT y = 0; y < TestDevice::kHeight; ++y)
        for (UINT x = 0; x < TestDevice::kWidth; ++x)
            brightest = std::max(brightest, frame.RgbAt(x, y));
    EXPECT_GT(brightest >> 16 & 0xFF, 0xC0u);
    EXPECT_LT(brightest >> 8 & 0xFF, 0x20u);
    // Below, above and beyond both ends of the lip. The drops neither move nor fall and are 0.6 in
    // size, so none reaches these points from x -3 to 3 at z 6.
    for (const D3DXVECTOR3& away :
         {D3DXVECTOR3(0, 0, 2), D3DXVECTOR3(0, 0, 9), D3DXVECTOR3(-6, 0, 6), D3DXVECTOR3(6, 0, 6)})
    {
        const POINT p = Screen(away);
        EXPECT_EQ(0u, frame.RgbAt(p.x, p.y)) << away.x << " " << away.z;
    }
}

TEST_F(WaterParticleDrawTest, DeadDropsCoverNothing)
{
    // Births 1000 seconds apart leave just the drops of the first step, and these pass their 0.1
    // seconds well within the update.
    SetLivesAndBirths(tuning, "S", 0.1f, 1000);
    system->UpdateFixedStep(1);
    // Dead drops stay in the list; an empty list would give a black frame too and prove nothing.
    ASSERT_GT(system->GetParticles().GetNumParticles(), 0u);
    const SurfacePixels frame = Draw();
    ASSERT_FALSE(frame.pixels.empty());
    for (UINT y = 0; y < TestDevice::kHeight; y += 2)
        for (UINT x = 0; x < TestDevice::kWidth; x += 2)
            ASSERT_EQ(0u, frame.RgbAt(x, y)) << x << ", " << y;
}
} // namespace
