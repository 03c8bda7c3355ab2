// The cars' shipped effects drawn through the scene, set up the way the city sets up a car's
// clone: a body with "CarBody" and an environment cube reflects the cube's face that lies along
// its reflected view (by the reflection strength its tuning gives), and a blob shadow with
// "BlobShadow", flat on the road and drawn after it with the object's depth bias, darkens the
// road under it. Pictures are compared by regions, not by exact pixels.
#include "Graphics/EffectManager.h"
#include "Graphics/GraphicsTest.h"
#include "Graphics/Map.h"
#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Support/ShippedEffects.h"
#include "Support/TestDevice.h"
#include "Utils/Storage.h"
#include "Utils/TuningControl.h"

#include <algorithm>
#include <memory>
#include <string>

namespace
{
const char kPack[] = "CarEffectsScene.SSS";

// Cube faces as the effects look them up: world +y (away from the camera) is face +Z, world -y
// (behind the camera) face -Z. The body's front looks back along -y, its top forward along +y.
constexpr D3DCOLOR kAhead = 0xFF0000FF;  // blue
constexpr D3DCOLOR kBehind = 0xFF00FF00; // green

class CarEffectsPictureTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        // The build writes the pack into the test's working directory; the effects are read from
        // the source tree through Wine's Z: drive by a fresh manager that lists them.
        m_Disk.SetRootDirectory(".");
        Storage::CMainStorage::GetInstance().AddStorage(&m_Disk, true);
        UseShippedEffects(m_Effects);

        scene = std::make_unique<Scene>(device);
        ASSERT_TRUE(scene->Load(kPack, nullptr));
        body = scene->GetGeomObject("Body_CarClone_01");
        shadow = scene->GetGeomObject("Shadow_CarClone_01");
        ASSERT_TRUE(body && shadow) << kPack << " did not load:\n" << NewLog();
        MakeEnvironmentCube();
        SetUpBody();
        SetUpShadow();
    }

    void TearDown() override
    {
        scene.reset();
        if (cube)
            cube->Release();
        // The manager closes its files through the storage, so it goes first.
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Effects);
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Disk);
    }

    void MakeEnvironmentCube()
    {
        ASSERT_EQ(S_OK, device->CreateCubeTexture(4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube,
                                                  nullptr));
        for (int face = 0; face < 6; ++face)
        {
            const D3DCOLOR colour = face == D3DCUBEMAP_FACE_POSITIVE_Z   ? kAhead
                                    : face == D3DCUBEMAP_FACE_NEGATIVE_Z ? kBehind
                                                                         : 0xFF000000;
            D3DLOCKED_RECT locked;
            const auto id = static_cast<D3DCUBEMAP_FACES>(face);
            ASSERT_EQ(S_OK, cube->LockRect(id, 0, &locked, nullptr, 0));
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x)
                    static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = colour;
            cube->UnlockRect(id, 0);
        }
    }

    // As the city does for a body: the environment cube as its Environment map, the effect
    // "CarBody", the technique's values bound to "Car.Body.".
    void SetUpBody()
    {
        Material* paint = body->GetMesh(0)->GetMaterial();
        ASSERT_NE(nullptr, paint);
        paint->technique.GetMaps().SetPresent(kMapEnvironment, true);
        static_cast<EnvironmentMap*>(paint->GetMap(kMapEnvironment))->SetCubeTexture(cube);
        paint->SetEffectNameTemplate("CarBody");
        paint->dirty = true;
        Technique* technique = paint->GetTechnique();
        ASSERT_NE(nullptr, technique) << NewLog();
        EXPECT_EQ("CG.CarBody", technique->GetEffectName());
        tuning.GetValueRef("Car.Body.ReflectionStrength") = 1;
        tuning.GetValueRef("Car.Body.FresnelBias") = 0.5f;
        technique->BindTuningVariables(tuning, "Car.Body.");
    }

    // As the city does for a blob: "BlobShadow" bound to "Car.Shadows.", the shipped depth bias
    // as the object's, and drawn after the road rather than in the scene's queue.
    void SetUpShadow()
    {
        Material* blob = shadow->GetMesh(0)->GetMaterial();
        ASSERT_NE(nullptr, blob);
        blob->SetEffectNameTemplate("BlobShadow");
        blob->dirty = true;
        Technique* technique = blob->GetTechnique();
        ASSERT_NE(nullptr, technique) << NewLog();
        EXPECT_EQ("CG.BlobShadow", technique->GetEffectName());
        tuning.GetValueRef("Car.Shadows.Opacity") = 1;
        technique->BindTuningVariables(tuning, "Car.Shadows.");
        shadow->renderStateOverrides.depthBias = FloatBits(-0.0008f);
        shadow->renderStateOverrides.depthBiasSet = true;
        RemoveFromRenderQueue(scene->GetRenderQueue(), *shadow);
    }

    SurfacePixels Draw()
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        scene->Update();
        for (uint32_t i = 0; i < static_cast<uint32_t>(shadow->GetPartCount()); ++i)
        {
            shadow->GetPart(i)->Prepare();
            shadow->GetPart(i)->Draw();
        }
        device->EndScene();
        SurfacePixels frame;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, frame));
        return frame;
    }

    // The mean colour of the 7 x 7 pixels round where a world point lands, with the transforms
    // the last draw set.
    struct Colour
    {
        float r = 0, g = 0, b = 0;
        float Brightness() const { return (r + g + b) / 3; }
    };
    Colour At(const SurfacePixels& frame, const D3DXVECTOR3& point) const
    {
        D3DVIEWPORT9 viewport;
        D3DXMATRIX view, projection, world;
        D3DXMatrixIdentity(&world);
        device->GetViewport(&viewport);
        device->GetTransform(D3DTS_VIEW, &view);
        device->GetTransform(D3DTS_PROJECTION, &projection);
        D3DXVECTOR3 screen;
        D3DXVec3Project(&screen, &point, &viewport, &projection, &view, &world);
        Colour mean;
        int count = 0;
        for (int y = int(screen.y) - 3; y <= int(screen.y) + 3; ++y)
            for (int x = int(screen.x) - 3; x <= int(screen.x) + 3; ++x)
            {
                if (x < 0 || y < 0 || x >= int(frame.width) || y >= int(frame.height))
                    continue;
                const D3DCOLOR c = frame.RgbAt(UINT(x), UINT(y));
                mean.r += (c >> 16) & 0xFF;
                mean.g += (c >> 8) & 0xFF;
                mean.b += c & 0xFF;
                ++count;
            }
        EXPECT_EQ(49, count) << "off the picture: " << screen.x << ", " << screen.y;
        if (count)
            mean = {mean.r / count, mean.g / count, mean.b / count};
        return mean;
    }

    std::unique_ptr<Scene> scene;
    GeomObject* body = nullptr;
    GeomObject* shadow = nullptr;
    IDirect3DCubeTexture9* cube = nullptr;
    TuningControl tuning;

    // On the body (a 3 x 2 x 2 box at (-3, 0, 1)) and on the road.
    const D3DXVECTOR3 kBodyFront = D3DXVECTOR3(-3, -1, 1);
    const D3DXVECTOR3 kBodyTop = D3DXVECTOR3(-3, 0, 2);
    const D3DXVECTOR3 kBlobCentre = D3DXVECTOR3(4, 0, 0);
    const D3DXVECTOR3 kOpenRoad = D3DXVECTOR3(0.5f, -1, 0);

