// Tests of the shadow volumes: the set-up from the scene's markers and clones with the tuning
// keys, and the darkening of the clones' colours by the volumes round them.
#include "RenderFeatures/ShadowVolumeController.h"

#include "Graphics/Material.h"
#include "Scene/GeomObjectFixture.h"
#include "Scene/Mesh.h"
#include "Utils/TuningTree.h"

#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace GeomObjectFixture;

// The tests build their tuning keys from this prefix and pass the same string to BindTuning, so
// the loaded text and the bound keys meet at the same leaves.
const std::string kPrefix = "ShadowVolumes.Cars";

// The four alphas differ from each other, and red, green and blue differ in three of the four
// colours, so a swapped colour or a scaled alpha shows up in the comparisons.
D3DMATERIAL9 PaintColours()
{
    D3DMATERIAL9 colours;
    colours.Diffuse = {0.8f, 0.6f, 0.4f, 1.0f};
    colours.Ambient = {0.4f, 0.2f, 0.1f, 0.5f};
    colours.Specular = {1.0f, 1.0f, 1.0f, 0.25f};
    colours.Emissive = {0.2f, 0.3f, 0.6f, 0.75f};
    colours.Power = 12.0f;
    return colours;
}

// Red, green and blue are compared with a tolerance because they went through a multiplication.
// Alpha is compared exactly, because darkening must leave it untouched.
void ExpectScaled(const D3DCOLORVALUE& base, float factor, const D3DCOLORVALUE& actual,
                  const std::string& what)
{
    EXPECT_NEAR(base.r * factor, actual.r, 1e-5f) << what;
    EXPECT_NEAR(base.g * factor, actual.g, 1e-5f) << what;
    EXPECT_NEAR(base.b * factor, actual.b, 1e-5f) << what;
    EXPECT_EQ(base.a, actual.a) << what;
}

// A factor of 1 turns this into a check that the material is unchanged. Power is no colour, so it
// has to come through unscaled.
void ExpectDarkened(const D3DMATERIAL9& base, float factor, const D3DMATERIAL9& actual,
                    const std::string& what)
{
    ExpectScaled(base.Diffuse, factor, actual.Diffuse, what + " diffuse");
    ExpectScaled(base.Ambient, factor, actual.Ambient, what + " ambient");
    ExpectScaled(base.Specular, factor, actual.Specular, what + " specular");
    ExpectScaled(base.Emissive, factor, actual.Emissive, what + " emissive");
    EXPECT_EQ(base.Power, actual.Power) << what;
}

// A scene of markers and car clones painted with "Paint" (a second mesh of each clone in
// "Trim"), and the tuning tree the controller binds to.
class ShadowVolumeTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        AddPaints();
    }

    // Kept apart from SetUp because the table test replaces the scene for each case and has to
    // fill it with the paints again.
    void AddPaints()
    {
        AddMaterial("Paint", PaintColours());
        // Zero apart from the diffuse colour, which is far from Paint's, so a mesh that kept its
        // Trim colours fails a comparison with PaintColours.
        D3DMATERIAL9 trim = {};
        trim.Diffuse = {0.1f, 0.9f, 0.1f, 1.0f};
        AddMaterial("Trim", trim);
    }

    // The raw pointer is handed to the scene and not deleted here. Tests that replace the scene
    // look the material up again by name.
    Material* AddMaterial(const std::string& name, const D3DMATERIAL9& colours)
    {
        Material* material = new Material();
        material->name = name;
        material->colours = colours;
        scene->AddMaterial(material);
        return material;
    }

    // The position goes straight into the world matrix, so a test can move an object later by
    // assigning world again, with no tree update.
    GeomObject* Place(const std::string& name, const D3DXVECTOR3& at,
                      const std::vector<ScenePack::Mesh>& meshes)
    {
        GeomObject* object = AddBoxes(name, meshes);
        object->world = Translation(at.x, at.y, at.z);
        return object;
    }
    GeomObject* AddMarker(const std::string& name, const D3DXVECTOR3& at)
    {
        return Place(name, at, {BoxMesh({-1, -1, -1}, {1, 1, 1})});
    }
    // The mesh order matters: the Paint mesh comes first, and its colours become the base for both
    // meshes.
    GeomObject* AddCar(const std::string& name, const D3DXVECTOR3& at)
    {
        return Place(
            name, at,
            {BoxMesh({-1, -1, 0}, {1, 1, 1}, "Paint"), BoxMesh({-1, -1, 1}, {1, 1, 2}, "Trim")});
    }

    // The city's set-up, over the tuning text.
    void SetUpController(const std::string& tuningText)
    {
        // The markers and clones must be in the scene before this helper runs, because the
        // patterns are matched against it here. Binding comes last, when the volumes whose names
        // form part of the keys exist. An empty text skips the load, so the binding meets a tree
        // without keys.
        if (!tuningText.empty())
        {
            ASSERT_TRUE(tuning->LoadControlText(tuningText));
        }
        controller.reset(new CShadowVolumeController());
        controller->AddSphericalShadowVolumes(scene.get(), "Tunnel_shadow_car.*");
        controller->AddShadowedObjects(scene.get(), ".*CarClone.*");
        controller->BindTuning(*tuning, kPrefix);
    }

    // Declared before the controller, so it is destroyed after it: the controller has links into
    // this tree and has to let go of them first.
    std::unique_ptr<TuningControl> tuning = std::make_unique<TuningControl>();
    std::unique_ptr<CShadowVolumeController> controller;
};

