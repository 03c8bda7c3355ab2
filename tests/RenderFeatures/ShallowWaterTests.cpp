// Tests of the water surface: the clone records of registered objects, the water and clip planes,
// the projection window, the set-up's tuning keys and targets, the order of the reflection pass,
// and the simple mode's texture mixer.
#include "Scene/GeomObjectFixture.h"

#include "Graphics/Map.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/Material.h"
#include "Graphics/RandomBlur.h"
#include "Graphics/StateValues.h"
#include "Graphics/TextureMixer.h"
#include "RenderFeatures/ShallowWater.h"
#include "Scene/Camera.h"
#include "Utils/TuningControl.h"

#include <functional>
#include <string>
#include <vector>

using namespace GeomObjectFixture;

namespace
{
// A render-queue entry that reports its drawing; its priority is fixed.
class ProbePart : public RenderQueueObjectPart
{
public:
    // The callback usually captures a test's locals by reference, so a probe must not be drawn
    // after that test's scope has ended.
    ProbePart(int32_t drawPriority, std::function<void()> onDraw)
        : m_Priority(drawPriority), m_OnDraw(std::move(onDraw))
    {
    }
    // The priority reaches the inherited field here, when the queue prepares the entry, and not in
    // the constructor. The lower number is drawn first.
    void Prepare() override { priority = m_Priority; }
    void Draw() override { m_OnDraw(); }

private:
    int32_t m_Priority;
    std::function<void()> m_OnDraw;
};

// Supplies materials with chosen map slots, boxes that draw with them, and the tuning tree that
// the water under test binds to.
class ShallowWaterTest : public GeomObjectTest
{
protected:
    // The textures' references are given back before the base class takes down what it set up.
    void TearDown() override
    {
        for (IDirect3DTexture9* texture : m_Textures)
            texture->Release();
        GeomObjectTest::TearDown();
    }

    // A material of the scene with exactly the given map slots present.
    Material* MakeMaterial(const std::string& name, std::initializer_list<int> slots)
    {
        // An empty slot list is allowed and gives a material without maps, which the drawing tests
        // match with their plain lit effect.
        Material* material = new Material();
        material->name = name;
        for (int slot : slots)
            material->technique.GetMaps().SetPresent(slot, true);
        scene->AddMaterial(material);
        return material;
    }

    // A box object whose meshes draw with the materials, one mesh each.
    GeomObject* AddObject(const std::string& name, const std::vector<Material*>& materials,
                          float z = 0)
    {
        // Each box reaches 5 to either side and 1 up and down from the object's origin, so an
        // object at z = 10 spans 9 to 11. Several tests count on these numbers.
        std::vector<ScenePack::Mesh> meshes;
        for (size_t i = 0; i < materials.size(); ++i)
            meshes.push_back(BoxMesh(D3DXVECTOR3(-5, -5, -1), D3DXVECTOR3(5, 5, 1)));
        GeomObject* object = AddBoxes(name, meshes);
        for (size_t i = 0; i < materials.size(); ++i)
            object->GetMesh(static_cast<uint32_t>(i))->SetMaterial(materials[i]);
        object->local = Translation(0, 0, z);
        // The position was written to the local matrix, so the tree has to be updated before the
        // water reads where the object stands.
        scene->GetRoot()->UpdateTree();
        return object;
    }

    // The fixture keeps the one reference and releases it in TearDown, so callers must not release
    // the texture. On failure the result is null and nothing is stored.
    IDirect3DTexture9* MakeTexture(UINT size)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr));
        if (texture)
            m_Textures.push_back(texture);
        return texture;
    }

    // A water in full mode over the object, without refraction (so without the pond's depth
    // pass), with small targets unless the test sets other sizes.
    void InitFull(ShallowWater& water, GeomObject* object)
    {
        // GetValue creates a key with the given value when it is missing and leaves an existing
        // one alone, which is how a test's own sizes survive this loop.
        for (const char* key :
             {"Water.ReflectionTexture.Hi.Width", "Water.ReflectionTexture.Hi.Height"})
            tuning.GetValue(key, 64);
        // The objects and the refraction switch have to be set before Init, which builds the
        // targets and planes from them.
        water.SetWaterObject(object);
        water.SetSimpleWaterObject(object);
        water.SetRefractionEnabled(false);
        water.Init(tuning);
        ASSERT_EQ(ShallowWater::kFullMode, water.GetMode()) << NewLog();
    }

    // A water is a local of its test, so it is gone before this tree is destroyed and its links do
    // not outlive the keys.
    TuningControl tuning;
    std::vector<IDirect3DTexture9*> m_Textures;
};

// Signed distance of a point from a normalised plane.
float Distance(const D3DXPLANE& plane, const D3DXVECTOR3* p)
{
    // The result is a true distance because the normal has unit length, and it is positive on the
    // side the normal points to, which is the side a clip plane keeps.
    return plane.a * p->x + plane.b * p->y + plane.c * p->z + plane.d;
}

