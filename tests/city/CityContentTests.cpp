// The city's packs and files as the renderer carries them: every name the city opens is in the
// program's resources, the packs load into a scene, the car models stand as the traffic clones
// them, the textures load as textures of their kind, and a file of the same name in a disk
// storage in front of them takes their place.
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Object.h"
#include "Scene/Scene.h"
#include "Support/TempDirectory.h"
#include "Support/TestDevice.h"
#include "Utils/Storage.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <d3dx9.h>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

namespace
{
// The bytes of a file of the main storage, empty when it is missing.
std::string ReadStored(const char* name, bool* found)
{
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(name);
    *found = file != nullptr;
    if (!file)
        return std::string();
    std::string bytes(file->GetSize(), '\0');
    file->Read(&bytes[0], static_cast<int32_t>(bytes.size()));
    storage.Close(file);
    return bytes;
}
} // namespace

TEST(CityContent, EveryNameTheCityOpensIsAResourceOfTheProgram)
{
    Storage::CResourceStorage resources;
    for (const char* name :
         {"Cameras.SSS", "Vehicles.SSS", "Imposters.SSS", "ReflectionObjects.SSS", "Skybox.sss",
          "Bump.dds", "EnvironmentWater.dds", "EnvironmentWaterfal.dds", "EnvironmentGlass.dds",
          "Specular.dds", "CameraGroups.txt", "3DSoundCameras.txt", "ColorRamp.txt",
          "alphablend_enable.txt", "blendadd_enable.txt", "custom_fog.txt", "fog_disable.txt",
          "WaterParticle.tga"})
    {
        SCOPED_TRACE(name);
        Storage::IStorageFile* file = resources.Open(name);
        ASSERT_NE(nullptr, file);
        EXPECT_GT(file->GetSize(), 0u);
        resources.Close(file);
    }
    // The main pack lies beside the program instead.
    EXPECT_EQ(nullptr, resources.Open("CopperGlen.SSS"));
}

TEST(CityContent, TheTextFilesReadAsLinesFromTheResources)
{
    std::vector<std::string> groups, glow, sounds;
    LoadStringsFile("CameraGroups.txt", groups);
    LoadStringsFile("blendadd_enable.txt", glow);
    LoadStringsFile("3DSoundCameras.txt", sounds);
    EXPECT_NE(groups.end(), std::find(groups.begin(), groups.end(), "Start groups: 1, 2"));
    EXPECT_EQ((std::vector<std::string>{"Window_glow_.*", "Abovewater_Window_glow_.*"}), glow);
    for (const std::string& line : sounds)
        EXPECT_EQ("", line);
}

TEST(CityContent, TheCameraPackLoadsEveryGroupsCamerasWithTheirPaths)
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
    Scene scene(device);
    ASSERT_TRUE(scene.Load("Cameras.SSS", nullptr));
    const std::regex pattern("Camera_(\\d+)_(\\d+)");
    // Groups 1 to 16 fly through the town; each of the seventeen after them holds the one camera
    // that drifts past a feature of the night or of the living city.
    const int flyingGroups = 16, groups = 33;
    std::vector<int> perGroup(groups + 1, 0);
    for (const auto& entry : scene.GetObjects())
    {
        if (entry.second->GetType() != ObjectType::Camera)
            continue;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(entry.first, match, pattern)) << entry.first;
        const int group = std::stoi(match[1]);
        ASSERT_TRUE(group >= 1 && group <= groups) << entry.first;
        ++perGroup[group];
        // Ten seconds and more at thirty keys a second.
        EXPECT_GT(entry.second->GetKeyCount(), 300u) << entry.first;
    }
    for (int group = 1; group <= flyingGroups; ++group)
    {
        EXPECT_GE(perGroup[group], 2) << group;
        EXPECT_LE(perGroup[group], 4) << group;
    }
    for (int group = flyingGroups + 1; group <= groups; ++group)
        EXPECT_EQ(1, perGroup[group]) << group;
    EXPECT_NE(nullptr, scene.GetCurrentCamera());
}

TEST(CityContent, TheSkyAndReflectionPacksHoldTheirObjects)
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
    Scene sky(device), reflection(device);
    ASSERT_TRUE(sky.Load("Skybox.sss", nullptr));
    ASSERT_TRUE(reflection.Load("ReflectionObjects.SSS", nullptr));
    EXPECT_NE(nullptr, sky.GetGeomObject("Skybox_01"));
    EXPECT_NE(nullptr, sky.GetGeomObject("Moon_01"));
    // The city finds the sky its water mirrors here when the main scene has none.
    EXPECT_NE(nullptr, sky.GetGeomObject("Reflection_Skybox01"));
    EXPECT_NE(nullptr, reflection.GetGeomObject("Water_01"));
}