struct Volume
{
    D3DXVECTOR3 marker;
    D3DXVECTOR3 displacement;
    // At the start distance the light is full and at the end distance the light factor applies
    // whole, with a linear ramp between. The start may be the smaller of the two, which turns the
    // ramp round.
    float start, end;
};

// One row of the table: lightFactor goes into the tuning text, and factor is what the clone's
// colours should be multiplied by as a result.
struct DarkeningCase
{
    const char* what;
    std::vector<Volume> volumes;
    float lightFactor;
    D3DXVECTOR3 car;
    float factor;
};

// Writes the keys for markers named by position in the list, so volumes[0] belongs to
// Tunnel_shadow_car_01. The test must name its markers by the same rule, and the fixed "0" before
// the number suits up to nine volumes.
std::string VolumeTuning(const std::vector<Volume>& volumes, float lightFactor)
{
    std::string text = kPrefix + ".LightFactor " + std::to_string(lightFactor) + "\n";
    for (size_t i = 0; i < volumes.size(); ++i)
    {
        const std::string base = kPrefix + ".Tunnel_shadow_car_0" + std::to_string(i + 1) + ".";
        const Volume& v = volumes[i];
        text += base + "DarkeningStart " + std::to_string(v.start) + "\n";
        text += base + "DarkeningEnd " + std::to_string(v.end) + "\n";
        text += base + "Displacement.x " + std::to_string(v.displacement.x) + "\n";
        text += base + "Displacement.y " + std::to_string(v.displacement.y) + "\n";
        text += base + "Displacement.z " + std::to_string(v.displacement.z) + "\n";
    }
    return text;
}