// The test's own list of the slots a clone loses. It is written out here so that a change in the
// water's choice makes the test fail rather than follow along.
bool IsRemovable(int slot)
{
    return slot == kMapBump || slot == kMapEnvironment || slot == kMapEnvAlpha ||
           slot == kMapProjection || slot == kMapSpecular;
}
} // namespace

// Goes through every map slot with a material that has just that one, so each slot's treatment is
// seen by itself.
TEST_F(ShallowWaterTest, ClonesOnlyTheMaterialsWithMapsThePassesCannotDraw)
{
    for (int slot = 0; slot < kMapSlotCount; ++slot)
    {
        ShallowWater water;
        Material* material = MakeMaterial("Only" + std::to_string(slot), {slot});
        GeomObject* object = AddObject("Object" + std::to_string(slot), {material});
        const CloneRecord record = water.CloneObjectMaterials(object);
        EXPECT_EQ(object, record.object);
        // When no mesh needs a clone, both lists are empty rather than filled with nulls.
        if (!IsRemovable(slot))
        {
            EXPECT_TRUE(record.cloneMaterials.empty()) << "slot " << slot;
            EXPECT_TRUE(record.sourceMaterials.empty()) << "slot " << slot;
            continue;
        }
        ASSERT_EQ(1u, record.cloneMaterials.size()) << "slot " << slot;
        Material* clone = record.cloneMaterials[0];
        EXPECT_EQ(material, record.sourceMaterials[0]);
        EXPECT_EQ(material->name + "_clone", clone->name);
        EXPECT_FALSE(clone->technique.GetMaps().IsPresent(slot)) << "slot " << slot;
        EXPECT_TRUE(material->technique.GetMaps().IsPresent(slot)) << "the source was changed";
        // With a map taken away, the old effect no longer fits. The clone gets a name pattern to
        // choose another by and is marked dirty.
        EXPECT_EQ("Basic.*", clone->technique.GetEffectNameTemplate());
        EXPECT_TRUE(clone->dirty);
        // Making clones does not put them on the meshes; that happens for the duration of a pass.
        EXPECT_EQ(material, object->GetMesh(0)->GetMaterial()) << "the mesh keeps its own";
    }
}

// Parts are collected for every reflected object, but a clone record is added just for those with
// something to swap.
TEST_F(ShallowWaterTest, AReflectedObjectGivesItsEntriesAndARecordOnlyWhenCloned)
{
    ShallowWater water;
    // Of these three slots only the environment map is dropped, so the clone must keep the diffuse
    // and the alpha map.
    Material* mirror = MakeMaterial("Mirror", {kMapDiffuse, kMapEnvironment, kMapAlpha});
    Material* plain = MakeMaterial("Plain", {kMapDiffuse});
    GeomObject* mixed = AddObject("Abovewater_Mixed", {mirror, plain});
    GeomObject* diffuse = AddObject("Abovewater_Plain", {plain, plain});

    water.AddReflectedObject(diffuse);
    EXPECT_EQ(2u, water.GetReflectedParts().size());
    EXPECT_TRUE(water.GetReflectedRecords().empty());

    water.AddReflectedObject(mixed);
    // A null object is ignored: the count below stays at 2 + 2 = 4 parts.
    water.AddReflectedObject(nullptr);
    ASSERT_EQ(4u, water.GetReflectedParts().size());
    // Parts are appended in order of registration and mesh: 0 and 1 belong to the plain object, 2
    // and 3 to the mixed one.
    EXPECT_EQ(mixed->GetPart(1), water.GetReflectedParts()[3]);
    ASSERT_EQ(1u, water.GetReflectedRecords().size());
    const CloneRecord& record = water.GetReflectedRecords()[0];
    EXPECT_EQ(mixed, record.object);
    // Once one mesh has a clone, the lists run parallel to the object's meshes, with null in both
    // for a mesh that keeps its own material.
    ASSERT_EQ(2u, record.cloneMaterials.size());
    ASSERT_EQ(2u, record.sourceMaterials.size());
    ASSERT_NE(nullptr, record.cloneMaterials[0]);
    const MaterialMaps& maps = record.cloneMaterials[0]->technique.GetMaps();
    EXPECT_TRUE(maps.IsPresent(kMapDiffuse));
    EXPECT_TRUE(maps.IsPresent(kMapAlpha));
    EXPECT_FALSE(maps.IsPresent(kMapEnvironment));
    EXPECT_EQ(mirror, record.sourceMaterials[0]);
    EXPECT_EQ(nullptr, record.cloneMaterials[1]);
    EXPECT_EQ(nullptr, record.sourceMaterials[1]);
}

