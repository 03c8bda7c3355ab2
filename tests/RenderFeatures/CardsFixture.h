// What the impostor and halo tests build on: the shipped card effects (or a test's own) in a
// scratch directory in front of the main storage, a scene of box objects on the test device, a
// camera the cards face with the view and projection in the state cache, a texture of one
// colour, the halos' texture, and the centre pixels of a drawn frame.
#pragma once

#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/ShippedEffectFile.h"
#include "Scene/Camera.h"
#include "Scene/GeomObjectFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace CardsFixture
{
using namespace GeomObjectFixture;

class CardsTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        effects = std::make_unique<MaterialEffectFiles>();
        for (const char* file : {"CG.InstImpostor.XML", "CG.InstHalos.XML"})
            effects->Write(file, ReadShippedEffect(file));
        EffectManager::Instance()->SetMaterialSetName("CG");
        camera = std::make_unique<Camera>("Eye");
    }
    void TearDown() override
    {
        GeomObjectTest::TearDown();
        for (IDirect3DTexture9* texture : textures)
            texture->Release();
        effects.reset();
    }

    // The eye at from, looking at the origin with z up; 90 degrees across a square target.
    void LookFrom(const D3DXVECTOR3& from)
    {
        camera->world = Translation(from.x, from.y, from.z);
        D3DXMATRIX view, projection;
        const D3DXVECTOR3 at(0, 0, 0), up(0, 0, 1);
        D3DXMatrixLookAtLH(&view, &from, &at, &up);
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 0.5f, 500.0f);
        cache->SetTransform(D3DTS_VIEW, view);
        cache->SetTransform(D3DTS_PROJECTION, projection);
    }

    IDirect3DTexture9* SolidTexture(D3DCOLOR colour)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr));
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        for (int i = 0; i < 16; ++i)
            static_cast<D3DCOLOR*>(locked.pBits)[(i / 4) * locked.Pitch / 4 + i % 4] = colour;
        texture->UnlockRect(0);
        textures.push_back(texture);
        return texture;
    }

    // A white halo texture in the storage, as the renderer's resources hold one.
    void WriteHaloTexture()
    {
        ID3DXBuffer* png = nullptr;
        ASSERT_EQ(D3D_OK, D3DXSaveTextureToFileInMemory(&png, D3DXIFF_PNG, SolidTexture(0xFFFFFFFF),
                                                        nullptr));
        effects->Write(
            "Light_halo01.png",
            std::string(static_cast<const char*>(png->GetBufferPointer()), png->GetBufferSize()));
        png->Release();
    }

    // Clears to the colour, draws and reads the target back.
    SurfacePixels DrawFrame(const std::function<void()>& draw, D3DCOLOR clear = 0xFF000000)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, clear, 1.0f, 0);
        device->BeginScene();
        draw();
        device->EndScene();
        SurfacePixels pixels;
        EXPECT_EQ(D3D_OK, TestDevice::ReadRenderTarget(device, pixels));
        return pixels;
    }

    static D3DCOLOR Centre(const SurfacePixels& pixels)
    {
        return pixels.RgbAt(pixels.width / 2, pixels.height / 2);
    }

    std::unique_ptr<MaterialEffectFiles> effects;
    std::unique_ptr<Camera> camera;
    std::vector<IDirect3DTexture9*> textures;
};
} // namespace CardsFixture