// Covers the ramp, its reversed and zero-length forms, and overlapping volumes, with a fresh
// scene, tree and controller for each row.
TEST_F(ShadowVolumeTest, ClonesTakeTheSmallestLightFactorOfTheVolumesRoundThem)
{
    const D3DXVECTOR3 o(0, 0, 0), none(0, 0, 0);
    // Midway: at distance 15 between 20 and 10 the ramp is half done, so the factor is 1 - 0.95 *
    // 0.5 = 0.525. The displaced marker gives the same, as 100 - 85 puts the centre 15 away. With
    // two volumes the distances are 15 and 12; the second gives 1 - 0.95 * 0.8 = 0.24, and the
    // smaller factor wins rather than the product. Equal distances leave no ramp to divide by: up
    // to and including the distance is dark, beyond it is light.
    const DarkeningCase cases[] = {
        {"midway along the ramp", {{o, none, 20, 10}}, 0.05f, {15, 0, 0}, 0.525f},
        {"at the start distance", {{o, none, 20, 10}}, 0.05f, {0, 20, 0}, 1.0f},
        {"beyond the start", {{o, none, 20, 10}}, 0.05f, {0, 0, 25}, 1.0f},
        {"inside the end", {{o, none, 20, 10}}, 0.05f, {3, 0, 0}, 0.05f},
        {"the displacement moves the centre",
         {{{100, 0, 0}, {-85, 0, 0}, 20, 10}},
         0.05f,
         {0, 0, 0},
         0.525f},
        {"inside two volumes",
         {{o, none, 20, 10}, {{27, 0, 0}, none, 20, 10}},
         0.05f,
         {15, 0, 0},
         0.24f},
        {"light factor 1 never darkens", {{o, none, 20, 10}}, 1.0f, {0, 0, 0}, 1.0f},
        {"light factor 0 is black at the end", {{o, none, 20, 10}}, 0.0f, {10, 0, 0}, 0.0f},
        {"a start nearer than the end: far is dark", {{o, none, 10, 20}}, 0.05f, {25, 0, 0}, 0.05f},
        {"a start nearer than the end: near is light", {{o, none, 10, 20}}, 0.05f, {5, 0, 0}, 1.0f},
        {"equal distances: farther is light", {{o, none, 10, 10}}, 0.05f, {12, 0, 0}, 1.0f},
        {"equal distances: exactly at them is dark", {{o, none, 10, 10}}, 0.05f, {10, 0, 0}, 0.05f},
        {"equal distances: nearer is dark", {{o, none, 10, 10}}, 0.05f, {8, 0, 0}, 0.05f},
        {"no volume", {}, 0.05f, {0, 0, 0}, 1.0f},
    };
    for (const DarkeningCase& c : cases)
    {
        // The controller goes before the tree and the scene it was set up on are replaced.
        controller.reset();
        tuning = std::make_unique<TuningControl>();
        // A new scene keeps the markers and clones of the previous row from matching the patterns
        // again.
        scene = std::make_unique<Scene>(device);
        AddPaints();
        for (size_t i = 0; i < c.volumes.size(); ++i)
            AddMarker("Tunnel_shadow_car_0" + std::to_string(i + 1), c.volumes[i].marker);
        GeomObject* car = AddCar("Sedan_CarClone_01", c.car);
        SetUpController(VolumeTuning(c.volumes, c.lightFactor));
        // Without this check, a row that expects 1.0 would also pass if its marker had not been
        // found at all.
        ASSERT_EQ(c.volumes.size(), controller->GetVolumes().size()) << c.what;
        // What the frame before left in the materials does not count.
        scene->GetMaterial("Paint")->colours.Diffuse = {9, 9, 9, 9};
        // The base colours were taken when the clone was registered, before the 9s were written. A
        // result near 9 would mean that the current colours were scaled instead of the stored
        // ones.
        controller->ApplyDarkening();
        // Every mesh takes the first mesh's colours.
        ExpectDarkened(PaintColours(), c.factor, car->GetMesh(0)->GetMaterial()->colours, c.what);
        ExpectDarkened(PaintColours(), c.factor, car->GetMesh(1)->GetMaterial()->colours, c.what);
    }
}

// The displacement brings the volume's centre from x = 40 back to the origin, so the near clone is
// 5 away, inside the end distance, and the far one 30 away, beyond the start.
TEST_F(ShadowVolumeTest, AVolumeDarkensTheNearCloneAndLeavesTheFarOne)
{
    AddMarker("Tunnel_shadow_car_01", {40, 0, 0});
    // The far clone needs a material of its own. Darkening writes into the material itself, so two
    // clones sharing Paint would overwrite each other's result.
    AddMaterial("Paint2", PaintColours());
    GeomObject* nearCar = AddCar("Sedan_CarClone_01", {0, -5, 0});
    GeomObject* farCar =
        Place("Van_CarClone_02", {0, 30, 0}, {BoxMesh({-1, -1, 0}, {1, 1, 1}, "Paint2")});
    SetUpController(VolumeTuning({{{40, 0, 0}, {-40, 0, 0}, 20, 10}}, 0.05f));
    controller->ApplyDarkening();
    const D3DCOLORVALUE& darkened = nearCar->GetMesh(0)->GetMaterial()->colours.Diffuse;
    // The full light factor applies: 0.8, 0.6 and 0.4 times 0.05.
    EXPECT_NEAR(0.04f, darkened.r, 1e-6f);
    EXPECT_NEAR(0.03f, darkened.g, 1e-6f);
    EXPECT_NEAR(0.02f, darkened.b, 1e-6f);
    ExpectDarkened(PaintColours(), 1.0f, farCar->GetMesh(0)->GetMaterial()->colours, "far clone");

    // Driving out of the volume brings the colours back.
    nearCar->world = Translation(15, 0, 0);
    // At distance 15 the factor is 0.525, so red becomes 0.8 * 0.525 = 0.42. Scaling the already
    // darkened 0.04 would give 0.021 instead.
    controller->ApplyDarkening();
    const D3DCOLORVALUE& midway = nearCar->GetMesh(0)->GetMaterial()->colours.Diffuse;
    EXPECT_NEAR(0.42f, midway.r, 1e-6f);
    EXPECT_NEAR(0.315f, midway.g, 1e-6f);
    EXPECT_NEAR(0.21f, midway.b, 1e-6f);
    EXPECT_EQ(1.0f, midway.a);
}