private:
    Storage::CDiskStorage m_Disk;
    Storage::CDiskStorage m_Effects;
};

TEST_F(CarEffectsPictureTest, TheBodyReflectsTheCubeFaceItsSurfaceFacesByTheTunedStrength)
{
    const SurfacePixels reflecting = Draw();
    const Colour front = At(reflecting, kBodyFront), top = At(reflecting, kBodyTop);
    // The red paint shows through on both; the front mirrors what lies behind the camera, the
    // top (seen nearer grazing, so more strongly) what lies ahead.
    EXPECT_GT(front.r, 100);
    EXPECT_GT(front.g, 100);
    EXPECT_LT(front.b, 40);
    EXPECT_GT(top.r, 100);
    EXPECT_GT(top.b, 100);
    EXPECT_LT(top.g, 60);

    tuning.GetValueRef("Car.Body.ReflectionStrength") = 0;
    tuning.CallLinks("Car.Body.ReflectionStrength");
    const SurfacePixels plain = Draw();
    const Colour plainFront = At(plain, kBodyFront), plainTop = At(plain, kBodyTop);
    EXPECT_GT(plainFront.r, 100);
    EXPECT_LT(plainFront.g, 50);
    EXPECT_LT(plainTop.b, 50);
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED")) << NewLog();
    EXPECT_EQ(std::string::npos, NewLog().find("Can't find variable")) << NewLog();
}

TEST_F(CarEffectsPictureTest, TheBlobShadowDarkensTheRoadItLiesOn)
{
    const SurfacePixels shaded = Draw();
    const float road = At(shaded, kOpenRoad).Brightness();
    EXPECT_GT(road, 120);
    EXPECT_LT(At(shaded, kBlobCentre).Brightness(), 0.3f * road);

    // At opacity 0 the road under the blob is as bright as the open road.
    tuning.GetValueRef("Car.Shadows.Opacity") = 0;
    tuning.CallLinks("Car.Shadows.Opacity");
    const SurfacePixels clear = Draw();
    EXPECT_NEAR(At(clear, kOpenRoad).Brightness(), At(clear, kBlobCentre).Brightness(), 12);
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED")) << NewLog();
}
} // namespace
