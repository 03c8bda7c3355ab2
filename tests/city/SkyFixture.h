// The packs of the sky tests: a sky box of one colour far beyond the camera's far plane with the
// moon in it, the reflection scene's sky box, and a main pack with the moon's glow under a dummy
// and an object whose name looks like the sky's; the shipped effects draw them.
#pragma once

#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/MaterialImages.h"
#include "Graphics/RenderToTexture.h"
#include "Support/ShippedEffects.h"

#include <string>

class SkyApp : public CityTestApp
{
public:
    // The planes the shipped tuning gives every camera.
    SkyApp()
    {
        GetTuningControl().GetValueRef("ControlledCamera.NearPlane") = 1;
        GetTuningControl().GetValueRef("ControlledCamera.FarPlane") = 1000;
    }

    using CopperGlen::m_bWaterfallLinksPending;
    using CopperGlen::m_GroundObjects;
    using CopperGlen::m_MaterialGroups;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pReflectionScene;
    using CopperGlen::m_pSkyboxScene;
    using CopperGlen::m_ReflectionSkyList;
    using CopperGlen::m_SkyList;
    using CopperGlen::OnEffectUpdate;
    using CopperGlen::RenderDynamicEnvironment;
    using CopperGlen::RenderMoonGlow;
    using CopperGlen::RenderReflectionSky;
    using CopperGlen::RenderSky;
};

class SkyTest : public CitySceneTest
{
protected:
    // The sky's colour, and the half size of its box, far beyond the cameras' far plane.
    static constexpr uint32_t kSkyRgb = 0x2050C0;
    static constexpr float kSkyHalfSize = 5000;

    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
        UseShippedEffects(m_Effects);
        WriteSkyPack();
        WriteMainPack();
        ScenePack::Scene reflection;
        AddImage(reflection);
        AddSkyMaterial(reflection, "Reflection_sky");
        AddTexturedBox(PackMessages::AddNode(reflection, "Reflection_Skybox_01"), kSkyHalfSize,
                       "Reflection_sky");
        WritePack("ReflectionObjects.SSS", reflection);
        ScenePack::Scene cameras;
        // At the origin, looking along -z.
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        PackMessages::SetMatrix(PackMessages::AddCamera(cameras, "Camera_01_01")->mutable_object(),
                                identity);
        WritePack("Cameras.SSS", cameras);
        WritePack("Vehicles.SSS", ScenePack::Scene());
        WritePack("Imposters.SSS", ScenePack::Scene());
    }
    void TearDown() override
    {
        // The manager closes its files through the storage, so it goes first.
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Effects);
        SceneTest::TearDown();
    }

    static void AddImage(ScenePack::Scene& pack)
    {
        ScenePack::TextureImage* image = pack.add_textureimage();
        image->set_name("sky.bmp");
        image->set_data(MaterialImages::SolidBitmap(kSkyRgb));
    }
    static void AddSkyMaterial(ScenePack::Scene& pack, const std::string& name,
                               const char* map = "Diffuse")
    {
        ScenePack::Material* material = PackMessages::AddMaterial(pack, name);
        material->set_twosided(true);
        MaterialImages::AddMap(*material, map, "sky.bmp");
    }
    // A cube round the origin with normals and texture coordinates, as the effects read them.
    static void AddTexturedBox(ScenePack::GeomObject* object, float half,
                               const std::string& material)
    {
        object->add_meshframe()->set_time(0);
        ScenePack::Mesh* mesh = object->mutable_meshframe(0)->add_mesh();
        mesh->set_materialname(material);
        mesh->set_vertexformat(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
        std::string vertices;
        for (int i = 0; i < 8; ++i)
        {
            const float v[8] = {i & 1 ? half : -half,
                                i & 2 ? half : -half,
                                i & 4 ? half : -half,
                                0,
                                0,
                                1,
                                0.5f,
                                0.5f};
            vertices.append(reinterpret_cast<const char*>(v), sizeof(v));
        }
        mesh->set_numvertices(8);
        mesh->set_vertices(vertices);
        static const uint16_t kIndices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                              2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh->set_numindices(36);
        mesh->set_indices(std::string(reinterpret_cast<const char*>(kIndices), sizeof(kIndices)));
    }

    void WriteSkyPack()
    {
        ScenePack::Scene sky;
        AddImage(sky);
        AddSkyMaterial(sky, "Sky");
        AddSkyMaterial(sky, "Moon");
        AddTexturedBox(PackMessages::AddNode(sky, "Skybox_01"), kSkyHalfSize, "Sky");
        // Behind the camera, which looks along -z.
        ScenePack::GeomObject* moon = PackMessages::AddNode(sky, "Moon_01");
        D3DXMATRIX behind;
        D3DXMatrixTranslation(&behind, 0, 0, 2000);
        PackMessages::SetMatrix(moon->mutable_object(), behind);
        AddTexturedBox(moon, 10, "Moon");
        WritePack("Skybox.sss", sky);
    }

    void WriteMainPack()
    {
        ScenePack::Scene main;
        AddImage(main);
        AddSkyMaterial(main, "Glow", "DiffuseAlpha");
        PackMessages::AddMaterial(main, "Plain");
        // The dummy turns and moves the glow; the glow's own matrix turns and moves it further.
        D3DXMATRIX place, turn;
        D3DXMatrixTranslation(&place, 0, 500, 0);
        PackMessages::SetMatrix(PackMessages::AddNode(main, "Moon_glow_dummy_01")->mutable_object(),
                                place);
        ScenePack::GeomObject* glow =
            PackMessages::AddNode(main, "Moon_glow_01", "Moon_glow_dummy_01");
        D3DXMatrixRotationZ(&turn, 0.5f);
        turn._41 = 7;
        PackMessages::SetMatrix(glow->mutable_object(), turn);
        AddTexturedBox(glow, 20, "Glow");
        AddTexturedBox(PackMessages::AddNode(main, "Moon_glow_spark_01", "Moon_glow_01"), 1,
                       "Glow");
        PackMessages::AddBoxMesh(PackMessages::AddNode(main, "Skybox_main_01"), {0, 0, 0},
                                 {1, 1, 1});
        WritePack("CopperGlen.SSS", main);
    }

    // The target's first level as it was drawn; no pixels when it cannot be read.
    static SurfacePixels ReadTarget(IDirect3DDevice9* device, CRenderToTexture& target)
    {
        SurfacePixels pixels;
        IDirect3DSurface9* level = nullptr;
        if (FAILED(target.GetTexture()->GetSurfaceLevel(0, &level)))
            return pixels;
        if (FAILED(TestDevice::ReadPixels(device, level, pixels)))
            pixels.pixels.clear();
        level->Release();
        return pixels;
    }

    Storage::CDiskStorage m_Effects;
};