// The markers are added in reverse order to show the sorting. The Old_ marker contains the pattern
// but does not match it as a whole, the Ghost clone matches but has no meshes, and Sedan_Car_03
// lacks "CarClone", so all three are left out.
TEST_F(ShadowVolumeTest, VolumesAndClonesComeFromWholeNameMatchesInNameOrder)
{
    AddMarker("Tunnel_shadow_car_02", {0, 0, 0});
    AddMarker("Tunnel_shadow_car_01", {0, 0, 0});
    AddMarker("Old_Tunnel_shadow_car_03", {0, 0, 0});
    AddCar("Sedan_CarClone_01", {0, 0, 0});
    Place("Ghost_CarClone_02", {0, 0, 0}, {});
    AddCar("Sedan_Car_03", {0, 0, 0});

    // A null scene is accepted and adds no volumes, even with a pattern that matches everything.
    CShadowVolumeController unplaced;
    unplaced.AddSphericalShadowVolumes(nullptr, ".*");
    EXPECT_TRUE(unplaced.GetVolumes().empty());

    SetUpController("");
    std::vector<std::string> volumes;
    for (const auto& volume : controller->GetVolumes())
        volumes.push_back(static_cast<CSphericalShadowVolume&>(*volume).GetObject()->name);
    EXPECT_EQ((std::vector<std::string>{"Tunnel_shadow_car_01", "Tunnel_shadow_car_02"}), volumes);
    ASSERT_EQ(1u, controller->GetShadowedObjects().size());
    const CShadowedObject& clone = *controller->GetShadowedObjects()[0];
    EXPECT_EQ("Sedan_CarClone_01", clone.GetPositionObject()->name);
    EXPECT_EQ(clone.GetPositionObject(), clone.GetMeshObject());
    const D3DMATERIAL9 paint = PaintColours();
    // The stored base must equal the paint bit for bit, since every later darkening starts from
    // it. The structure is all floats without padding, so memcmp is a fair comparison.
    EXPECT_EQ(0, memcmp(&paint, &clone.GetBaseMaterial(), sizeof(D3DMATERIAL9)));
}

// The text is written by hand because VolumeTuning would supply every key, while this test needs
// one commented out and others absent.
TEST_F(ShadowVolumeTest, TheTuningKeysFeedTheVolumesAndAreKeptActive)
{
    AddMarker("Tunnel_shadow_car_01", {1, 2, 3});
    AddMarker("Tunnel_shadow_car_02", {0, 0, 0});
    // The first volume's start is commented out in the text and its end missing; the second
    // has its keys.
    SetUpController("#" + kPrefix + ".Tunnel_shadow_car_01.DarkeningStart 7\n" + kPrefix +
                    ".Tunnel_shadow_car_01.Displacement.y 4\n" + kPrefix +
                    ".Tunnel_shadow_car_02.DarkeningStart 20\n" + kPrefix +
                    ".Tunnel_shadow_car_02.DarkeningEnd 10\n" + kPrefix + ".LightFactor 0.05\n" +
                    kPrefix + ".Draw 1\n");
    const auto& first = static_cast<CSphericalShadowVolume&>(*controller->GetVolumes()[0]);
    const auto& second = static_cast<CSphericalShadowVolume&>(*controller->GetVolumes()[1]);
    // The value behind the "#" still counts, so the start is 7. The end has no line at all and
    // falls back to 1.
    EXPECT_EQ(7.0f, first.GetDarkeningStart());
    EXPECT_EQ(1.0f, first.GetDarkeningEnd());
    EXPECT_EQ(20.0f, second.GetDarkeningStart());
    EXPECT_EQ(10.0f, second.GetDarkeningEnd());
    EXPECT_EQ(0.05f, controller->GetLightFactor());
    // The marker at (1, 2, 3) plus the displacement (0, 4, 0); the missing x and z parts count as
    // 0.
    ExpectVectorNear({1, 6, 3}, first.GetCentre(), "first centre");
    for (const char* key :
         {".Tunnel_shadow_car_01.DarkeningStart", ".Tunnel_shadow_car_01.DarkeningEnd"})
        EXPECT_FALSE(tuning->FindOrCreateLeaf(kPrefix + key).info.unused) << key;

    // A change in the tree reaches the volume at once.
    tuning->GetValueRef(kPrefix + ".Tunnel_shadow_car_01.Displacement.x") = -2;
    // Writing the value and passing it on are separate steps. CallLinks runs what is bound to this
    // key, and the centre's x becomes 1 - 2 = -1.
    tuning->CallLinks(kPrefix + ".Tunnel_shadow_car_01.Displacement.x");
    ExpectVectorNear({-1, 6, 3}, first.GetCentre(), "moved centre");

    // The links go with the controller.
    controller.reset();
    // Nothing is compared here: the call has to get through without reaching the destroyed
    // volumes. The references first and second are dangling from the reset on.
    tuning->CallAllLinks();
}