// Reflected objects are found through their parts, but an underwater object is added to no parts
// list, so its record has to exist even with nothing to swap.
TEST_F(ShallowWaterTest, AnUnderwaterObjectWithoutClonesStillGetsARecord)
{
    ShallowWater water;
    GeomObject* rock = AddObject("Underwater_Rock", {MakeMaterial("Rock", {kMapDiffuse})});
    water.AddUnderwaterObject(rock);
    ASSERT_EQ(1u, water.GetUnderwaterRecords().size());
    EXPECT_EQ(rock, water.GetUnderwaterRecords()[0].object);
    EXPECT_TRUE(water.GetUnderwaterRecords()[0].cloneMaterials.empty());
    EXPECT_TRUE(water.GetReflectedParts().empty()) << "an underwater object is not reflected";

    // The list takes the record's lists over.
    CloneRecord record =
        water.CloneObjectMaterials(AddObject("Shell", {MakeMaterial("Shiny", {kMapSpecular})}));
    std::vector<CloneRecord> list;
    // The record's lists are moved and not copied, so the caller's record is empty afterwards and
    // must not be used for its clones.
    ShallowWater::AddCloneRecord(list, record);
    EXPECT_TRUE(record.cloneMaterials.empty());
    ASSERT_EQ(1u, list.size());
    EXPECT_EQ(1u, list[0].cloneMaterials.size());
}

// The water lies at z = 10 with a shift of 1. The reflection keeps what is above z = 9 and the
// refraction what is below z = 11, so the two overlap by the shift on either side of the surface.
TEST_F(ShallowWaterTest, TheClipPlanesKeepWhatLiesBeyondTheShift)
{
    ShallowWater water;
    GeomObject* surface = AddObject("Water_01", {MakeMaterial("Water", {kMapDiffuse})}, 10);
    tuning.GetValue("Water.ClipPlaneShift", 1.0f);
    InitFull(water, surface);

    struct Case
    {
        float z;
        // Worked for z = 12: 12 - 10 = 2 from the water, 12 - 9 = 3 from the reflection plane, and
        // 11 - 12 = -1 from the refraction plane, whose normal points down.
        float water, reflection, refraction; // signed distances
    } cases[] = {
        {10, 0, 1, 1}, {9, -1, 0, 2}, {11, 1, 2, 0}, {8, -2, -1, 3}, {12, 2, 3, -1},
    };
    for (const Case& c : cases)
    {
        // A point off the centre in x and y shows that the planes are level: only its height may
        // count.
        const D3DXVECTOR3 point(3, -4, c.z);
        EXPECT_NEAR(c.water, Distance(water.GetWaterPlane(), &point), 1e-5) << c.z;
        EXPECT_NEAR(c.reflection, Distance(water.GetReflectionClipPlane(), &point), 1e-5) << c.z;
        EXPECT_NEAR(c.refraction, Distance(water.GetRefractionClipPlane(), &point), 1e-5) << c.z;
    }

    // The key moves both clip planes at once.
    tuning.GetValueRef("Water.ClipPlaneShift") = 0;
    // With a shift of 0 both planes fall onto the water's own plane at z = 10, so the point there
    // is at distance 0 from each.
    tuning.CallLinks("Water.ClipPlaneShift");
    const D3DXVECTOR3 at(0, 0, 10);
    EXPECT_NEAR(0, Distance(water.GetReflectionClipPlane(), &at), 1e-5);
    EXPECT_NEAR(0, Distance(water.GetRefractionClipPlane(), &at), 1e-5);
}

// Rendering just the part of the screen the water covers uses the target's texels better. The
// window is a scale and a shift in clip space, and this checks how they are derived and then
// applied.
TEST_F(ShallowWaterTest, TheProjectionWindowWidensTheWatersScreenRectangle)
{
    D3DXVECTOR4 scale;
    D3DXVECTOR2 shift;
    // The water over the left half of a 1000-pixel-wide screen, over its whole height.
    ShallowWater::ScreenWindow(0, 0, 500, 800, 1000, 800, &scale, &shift);
    // The water takes half the width, and a margin of 0.08 is added: 1 / (0.5 + 0.08) = 1.7241.
    // Its centre lies at -0.5 in clip space, so a shift of 0.5 brings it to the middle. The full
    // height gives 1 / 1.08 and no shift.
    EXPECT_NEAR(1.7241379f, scale.x, 1e-5);
    EXPECT_NEAR(0.5f, shift.x, 1e-6);
    EXPECT_NEAR(1 / 1.08f, scale.y, 1e-5);
    EXPECT_NEAR(0, shift.y, 1e-6);
    EXPECT_EQ(1.0f, scale.z);
    EXPECT_EQ(1.0f, scale.w);

    // The passes scale and shift the clip coordinates; the refraction takes the y shift mirrored.
    ShallowWater water;
    water.GetPond().SetProjectionScale(2, 3, 1, 1);
    water.GetPond().SetProjectionShift(0.5f, 0.25f);
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR4 point(0.1f, 0.2f, 0.5f, 1);
    D3DXVECTOR4 reflected, refracted;
    const D3DXMATRIX reflection = water.ProjectionWindow(identity, false);
    const D3DXMATRIX refraction = water.ProjectionWindow(identity, true);
    D3DXVec4Transform(&reflected, &point, &reflection);
    D3DXVec4Transform(&refracted, &point, &refraction);
    // The shift comes before the scale: x is (0.1 + 0.5) * 2 = 1.2, and y is (0.2 + 0.25) * 3 =
    // 1.35. The refraction subtracts the y shift: (0.2 - 0.25) * 3 = -0.15. Scaling first would
    // give 0.7 for x.
    EXPECT_NEAR(1.2f, reflected.x, 1e-5);
    EXPECT_NEAR(1.35f, reflected.y, 1e-5);
    EXPECT_NEAR(1.2f, refracted.x, 1e-5);
    EXPECT_NEAR(-0.15f, refracted.y, 1e-5);
    // Depth must pass through unchanged, or the depth test would work on other values than the
    // projection gave.
    EXPECT_NEAR(0.5f, reflected.z, 1e-6);

    // Without the optimisation the window is the whole screen.
    water.SetUseTextureSpaceOptimization(false);
    EXPECT_EQ(D3DXVECTOR4(1, 1, 1, 1), water.GetPond().GetProjectionScale());
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 0), water.GetPond().GetProjectionShift());
}