// The models the city's search finds, each under its front axle with the rear axle one
// wheelbase behind; the wheels stand up (their y axis the world's z) on the road under the
// axle, their mesh as wide in x as the wheel is tall; the lamps and the shadow ride on the body.
TEST(CityContent, TheVehiclePackHoldsEachCarModelUnderItsFrontAxle)
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
    Scene vehicles(device);
    ASSERT_TRUE(vehicles.Load("Vehicles.SSS", nullptr));
    vehicles.GetRoot()->UpdateTree();
    std::vector<std::string> models;
    for (GeomObject* model :
         vehicles.FindGeomObjects("(Pickup|Sedan|Police|Bus)_[0-9]+(_[0-9]+)?(_static)?"))
        models.push_back(model->name);
    EXPECT_EQ((std::vector<std::string>{"Bus_01_static", "Pickup_01", "Pickup_02", "Pickup_03_02",
                                        "Police_01", "Sedan_01", "Sedan_02", "Sedan_03"}),
              models);
    for (const std::string& model : models)
    {
        SCOPED_TRACE(model);
        GeomObject* axle = vehicles.GetGeomObject(model + "_FA");
        GeomObject* rear = vehicles.GetGeomObject(model + "_RA");
        GeomObject* body = vehicles.GetGeomObject(model);
        ASSERT_TRUE(axle && rear);
        EXPECT_EQ(axle, body->parent);
        EXPECT_EQ(axle, rear->parent);
        const D3DXVECTOR3 wheelbase =
            D3DXVECTOR3(axle->GetWorldPosition()) - D3DXVECTOR3(rear->GetWorldPosition());
        EXPECT_GT(D3DXVec3Length(&wheelbase), 2.0f);
        for (const char* name : {"_wheel_FL", "_wheel_FR", "_wheel_RL", "_wheel_RR"})
        {
            SCOPED_TRACE(name);
            GeomObject* wheel = vehicles.GetGeomObject(model + name);
            ASSERT_NE(nullptr, wheel);
            EXPECT_EQ(axle, wheel->parent);
            ASSERT_GT(wheel->GetNumMeshes(), 0u);
            EXPECT_NEAR(1.0f, wheel->world._23, 1e-5f);
            const Mesh* mesh = wheel->GetMesh(0);
            const float diameter = mesh->GetBoundsMax().x - mesh->GetBoundsMin().x;
            EXPECT_NEAR(diameter / 2, wheel->world._43 - axle->world._43, 1e-3f);
        }
        for (const std::string& part :
             {model + "_glass", model + "_lights", model + "_shadow", model + "_beam_front",
              "bb2_" + model + "_Halo_front_L", "bb2_" + model + "_Halo_front_R",
              "bb2_" + model + "_Halo_back_L", "bb2_" + model + "_Halo_back_R"})
        {
            GeomObject* object = vehicles.GetGeomObject(part);
            ASSERT_NE(nullptr, object) << part;
            EXPECT_EQ(body, object->parent) << part;
        }
    }
}

TEST(CityContent, TheBumpMapIsATextureAndTheEnvironmentsAreCubes)
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
    bool found = false;
    const std::string bump = ReadStored("Bump.dds", &found);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, D3DXCreateTextureFromFileInMemory(device, bump.data(),
                                                        static_cast<UINT>(bump.size()), &texture));
    EXPECT_GT(texture->GetLevelCount(), 1u);
    texture->Release();
    for (const char* name : {"EnvironmentWater.dds", "EnvironmentWaterfal.dds",
                             "EnvironmentGlass.dds", "Specular.dds"})
    {
        SCOPED_TRACE(name);
        const std::string bytes = ReadStored(name, &found);
        IDirect3DCubeTexture9* cube = nullptr;
        ASSERT_EQ(D3D_OK, D3DXCreateCubeTextureFromFileInMemory(
                              device, bytes.data(), static_cast<UINT>(bytes.size()), &cube));
        cube->Release();
    }
}

// The spray's atlas is a TGA, which the platform's notes do not cover: it loads as a texture
// that keeps its alpha, clear at the cells' corners and solid in their middles.
TEST(CityContent, TheSprayAtlasLoadsWithItsAlpha)
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
    bool found = false;
    const std::string bytes = ReadStored("WaterParticle.tga", &found);
    ASSERT_TRUE(found);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, D3DXCreateTextureFromFileInMemoryEx(
                          device, bytes.data(), static_cast<UINT>(bytes.size()), D3DX_DEFAULT,
                          D3DX_DEFAULT, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, D3DX_FILTER_NONE,
                          D3DX_DEFAULT, 0, nullptr, nullptr, &texture));
    D3DSURFACE_DESC desc;
    texture->GetLevelDesc(0, &desc);
    EXPECT_EQ(128u, desc.Width);
    EXPECT_EQ(128u, desc.Height);
    D3DLOCKED_RECT rect;
    ASSERT_EQ(D3D_OK, texture->LockRect(0, &rect, nullptr, D3DLOCK_READONLY));
    auto alpha = [&rect](int x, int y)
    { return static_cast<const DWORD*>(rect.pBits)[y * rect.Pitch / 4 + x] >> 24; };
    for (int cell = 0; cell < 4; ++cell)
    {
        SCOPED_TRACE(cell);
        const int x0 = (cell % 2) * 64, y0 = (cell / 2) * 64;
        EXPECT_EQ(0u, alpha(x0, y0));
        EXPECT_GT(alpha(x0 + 32, y0 + 32), 200u);
    }
    texture->UnlockRect(0);
    texture->Release();
}

// What the renderer's tests rely on: an empty pack beside a fixture hides the embedded one.
TEST(CityContent, AFileOfADiskStorageInFrontTakesThePlaceOfTheEmbeddedOne)
{
    TempDirectory directory;
    directory.Write("Cameras.SSS", "");
    Storage::CDiskStorage disk;
    disk.SetRootDirectory(directory.Path());
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    bool found = false;
    EXPECT_FALSE(ReadStored("Cameras.SSS", &found).empty());
    storage.AddStorage(&disk, true);
    const std::string hidden = ReadStored("Cameras.SSS", &found);
    storage.RemoveStorage(&disk);
    EXPECT_TRUE(found);
    EXPECT_TRUE(hidden.empty());
}
