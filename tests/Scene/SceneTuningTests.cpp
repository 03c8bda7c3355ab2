// Tests of the scene's tuning registration: the parameters of its lights with their values and
// what a change sets, the materials' technique variables and the shared bump-group parameters,
// effect updates, and a tree that outlives the scene.
#include "Scene/Scene.h"

#include "Graphics/Effect.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Scene/SceneFixture.h"
#include "Utils/TuningControl.h"

#include <limits>
#include <memory>

namespace
{
using namespace PackMessages;

// One technique whose variable Gloss follows the tuning parameter Gloss.
const char kGlossPass[] =
    R"(<PixelShaderConstant Type="Float4" Value="Variable:Gloss" ParamX="Gloss"/>)";

class SceneTuningTest : public SceneTest
{
protected:
    void SetUp() override
    {
        SceneTest::SetUp();
        // Written before a test adds its materials, so that their technique can have the variable
        // Gloss.
        files.Write("Tuned.xml",
                    MaterialEffectFiles::Text("BasicTuned", {},
                                              {MaterialEffectFiles::LitPass() + kGlossPass}));
    }

    // A pack of one light, loaded into the test's scene.
    Light* LoadLight(const std::string& name)
    {
        // The light goes through a pack file and the scene's own loading, so the tests start from
        // values that were really read.
        ScenePack::Scene pack;
        ScenePack::Light* message = AddLight(pack, name);
        SetColor(message->mutable_diffuse(), 0.1f, 0.2f, 0.3f);
        message->set_range(300);
        message->set_attenlinear(0.5f);
        message->set_attenquad(0.25f);
        WritePack("Light.SSS", pack);
        scene->Load("Light.SSS", nullptr);
        // Null if loading gave no light; otherwise the last light of the scene.
        return scene->GetLights().empty() ? nullptr : scene->GetLights().back();
    }

    Material* AddMaterial(const std::string& name)
    {
        Material* material = new Material();
        material->name = name;
        scene->AddMaterial(material);
        return material;
    }

    static float Gloss(Material& material)
    {
        Technique* technique = material.GetTechnique();
        // The parameter drives the x component. A material without a technique gives -1, which no
        // test expects as a value.
        return technique ? technique->GetVariable("Gloss")->vector.x : -1;
    }

    void Set(const std::string& path, float value)
    {
        // Writing through the reference changes only the tree. The links must be called afterwards
        // for the lights and materials to receive the new value.
        tuning.GetValueRef(path) = value;
        tuning.CallLinks(path);
    }

    MaterialEffectFiles files;
    TuningControl tuning;
};
} // namespace

TEST_F(SceneTuningTest, ALightIsPublishedUnderItsNameWithItsOwnValues)
{
    Light* light = LoadLight("Street Lamp.01");
    ASSERT_NE(nullptr, light);
    scene->RegisterLightsInTuning("Scene.", tuning);
    // The dot separates the levels of a path, so the dot and the space of the light's name both
    // become underscores.
    const std::string base = "Scene.Street_Lamp_01.";
    const struct
    {
        const char* path;
        float value;
    } kValues[] = {{"AttenuationConst", 1},
                   {"AttenuationLinear", 0.5f},
                   {"AttenuationQuadratic", 0.25f},
                   {"Range", 300},
                   {"ShaderAttenuationSmooth", 0},
                   {"Enable", 1},
                   {"Color.r", 0.1f},
                   {"Color.g", 0.2f},
                   {"Color.b", 0.3f}};
    for (const auto& c : kValues)
    {
        SCOPED_TRACE(c.path);
        // Exists has to be asked first: GetValueRef also accepts paths that nothing has
        // registered, so reading the value alone would not prove that the light published it.
        ASSERT_TRUE(tuning.Exists(base + c.path));
        EXPECT_EQ(c.value, tuning.GetValueRef(base + c.path));
    }

    Set(base + "AttenuationLinear", 2);
    Set(base + "Range", 50);
    Set(base + "ShaderAttenuationSmooth", 0.7f);
    // The constant and quadratic factors were not set and must keep their loaded values, which
    // shows that each parameter reaches its own field.
    EXPECT_EQ(1.0f, light->light.Attenuation0);
    EXPECT_EQ(2.0f, light->light.Attenuation1);
    EXPECT_EQ(0.25f, light->light.Attenuation2);
    EXPECT_EQ(50.0f, light->range);
    // The device light keeps the range it was loaded with.
    EXPECT_EQ(300.0f, light->light.Range);
    EXPECT_EQ(0.7f, light->shaderAttenuationSmoothness);
}

TEST_F(SceneTuningTest, AColourChangeSetsDiffuseAndSpecularOpaque)
{
    Light* light = LoadLight("Lamp");
    ASSERT_NE(nullptr, light);
    // A specular colour unlike the diffuse one, with alpha 0.5, shows that the change overwrites
    // all four components.
    light->light.Specular = {0.9f, 0.9f, 0.9f, 0.5f};
    scene->RegisterLightsInTuning("Scene.", tuning);
    Set("Scene.Lamp.Color.g", 0.8f);
    // Only green was set. Red and blue come from the values the light was registered with, and
    // alpha becomes 1.
    const D3DCOLORVALUE expected = {0.1f, 0.8f, 0.3f, 1};
    for (const D3DCOLORVALUE& colour : {light->light.Diffuse, light->light.Specular})
    {
        EXPECT_EQ(expected.r, colour.r);
        EXPECT_EQ(expected.g, colour.g);
        EXPECT_EQ(expected.b, colour.b);
        EXPECT_EQ(expected.a, colour.a);
    }
}