// Uses two trees, because keys that the first water creates would hide whether the second one
// supplies its own fallbacks.
TEST_F(ShallowWaterTest, MissingKeysGetTheirFallbacks)
{
    {
        // With the refraction on, every size key is read.
        ShallowWater water;
        water.SetWaterObject(AddObject("Water_01", {MakeMaterial("Water", {kMapDiffuse})}));
        water.Init(tuning);
        // GetValue would return -1 for a key that Init had not created, so 512 proves both that
        // the key was read and what it fell back to.
        for (const char* key :
             {"Water.RefractionTexture.Hi.Width", "Water.RefractionTexture.Hi.Height",
              "Water.ReflectionTexture.Hi.Width", "Water.ReflectionTexture.Hi.Height",
              "Water.DepthTexture.Hi.Width", "Water.DepthTexture.Hi.Height",
              "Water.SpecularTexture.Hi.Width", "Water.SpecularTexture.Hi.Height"})
            EXPECT_EQ(512, *tuning.GetValue(key, -1)) << key;
    }
    TuningControl empty;
    ShallowWater water;
    water.SetWaterObject(AddObject("Water_02", {MakeMaterial("Water2", {kMapDiffuse})}));
    // Without refraction no refraction target may be made, which is checked below.
    water.SetRefractionEnabled(false);
    water.Init(empty);
    ASSERT_EQ(ShallowWater::kFullMode, water.GetMode()) << NewLog();
    EXPECT_EQ(512u, water.GetReflectionTarget().GetWidth());
    EXPECT_EQ(512u, water.GetReflectionTarget().GetHeight());
    EXPECT_EQ(nullptr, water.GetReflectionBlur()) << "a total blur of 0 makes no blur";
    EXPECT_FALSE(water.GetRefractionTarget().IsCreated());
    for (const char* key :
         {"Water.ReflectionTexture.Smooth.UseAdvancedSettings",
          "Water.ReflectionTexture.Smooth.TotalBlur", "Water.ReflectionTexture.BackgroundColor.r",
          "Water.ReflectionTexture.BackgroundColor.b", "Water.ClipPlaneShift",
          "Water.UseTextureSpaceOptimization", "Water.UseSimpleDiffuseWater"})
    {
        // Exists has to be asked first, since GetValue creates a missing key itself and would make
        // the check pass.
        EXPECT_TRUE(empty.Exists(key)) << key;
        EXPECT_EQ(0, *empty.GetValue(key, -1)) << key;
    }
}