// Each clone stands exactly on one marker and 100 away from the other, so each must take the
// factor of its own volume.
TEST_F(ShadowVolumeTest, AVolumeMayHaveALightFactorOfItsOwn)
{
    AddMarker("Tunnel_shadow_car_01", {0, 0, 0});
    AddMarker("Tunnel_shadow_car_02", {100, 0, 0});
    GeomObject* car = AddCar("Sedan_CarClone_01", {0, 0, 0});
    AddMaterial("Paint2", PaintColours());
    GeomObject* other =
        Place("Van_CarClone_02", {100, 0, 0}, {BoxMesh({-1, -1, 0}, {1, 1, 1}, "Paint2")});
    ASSERT_TRUE(tuning->LoadControlText(kPrefix + ".Tunnel_shadow_car_01.LightFactor 0.2\n" +
                                        kPrefix + ".Tunnel_shadow_car_02.LightFactor 0.5\n"));
    controller.reset(new CShadowVolumeController());
    // The switch is set before the volumes are added and bound, so that binding asks for a light
    // factor under each volume's name.
    controller->SetPerVolumeLightFactor(true);
    controller->AddSphericalShadowVolumes(scene.get(), "Tunnel_shadow_car.*");
    controller->AddShadowedObjects(scene.get(), ".*CarClone.*");
    controller->BindTuning(*tuning, kPrefix);
    // In this mode the common key is not even created, so it cannot appear in the tree as a
    // setting without effect.
    EXPECT_FALSE(tuning->Exists(kPrefix + ".LightFactor"));
    controller->ApplyDarkening();
    EXPECT_NEAR(0.8f * 0.2f, car->GetMesh(0)->GetMaterial()->colours.Diffuse.r, 1e-6f);
    EXPECT_NEAR(0.8f * 0.5f, other->GetMesh(0)->GetMaterial()->colours.Diffuse.r, 1e-6f);
}

// Both clones start on the same Paint and Trim materials. The last constructor argument decides
// whether the object gets copies of them or goes on sharing.
TEST_F(ShadowVolumeTest, CopiedMaterialsDarkenOneCloneAlone)
{
    GeomObject* first = AddCar("Sedan_CarClone_01", {0, 0, 0});
    GeomObject* second = AddCar("Sedan_CarClone_02", {0, 0, 0});
    Material* paint = scene->GetMaterial("Paint");
    CShadowedObject copied(first, first, scene.get(), true);
    CShadowedObject shared(second, second, scene.get(), false);

    // Read after the constructor, which has already put the copies on the first clone's meshes.
    Material* copy = first->GetMesh(0)->GetMaterial();
    Material* trimCopy = first->GetMesh(1)->GetMaterial();
    ASSERT_NE(paint, copy);
    EXPECT_EQ(copy, scene->GetMaterial(copy->name));
    EXPECT_EQ(trimCopy, scene->GetMaterial(trimCopy->name));
    // One count for the whole process, one step a copy.
    const std::string suffix = copy->name.substr(std::string("Paint_ShadVol").size());
    EXPECT_EQ("Paint_ShadVol" + suffix, copy->name);
    // The count depends on what ran earlier in the process, so only the step is checked: if the
    // first copy is Paint_ShadVol7, the second must be Trim_ShadVol8.
    EXPECT_EQ("Trim_ShadVol" + std::to_string(std::stoul(suffix) + 1), trimCopy->name);

    // The copy's diffuse red drops from 0.8 to 0.4 while Paint keeps 0.8, so the second clone
    // stays bright.
    copied.ApplyLightFactor(0.5f);
    ExpectDarkened(PaintColours(), 0.5f, copy->colours, "copy");
    ExpectDarkened(PaintColours(), 1.0f, paint->colours, "shared material");
    EXPECT_EQ(paint, second->GetMesh(0)->GetMaterial());
}

// Needs no scene or device. FLT_MAX lies beyond the start distance, so the factor is exactly 1 and
// a volume without a marker darkens nothing.
TEST(ShadowVolume, AVolumeWithoutMarkerIsInfinitelyFar)
{
    const CSphericalShadowVolume volume(nullptr, false);
    EXPECT_EQ(FLT_MAX, volume.GetDistance({0, 0, 0}));
    EXPECT_EQ(1.0f, volume.GetLightFactor({0, 0, 0}));
}
} // namespace