// The light is on above one half, and when the value is not a number.
TEST_F(SceneTuningTest, EnableSwitchesTheLightAsSoonAsItRegistersAndOnEveryChange)
{
    // The limit 0.5 itself is off. Every ordered comparison with NaN is false, so the rule has to
    // be "off at 0.5 or below"; written as "on above 0.5" it would fail the last row.
    const struct
    {
        float value;
        bool on;
    } kCases[] = {{0, false},
                  {0.5f, false},
                  {0.51f, true},
                  {1, true},
                  {-std::numeric_limits<float>::infinity(), false},
                  {std::numeric_limits<float>::quiet_NaN(), true}};
    Light* light = LoadLight("Lamp");
    ASSERT_NE(nullptr, light);
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.value);
        TuningControl tree;
        // The value is in the tree before the light registers. Registration must keep it and apply
        // it at once, instead of publishing the light's own state over it.
        tree.GetValueRef("Scene.Lamp.Enable") = c.value;
        // The light starts in the opposite state, so the expected one can only come from the
        // registration.
        light->switchedOn = !c.on;
        scene->RegisterLightsInTuning("Scene.", tree);
        EXPECT_EQ(c.on, light->switchedOn);

        tuning.GetValueRef("Scene.Lamp.Enable") = 1;
        scene->RegisterLightsInTuning("Scene.", tuning);
        // The state is turned round again after registering, so here only the link called by Set
        // can bring the expected one.
        light->switchedOn = !c.on;
        Set("Scene.Lamp.Enable", c.value);
        EXPECT_EQ(c.on, light->switchedOn);
    }
}

TEST_F(SceneTuningTest, BumpMaterialsOfOneGroupShareEachVariable)
{
    // The group is the part between the first two underscores, and the case of the prefix does not
    // count. Bump_Snow_Road and bump_Snow_Field_2 therefore share BumpMaterials.Snow, while
    // Bump_Rock_Cliff has a group of its own.
    Material* road = AddMaterial("Bump_Snow_Road");
    Material* field = AddMaterial("bump_Snow_Field_2");
    Material* rock = AddMaterial("Bump_Rock_Cliff");
    Material* plain = AddMaterial("Plain");
    scene->RegisterMaterialsInTuning("Scene.", tuning);
    ASSERT_TRUE(tuning.HasLinks("Scene.Materials.Plain.Gloss"));

    Set("BumpMaterials.Snow.Gloss", 0.75f);
    Set("Scene.Materials.Plain.Gloss", 0.25f);
    EXPECT_EQ(0.75f, Gloss(*road));
    EXPECT_EQ(0.75f, Gloss(*field));
    // The Rock group was not set, so its material still has 0.
    EXPECT_EQ(0.0f, Gloss(*rock));
    EXPECT_EQ(0.25f, Gloss(*plain));
}

TEST_F(SceneTuningTest, AMaterialAddedLaterIsBoundAtTheNextEffectUpdate)
{
    AddMaterial("Plain");
    // Without a tuning tree an update touches no tree.
    scene->OnEffectUpdate(std::weak_ptr<Effect>());
    EXPECT_FALSE(tuning.Exists("Scene.Materials.Plain.Gloss"));

    // From here on the scene has a tree to bind its materials to when effects are updated.
    scene->SetTuning(&tuning);
    scene->RegisterMaterialsInTuning("Scene.", tuning);
    Material* late = AddMaterial("Bump_Late_Wall");
    // Adding a material does not bind it yet; that is left to the update below.
    EXPECT_FALSE(tuning.HasLinks("BumpMaterials.Late.Gloss"));
    // Both values are written without calling the links, so only the effect update can carry them
    // to the materials. It must do so for the one registered before as well as for the late one.
    tuning.GetValueRef("Scene.Materials.Plain.Gloss") = 0.5f;
    tuning.GetValueRef("BumpMaterials.Late.Gloss") = 0.25f;
    scene->OnEffectUpdate(std::weak_ptr<Effect>());
    EXPECT_EQ(0.5f, Gloss(*scene->GetMaterial("Plain")));
    EXPECT_EQ(0.25f, Gloss(*late));
    // A bump material is bound under its group only, not under its own name too.
    EXPECT_FALSE(tuning.HasLinks("Scene.Materials.Bump_Late_Wall.Gloss"));
}

// The tree outlives the scene: nothing may call into its lights and materials any more.
TEST_F(SceneTuningTest, NoLinkOutlivesTheScene)
{
    LoadLight("Lamp");
    AddMaterial("Bump_Snow_Road");
    AddMaterial("Plain");
    // A link from outside the scene on a path that the light uses as well. The scene must remove
    // its own links, not everything on the path.
    tuning.AddParameterLink("Scene.Lamp.Range", [](float) {});
    scene->RegisterLightsInTuning("Scene.", tuning);
    scene->RegisterMaterialsInTuning("Scene.", tuning);
    // Destroys the scene with its lights and materials while the tree is still in use.
    scene.reset();
    for (const char* path : {"Scene.Lamp.Color.g", "Scene.Lamp.Enable",
                             "Scene.Materials.Plain.Gloss", "BumpMaterials.Snow.Gloss"})
        EXPECT_FALSE(tuning.HasLinks(path)) << path;
    EXPECT_TRUE(tuning.HasLinks("Scene.Lamp.Range"));
    // Runs whatever links are left; one that still pointed into the scene would reach a destroyed
    // object here.
    tuning.CallAllLinks();
}