// Width and height differ on purpose, so a target built with the two swapped would be noticed.
TEST_F(ShallowWaterTest, TheShippedValuesGiveTheTargetsAndTheBlur)
{
    // With the advanced settings on, IterNum, StepNum and Disp go into the blur as its iterations,
    // taps and displacement, and Size gives its square targets, independent of the 2048 by 1024
    // reflection.
    const std::pair<const char*, float> values[] = {
        {"Water.ReflectionTexture.Hi.Width", 2048},
        {"Water.ReflectionTexture.Hi.Height", 1024},
        {"Water.ReflectionTexture.Smooth.UseAdvancedSettings", 1},
        {"Water.ReflectionTexture.Smooth.IterNum", 4},
        {"Water.ReflectionTexture.Smooth.StepNum", 4},
        {"Water.ReflectionTexture.Smooth.Disp", 0.0199999996f},
        {"Water.ReflectionTexture.Smooth.TotalBlur", 30},
        {"Water.ReflectionTexture.Smooth.Size", 1024},
        {"Water.ReflectionTexture.Smooth.ModulateFactor", 1},
        {"Water.ReflectionTexture.Smooth.BlurDisplacementAspect", 0},
    };
    // The keys are filled in before Init, so its own fallbacks do not apply to them.
    for (const auto& value : values)
        tuning.GetValue(value.first, value.second);
    ShallowWater water;
    water.SetWaterObject(AddObject("Water_01", {MakeMaterial("Water", {kMapDiffuse})}));
    water.SetRefractionEnabled(false);
    water.Init(tuning);
    ASSERT_EQ(ShallowWater::kFullMode, water.GetMode()) << NewLog();
    EXPECT_EQ(2048u, water.GetReflectionTarget().GetWidth());
    EXPECT_EQ(1024u, water.GetReflectionTarget().GetHeight());
    CRandomBlur* blur = water.GetReflectionBlur();
    ASSERT_NE(nullptr, blur);
    EXPECT_EQ(4, blur->GetIterations());
    EXPECT_EQ(4, blur->GetTaps());
    EXPECT_FLOAT_EQ(0.0199999996f, blur->GetDisplacement());
    // The size is checked when the blur has a first target; a null one skips this part without
    // failing.
    if (IDirect3DTexture9* target = blur->GetTarget(0))
    {
        D3DSURFACE_DESC desc = {};
        target->GetLevelDesc(0, &desc);
        EXPECT_EQ(1024u, desc.Width);
        EXPECT_EQ(1024u, desc.Height);
    }

    // Advanced settings with no passes: no blur, and the plain reflection goes to the pond.
    tuning.GetValueRef("Water.ReflectionTexture.Smooth.IterNum") = 0;
    ShallowWater unblurred;
    unblurred.SetWaterObject(AddObject("Water_02", {MakeMaterial("Water2", {kMapDiffuse})}));
    unblurred.SetRefractionEnabled(false);
    unblurred.Init(tuning);
    EXPECT_EQ(nullptr, unblurred.GetReflectionBlur());
    EXPECT_EQ(unblurred.GetReflectionTarget().GetTexture(), unblurred.GetReflectionResult());
}

// Looks at a rendered pixel rather than at a stored value, so the whole way from the key to the
// clear is covered.
TEST_F(ShallowWaterTest, TheBackgroundKeysClearTheReflectionAtOnce)
{
    ShallowWater water;
    InitFull(water, AddObject("Water_01", {MakeMaterial("Water", {kMapDiffuse})}));
    Camera camera("Camera");
    // The camera stands above the water and is in no scene tree, so its world matrix is worked out
    // by hand from the identity.
    camera.local = Translation(0, 0, 50);
    camera.UpdateWorld(IdentityMatrix());

    // Renders the texture passes once and returns the corner pixel of the reflection. No object is
    // registered, so that pixel is the clear colour.
    const auto reflectionColour = [&]()
    {
        device->BeginScene();
        water.RenderTextures(&camera);
        device->EndScene();
        IDirect3DSurface9* level = nullptr;
        SurfacePixels pixels;
        // GetSurfaceLevel adds a reference, which has to be released after the pixels are read.
        if (SUCCEEDED(water.GetReflectionTarget().GetTexture()->GetSurfaceLevel(0, &level)))
        {
            TestDevice::ReadPixels(device, level, pixels);
            level->Release();
        }
        // The stand-by colour is far from all those expected below, so a failed read cannot pass
        // for a right result.
        return pixels.pixels.empty() ? D3DCOLOR(0xDEADBEEF) : pixels.RgbAt(0, 0);
    };
    EXPECT_TRUE(NearRgb(reflectionColour(), 0x000000));
    tuning.GetValueRef("Water.ReflectionTexture.BackgroundColor.r") = 1.0f;
    tuning.GetValueRef("Water.ReflectionTexture.BackgroundColor.g") = 0.5f;
    // Red and green were both written, but just green's links are called, and the expected colour
    // contains both. The 0.5 comes out as about 128, which is 0x80.
    tuning.CallLinks("Water.ReflectionTexture.BackgroundColor.g");
    EXPECT_TRUE(NearRgb(reflectionColour(), 0xFF8000));
    tuning.GetValueRef("Water.ReflectionTexture.BackgroundColor.b") = 1.0f;
    tuning.CallLinks("Water.ReflectionTexture.BackgroundColor.b");
    EXPECT_TRUE(NearRgb(reflectionColour(), 0xFF80FF));
}

// Follows one reflection pass through a log that the callbacks and probes write, then checks which
// states the pass puts back and which it leaves.
TEST_F(ShallowWaterTest, TheReflectionPassDrawsMirroredWithClonesBetweenTheCallbacks)
{
    ShallowWater water;
    GeomObject* surface = AddObject("Water_01", {MakeMaterial("Water", {kMapDiffuse})}, 10);
    Material* mirror = MakeMaterial("Mirror", {kMapDiffuse, kMapEnvironment});
    GeomObject* tower = AddObject("Abovewater_Tower", {mirror}, 20);
    InitFull(water, surface);
    water.AddReflectedObject(tower);
    water.SetFogOverride(1.0f, 0.5f, 0.0f, 0.25f);
    water.EnableFogOverride(true);
    // The fog is off beforehand, so the pass has to switch it on for itself and back off
    // afterwards.
    cache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    Camera camera("Camera");
    camera.local = Translation(0, 0, 50);
    camera.UpdateWorld(IdentityMatrix());
    // Copied beforehand so that it can be compared byte for byte after the pass.
    const D3DXMATRIX projection = camera.projection;

    std::vector<std::string> events;
    // Each entry holds the caller, the tower's current material, whether the camera is mirrored
    // and whether a clip plane is on, so one comparison covers both the order and the state.
    const auto note = [&](const std::string& what)
    {
        events.push_back(what + ":" + tower->GetMesh(0)->GetMaterial()->name +
                         (camera.mirror ? ":mirrored" : ":plain") +
                         (cache->GetRenderState(D3DRS_CLIPPLANEENABLE) ? ":clipped" : ""));
    };
    water.GetBeforeReflectionCallbacks().push_back([&] { note("before"); });
    water.GetAfterReflectionCallbacks().push_back([&] { note("after"); });
    ProbePart late(2, [&] { note("late"); });
    ProbePart early(1, [&] { note("early"); });
    // The late probe is added first, so the expected order can come from the priorities alone.
    water.GetReflectedParts().push_back(&late);
    water.GetReflectedParts().push_back(&early);
    // The tower's own entry draws nothing without an effect; the probes stand for it.
    water.GetReflectedParts().erase(water.GetReflectedParts().begin());
    // The fog has to be looked at during the pass, as it is off again once RenderTextures returns.
    // The density is a float stored by its bits in an integer render state.
    water.GetBeforeReflectionCallbacks().push_back(
        [&]
        {
            EXPECT_EQ(TRUE, cache->GetRenderState(D3DRS_FOGENABLE));
            EXPECT_EQ(UnitColor(1.0f, 0.5f, 0.0f, 1.0f), cache->GetRenderState(D3DRS_FOGCOLOR));
            EXPECT_EQ(FloatBits(0.25f), cache->GetRenderState(D3DRS_FOGDENSITY));
        });

    device->BeginScene();
    water.RenderTextures(&camera);
    device->EndScene();
    // Both callbacks see the tower's own material and the probes see its clone: the swap happens
    // after the first callback and is undone before the last. Mirroring and clipping span all four
    // steps.
    const std::vector<std::string> expected = {
        "before:Mirror:mirrored:clipped", "early:Mirror_clone:mirrored:clipped",
        "late:Mirror_clone:mirrored:clipped", "after:Mirror:mirrored:clipped"};
    EXPECT_EQ(expected, events);
    EXPECT_FALSE(camera.mirror);
    EXPECT_EQ(0u, cache->GetRenderState(D3DRS_CLIPPLANEENABLE));
    EXPECT_EQ(FALSE, cache->GetRenderState(D3DRS_FOGENABLE)) << "the pass's fog outlived it";
    EXPECT_EQ(0, memcmp(&projection, &camera.projection, sizeof(projection)));
    EXPECT_EQ(&camera, g_CurrentCamera);
    // The blending set for the passes stays; the water object is hidden from the main view.
    EXPECT_EQ(TRUE, cache->GetRenderState(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), cache->GetRenderState(D3DRS_DESTBLEND));
    EXPECT_FALSE(surface->IsVisible());
    EXPECT_EQ(0, water.BlurTextures());
}

// The surface mesh holds world positions taken at set-up, so moving the object afterwards must not
// move the water.
TEST_F(ShallowWaterTest, TheSurfaceStaysWhereTheObjectWasAtSetUp)
{
    ShallowWater water;
    GeomObject* surface = AddObject("Water_01", {MakeMaterial("Water", {kMapDiffuse})}, 10);
    InitFull(water, surface);
    const WaterSurfaceMesh& mesh = water.GetPond().GetSurfaceMesh();
    if (mesh.GetVertexCount() == 0)
        GTEST_SKIP() << "the surface mesh is not built by this build's pond";
    // Had the mesh followed this move, its largest x would be 105 and its heights would run from
    // -1 to 1.
    surface->local = Translation(100, 0, 0);
    scene->GetRoot()->UpdateTree();
    // The bounds start out reversed, so the first vertex replaces them. An untouched bound would
    // fail the comparisons.
    float minZ = 1e9f, maxZ = -1e9f, maxX = -1e9f;
    for (uint32_t i = 0; i < mesh.GetVertexCount(); ++i)
    {
        // Vertices are stepped over by the stride, and the position is read from the first three
        // floats of each.
        const float* p =
            reinterpret_cast<const float*>(mesh.GetVertexData() + i * mesh.GetStride());
        minZ = std::min(minZ, p[2]);
        maxZ = std::max(maxZ, p[2]);
        maxX = std::max(maxX, p[0]);
    }
    EXPECT_FLOAT_EQ(9, minZ);
    EXPECT_FLOAT_EQ(11, maxZ);
    EXPECT_FLOAT_EQ(5, maxX);
}

// Simple mode replaces the water's diffuse texture by the mixer's output and leaves the object to
// be drawn by the scene.
TEST_F(ShallowWaterTest, SimpleModeShowsTheMixedTextureWithTheAlphaKey)
{
    Material* material = MakeMaterial("Water", {kMapDiffuse});
    IDirect3DTexture9* texture = MakeTexture(16);
    DiffuseMap* map = static_cast<DiffuseMap*>(material->GetMap(kMapDiffuse));
    map->AddTexture(texture);
    GeomObject* surface = AddObject("Water_01", {material});

    ShallowWater water;
    water.SetWaterObject(surface);
    water.SetSimpleWaterObject(surface);
    // The mode has to be chosen before Init, which decides by it what to build.
    water.SetMode(ShallowWater::kSimpleMode);
    water.Init(tuning);
    ASSERT_NE(nullptr, water.GetMixer());
    EXPECT_EQ(map, water.GetDiffuseMap());
    // The mixed texture takes the place of the source in the map rather than being added to it, so
    // the count stays 1.
    ASSERT_EQ(1u, map->textures.size());
    IDirect3DTexture9* mixed = static_cast<IDirect3DTexture9*>(map->textures[0]);
    EXPECT_NE(static_cast<IDirect3DBaseTexture9*>(texture), map->textures[0]);
    D3DSURFACE_DESC desc = {};
    mixed->GetLevelDesc(0, &desc);
    // The size follows the 16-pixel source. The format has no alpha channel, so the transparency
    // has to come from the map's alpha value.
    EXPECT_EQ(16u, desc.Width);
    EXPECT_EQ(D3DFMT_X8R8G8B8, desc.Format);
    EXPECT_TRUE(surface->IsVisible());
    // The alpha key falls back to full opacity, which the map stores as 255.
    EXPECT_EQ(255, map->GetAlpha());
    EXPECT_FLOAT_EQ(0.003f, *tuning.GetValue("Water.TextureMixer.MoveSpeed1.X", 0));
    EXPECT_FLOAT_EQ(-0.03f, *tuning.GetValue("Water.TextureMixer.MoveSpeed2.Y", 0));

    tuning.GetValueRef("Water.TextureMixer.Alpha") = 0.5f;
    tuning.CallLinks("Water.TextureMixer.Alpha");
    // 0.5 * 255 is 127.5, and the fraction is cut off rather than rounded.
    EXPECT_EQ(127, map->GetAlpha());

    // The mixer runs each frame; the blur step does nothing in simple mode.
    device->BeginScene();
    // Simple mode renders no view of the scene, so it accepts a null camera.
    EXPECT_EQ(0, water.RenderTextures(nullptr));
    device->EndScene();
    EXPECT_EQ(0, water.BlurTextures());
    EXPECT_TRUE(surface->IsVisible());
}

namespace
{
// The passes with meshes that draw: a lit effect for materials without maps, which the clones
// choose too.
class ShallowWaterDrawTest : public ShallowWaterTest
{
protected:
    // The effect files are written before any test makes its objects, so the effects are there
    // when the materials look for one by the names and maps given here.
    void SetUp() override
    {
        ShallowWaterTest::SetUp();
        files.Write("Lit.xml",
                    MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
        // What the registered objects draw with elsewhere; a copy prepares itself with them.
        files.Write("Shiny.xml", MaterialEffectFiles::Text("BasicShiny", {"Environment"},
                                                           {MaterialEffectFiles::LitPass()}));
        files.Write("Glossy.xml", MaterialEffectFiles::Text("BasicGlossy", {"Specular"},
                                                            {MaterialEffectFiles::LitPass()}));
        // The camera is 40 above the water that these tests place at z = 10.
        camera.local = Translation(0, 0, 50);
        camera.UpdateWorld(IdentityMatrix());
    }

    // The draw calls of one RenderTextures.
    uint64_t DrawsOfTexturePasses(ShallowWater& water)
    {
        // The counter keeps running, so the passes' own share is the difference across the call.
        const uint64_t before = cache->GetStatistics().drawCalls;
        device->BeginScene();
        water.RenderTextures(&camera);
        device->EndScene();
        return cache->GetStatistics().drawCalls - before;
    }

    MaterialEffectFiles files;
    Camera camera{"Camera"};
};
} // namespace

// The lamp gives two draws and the tower one. A mesh drawn twice, or left out because its clone
// found no effect, would change the 3.
TEST_F(ShallowWaterDrawTest, TheReflectionDrawsEachRegisteredMeshOnceWithItsClone)
{
    ShallowWater water;
    // The water has no maps and would match the lit effect like the others, so a total of 3 also
    // shows that it stayed out of its own reflection.
    GeomObject* surface = AddObject("Water_01", {MakeMaterial("Water", {})}, 10);
    Material* shiny = MakeMaterial("Shiny", {kMapEnvironment});
    Material* plain = MakeMaterial("Plain", {});
    GeomObject* lamp = AddObject("Abovewater_Lamp", {shiny, plain}, 20);
    GeomObject* tower = AddObject("Abovewater_Tower", {plain}, 15);
    InitFull(water, surface);
    water.AddReflectedObject(lamp);
    water.AddReflectedObject(tower);

    EXPECT_EQ(3u, DrawsOfTexturePasses(water));
    EXPECT_EQ(shiny, lamp->GetMesh(0)->GetMaterial()) << "the clone outlived the pass";
    EXPECT_EQ(std::string::npos, NewLog().find("FAILED")) << NewLog();
    // The water object itself is not drawn by its own passes, nor by the scene afterwards.
    EXPECT_FALSE(surface->IsVisible());
}

// The rock gives one draw, the shell two and the hidden object none. Nothing is registered as
// reflected, so the reflection pass adds no draws.
TEST_F(ShallowWaterDrawTest, TheRefractionDrawsTheVisibleUnderwaterObjectsTwoSided)
{
    ShallowWater water;
    GeomObject* surface = AddObject("Water_01", {MakeMaterial("Water", {})}, 10);
    Material* shiny = MakeMaterial("Shiny", {kMapSpecular});
    Material* plain = MakeMaterial("Plain", {});
    GeomObject* rock = AddObject("Underwater_Rock", {plain}, 0);
    GeomObject* shell = AddObject("Underwater_Shell", {shiny, plain}, 0);
    GeomObject* hidden = AddObject("Underwater_Hidden", {plain}, 0);
    // Set by hand because InitFull switches the refraction off, and this test needs its colour and
    // depth targets as well.
    for (const char* key :
         {"Water.RefractionTexture.Hi.Width", "Water.RefractionTexture.Hi.Height",
          "Water.DepthTexture.Hi.Width", "Water.DepthTexture.Hi.Height",
          "Water.ReflectionTexture.Hi.Width", "Water.ReflectionTexture.Hi.Height"})
        tuning.GetValue(key, 64);
    water.SetWaterObject(surface);
    water.Init(tuning);
    if (water.GetMode() != ShallowWater::kFullMode)
        GTEST_SKIP() << "this build's pond makes no depth texture, so there is no refraction";
    for (GeomObject* object : {rock, shell, hidden})
        water.AddUnderwaterObject(object);
    // Hidden after it was registered, so the visibility has to be looked at when the pass draws,
    // not when the object is added.
    hidden->SetVisible(false, false);
    // Drawing two-sided means overriding the cull mode for the pass. One mesh has an override
    // already and the other has none, and both must get back what they had.
    shell->GetMesh(1)->cullModeOverride = D3DCULL_CW;

    EXPECT_EQ(3u, DrawsOfTexturePasses(water));
    EXPECT_EQ(shiny, shell->GetMesh(0)->GetMaterial());
    EXPECT_EQ(DWORD(D3DCULL_CW), shell->GetMesh(1)->cullModeOverride);
    EXPECT_EQ(0u, shell->GetMesh(0)->cullModeOverride);
}

// The clip plane lies at z = 10 - 1 = 9. The high box spans 19 to 21 and must show; the low one
// spans -1 to 1 and must be cut away.
TEST_F(ShallowWaterDrawTest, TheReflectionKeepsOnlyWhatLiesAboveTheClipPlane)
{
    GeomObject* surface = AddObject("Water_01", {MakeMaterial("Water", {})}, 10);
    Material* plain = MakeMaterial("Plain", {});
    tuning.GetValue("Water.ClipPlaneShift", 1.0f);
    // A full blue background gives 0x0000FF, so any other colour in the middle means that the
    // object was drawn.
    tuning.GetValue("Water.ReflectionTexture.BackgroundColor.b", 1.0f);
    // Seen straight down from above the water, the mirror image lies under the camera's centre.
    const struct
    {
        const char* name;
        float z;
        bool seen;
    } cases[] = {{"Abovewater_High", 20, true}, {"Abovewater_Low", 0, false}};
    for (const auto& c : cases)
    {
        ShallowWater water;
        GeomObject* object = AddObject(c.name, {plain}, c.z);
        InitFull(water, surface);
        water.AddReflectedObject(object);
        // Called for the rendering alone; the count does not matter here.
        DrawsOfTexturePasses(water);
        IDirect3DSurface9* level = nullptr;
        SurfacePixels pixels;
        ASSERT_EQ(D3D_OK, water.GetReflectionTarget().GetTexture()->GetSurfaceLevel(0, &level));
        TestDevice::ReadPixels(device, level, pixels);
        level->Release();
        ASSERT_FALSE(pixels.pixels.empty());
        const D3DCOLOR centre = pixels.RgbAt(pixels.width / 2, pixels.height / 2);
        // The lit box may come out in any shade, so the centre is merely compared with the
        // background.
        EXPECT_EQ(c.seen, centre != 0x0000FF) << c.name << std::hex << " 0x" << centre;
        // The corner must stay background in both cases, which shows that the box does not fill
        // the target and that the clear colour is the one assumed above.
        EXPECT_EQ(0x0000FFu, pixels.RgbAt(0, 0)) << c.name;
        object->SetVisible(false, false);
    }
}
