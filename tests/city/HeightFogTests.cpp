// Tests of the exponential height fog's set-up and its effect variables: which effects are
// collected, what is written into them, the missing-variable line and the on/off switch.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "RenderFeatures/WaterParticleSystem.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Each test builds a city app over effect and pack files written for it, runs InitScene, and then
// reads the fog vectors back from the effects themselves. The path under test runs from the
// "Fog.ExpHeightFog" tuning keys through ApplyExpHeightFog into the variables of the collected
// effects. Storing a tuning value changes no effect by itself, so the tests store first and then
// apply, switch or report a change. This list of names is shared by the effects written to files
// and those built in memory, so both kinds declare the same five variables.
const char* const kFogVariables[] = {"FogParams2", "FogParams3", "Wave1Params", "Wave2Params",
                                     "SceneSizeFog"};

class HeightFogApp : public CityTestApp
{
public:
    using CopperGlen::ApplyExpHeightFog;
    using CopperGlen::CollectHeightFogEffects;
    using CopperGlen::InitExpHeightFog;
    using CopperGlen::m_Halos;
    using CopperGlen::m_HeightFogMaterials;
    using CopperGlen::m_Impostors;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_pSkyboxScene;
    using CopperGlen::m_WaterParticleSystems;
    using CopperGlen::SwitchExpHeightFog;

    Material* MaterialOf(const std::string& name) { return m_pMainScene->GetMaterial(name); }
    // The material drawn with another effect from its next use on.
    void Retemplate(const std::string& name, const std::string& effect)
    {
        // Setting the template alone leaves the old technique in place. The dirty flag makes the
        // next GetTechnique rebuild it, and until then the material still holds its earlier
        // effect.
        Material* material = MaterialOf(name);
        material->technique.SetEffectNameTemplate(effect);
        material->dirty = true;
    }
    static D3DXVECTOR4 Value(Effect& effect, const char* variable)
    {
        // A missing variable reads as four times -1, which no test expects as a fog value. A
        // cleared vector, all zeros, can thus be told from one that was never declared.
        EffectVariablePtr found = effect.FindVariable(variable);
        return found ? found->vector : D3DXVECTOR4(-1, -1, -1, -1);
    }
    D3DXVECTOR4 Value(const std::string& material, const char* variable)
    {
        // GetTechnique comes first because it rebuilds a dirty material. Without it the value
        // would be read from the effect the material had before Retemplate.
        MaterialOf(material)->GetTechnique();
        return Value(MaterialOf(material)->technique.GetEffect(), variable);
    }
    void Set(const std::string& key, float value)
    {
        // GetValueRef creates a missing key, so a misspelt one would raise no error here and just
        // leave the fog as it was.
        GetTuningControl().GetValueRef("Fog.ExpHeightFog." + key) = value;
    }
};

// A pass declaring the named vector variables as pixel constants.
std::string PassWith(const std::vector<const char*>& variables)
{
    // Each variable takes its place in the list as its register: with all five names, "FogParams2"
    // gets register 0 and "SceneSizeFog" register 4. An empty list gives the plain lit pass.
    std::string pass = MaterialEffectFiles::LitPass();
    for (size_t i = 0; i < variables.size(); ++i)
        pass += "<PixelShaderConstant Type=\"Float4\" Register=\"" + std::to_string(i) +
                "\" Value=\"Variable:" + variables[i] + "\"/>";
    return pass;
}

// An effect declaring one fog variable the card and particle effects hold, as a render feature
// would have loaded it.
Effect FeatureEffect(const std::string& name, bool fogged)
{
    // With fogged set, the technique declares all five names of kFogVariables; without it, none of
    // them, which is what keeps such an effect out of the collected set.
    Effect effect;
    effect.SetName(name);
    Technique technique;
    if (fogged)
        for (const char* variable : kFogVariables)
            technique.DeclareVariable(variable, 0, "", "", "", "");
    EffectPass pass;
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, technique.GetVariable("Factor"));
    technique.AddPass(pass);
    // The technique is pushed last because push_back stores a copy: a pass or variable added to
    // the local one afterwards would not reach the effect.
    effect.GetTechniques().push_back(technique);
    return effect;
}

// The main scene's boxes and the sky box, all drawn with "CG.Basic", which declares the five
// fog variables; "CG.Plain" declares none and "CG.HalfFogged" only "FogParams2".
class HeightFogTest : public CitySceneTest
{
protected:
    void SetUp() override
    {
        // This calls SceneTest::SetUp directly, so any set-up CitySceneTest adds of its own is
        // skipped, and the city files are written by the explicit call below.
        SceneTest::SetUp();
        WriteCityFiles();
        m_pEffects = std::make_unique<MaterialEffectFiles>();
        const std::vector<const char*> all(std::begin(kFogVariables), std::end(kFogVariables));
        m_pEffects->Write("B.xml", MaterialEffectFiles::Text("CG.Basic", {}, {PassWith(all)}));
        m_pEffects->Write("P.xml", MaterialEffectFiles::Text("CG.Plain", {}, {PassWith({})}));
        m_pEffects->Write(
            "H.xml", MaterialEffectFiles::Text("CG.HalfFogged", {}, {PassWith({"FogParams2"})}));
        ScenePack::Scene main;
        // One material for each box lets a test move "Late_paint" to another effect while the
        // other two stay on "CG.Basic" for comparison.
        for (const char* name : {"Road_asphalt", "Wall_brick", "Late_paint"})
        {
            PackMessages::AddMaterial(main, name);
            PackMessages::AddBoxMesh(PackMessages::AddNode(main, std::string("Box_") + name),
                                     {0, 0, 0}, {1, 1, 1}, name);
        }
        WritePack("CopperGlen.SSS", main);
        // The sky box takes the sky's own effect; the cloud keeps the fogged one.
        ScenePack::Scene sky;
        for (const char* name : {"Sky", "Cloud"})
            PackMessages::AddMaterial(sky, name);
        PackMessages::AddBoxMesh(PackMessages::AddNode(sky, "Skybox_01"), {-5, -5, -5}, {5, 5, 5},
                                 "Sky");
        PackMessages::AddBoxMesh(PackMessages::AddNode(sky, "Cloud_01"), {0, 0, 4}, {1, 1, 5},
                                 "Cloud");
        WritePack("Skybox.sss", sky);
    }
    void TearDown() override
    {
        // Released in the reverse order of SetUp, while what SceneTest set up is still in place.
        m_pEffects.reset();
        SceneTest::TearDown();
    }

    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa". An empty part would match at each position, so callers pass real text.
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
            ++count;
        return count;
    }

    // Held for the whole test, since a material given a new template after InitScene still has to
    // find "CG.Plain" or "CG.HalfFogged".
    std::unique_ptr<MaterialEffectFiles> m_pEffects;
};
} // namespace

TEST_F(HeightFogTest, SetUpCreatesTheMissingKeysAndWritesThemIntoEveryFoggedMaterial)
{
    // One key is stored before InitScene to show that set-up fills in missing keys without
    // overwriting present ones: HeightMax stays 7, where an untouched city gets 10.
    HeightFogApp app;
    app.GetTuningControl().GetValueRef("Fog.ExpHeightFog.HeightMax") = 7;
    app.InitScene();
    TuningControl& tuning = app.GetTuningControl();
    const struct
    {
        const char* key;
        float value;
    } created[] = {{"HeightMax", 7}, {"Density", 0.01f}, {"Opacity", 1}, {"FogFalloff", 0.3f}};
    for (const auto& c : created)
    {
        // Existence is checked before the value is read, because GetValueRef would itself create
        // the key and hide that set-up had not.
        ASSERT_TRUE(tuning.Exists(std::string("Fog.ExpHeightFog.") + c.key)) << c.key;
        EXPECT_FLOAT_EQ(c.value, tuning.GetValueRef(std::string("Fog.ExpHeightFog.") + c.key))
            << c.key;
    }
    EXPECT_TRUE(tuning.Exists("Fog.ExpHeightFog.Wave2.Scale")) << "applying creates the rest";

    ASSERT_NE(nullptr, app.m_pSkyboxScene);
    Material* cloud = app.m_pSkyboxScene->GetMaterial("Cloud");
    for (Material* material : {app.MaterialOf("Road_asphalt"), app.MaterialOf("Late_paint"), cloud})
        EXPECT_EQ(1u, app.m_HeightFogMaterials.count(material)) << material->GetName();
    // The sky's own effect is not among the collected ones although its scene is searched: the
    // cloud from the same pack is found.
    EXPECT_EQ(0u, app.m_HeightFogMaterials.count(app.m_pSkyboxScene->GetMaterial("Sky")));
    // The order is Opacity, Density, HeightMin, HeightMax, so the defaults 1, 0.01 and 0 are
    // followed by the stored 7.
    EXPECT_EQ(D3DXVECTOR4(1, 0.01f, 0, 7), app.Value("Wall_brick", "FogParams2"));
    EXPECT_EQ(D3DXVECTOR4(0, 0.3f, 0, 0), app.Value("Wall_brick", "FogParams3"));
    EXPECT_EQ(std::string::npos, NewLog().find("Can't find variable")) << NewLog();
}

TEST_F(HeightFogTest, ApplyingPacksTheTuningIntoTheFiveVectors)
{
    HeightFogApp app;
    app.InitScene();
    // Nearly all the values differ, and those sharing a vector always do, so a swapped component
    // shows up as a mismatch.
    const struct
    {
        const char* key;
        float value;
    } keys[] = {{"Opacity", 0.75f},       {"Density", 0.0016f},      {"HeightMin", -1},
                {"HeightMax", 7},         {"UseFogMapHeight", 0.2f}, {"FogFalloff", 0.5f},
                {"UseFogMapColor", 0.3f}, {"Wave1.Speed.x", 1},      {"Wave1.Speed.y", 2},
                {"Wave1.Height", 3},      {"Wave1.Scale", 4},        {"Wave2.Speed.x", 5},
                {"Wave2.Speed.y", 6},     {"Wave2.Height", 7},       {"Wave2.Scale", 8},
                {"SceneSize.x", 100},     {"SceneSize.y", 200},      {"SceneDispl.x", 10},
                {"SceneDispl.y", 20}};
    for (const auto& k : keys)
        app.Set(k.key, k.value);
    // One apply carries all nineteen keys over. SceneSize.y is negated on the way, 200 becoming
    // -200, while SceneSize.x and both displacements keep their sign.
    app.ApplyExpHeightFog();
    const struct
    {
        const char* variable;
        D3DXVECTOR4 value;
    } expected[] = {
        {"FogParams2", {0.75f, 0.0016f, -1, 7}}, {"FogParams3", {0.2f, 0.5f, 0.3f, 0}},
        {"Wave1Params", {1, 2, 3, 4}},           {"Wave2Params", {5, 6, 7, 8}},
        {"SceneSizeFog", {100, -200, 10, 20}},
    };
    for (const auto& e : expected)
        EXPECT_EQ(e.value, app.Value("Road_asphalt", e.variable)) << e.variable;
}

TEST_F(HeightFogTest, AMaterialRebuiltFromADirtyStateIsFoundByItsNewEffect)
{
    HeightFogApp app;
    app.InitScene();
    app.Retemplate("Late_paint", "Plain.*");
    app.MaterialOf("Late_paint")->GetTechnique();
    // The first set-up already entered "Late_paint", so the set is emptied to make sure that the
    // count below comes from the second one.
    app.m_HeightFogMaterials.clear();
    app.InitExpHeightFog();
    EXPECT_EQ(0u, app.m_HeightFogMaterials.count(app.MaterialOf("Late_paint")));
    EXPECT_EQ(1u, app.m_HeightFogMaterials.count(app.MaterialOf("Road_asphalt")));

    // Dirty again, now towards an effect with the fog: set-up prepares it before it looks.
    app.Retemplate("Late_paint", "HalfFogged.*");
    // The case means something only while the material is still dirty; a GetTechnique call before
    // this point would have rebuilt it already.
    ASSERT_TRUE(app.MaterialOf("Late_paint")->dirty);
    app.InitExpHeightFog();
    EXPECT_EQ(1u, app.m_HeightFogMaterials.count(app.MaterialOf("Late_paint")));
    EXPECT_EQ(D3DXVECTOR4(1, 0.01f, 0, 10), app.Value("Late_paint", "FogParams2"));
}

TEST_F(HeightFogTest, AnEffectLackingVariablesLogsOneLineForEachAtEveryApply)
{
    HeightFogApp app;
    app.InitScene();
    app.Retemplate("Late_paint", "HalfFogged.*");
    // InitScene logged nothing of this kind, as all the boxes then had the full effect. This
    // set-up makes the first apply that meets "CG.HalfFogged".
    app.InitExpHeightFog();
    app.Set("Density", 0.5f);
    app.ApplyExpHeightFog();
    const std::string log = NewLog();
    for (const char* variable : {"FogParams3", "Wave1Params", "Wave2Params", "SceneSizeFog"})
    {
        const std::string line = std::string("Error: Can't find variable \"") + variable +
                                 "\" in effect \"CG.HalfFogged\"\n";
        EXPECT_EQ(2u, Count(log, line)) << line << log;
    }
    // Four missing variables times two applies gives eight, so no other effect adds a line.
    EXPECT_EQ(8u, Count(log, "Can't find variable")) << "one apply at set-up, one here";
    EXPECT_FLOAT_EQ(0.5f, app.Value("Late_paint", "FogParams2").y) << "the rest is still written";
}

TEST_F(HeightFogTest, TheCardAndParticleEffectsJoinWhenTheyDeclareTheFog)
{
    HeightFogApp app;
    app.InitScene();
    // These effects are put in after InitScene, so the collecting has to look at the render
    // features afresh on each call.
    app.m_Halos.GetCardEffect().GetEffect() = FeatureEffect("CG.InstHalos", true);
    auto fogged = std::make_shared<CWaterParticleSystem>("Fogged");
    auto plain = std::make_shared<CWaterParticleSystem>("Plain");
    fogged->GetRenderer().GetEffect() = FeatureEffect("CG.WaterParticle", true);
    plain->GetRenderer().GetEffect() = FeatureEffect("CG.Other", false);
    app.m_WaterParticleSystems = {fogged, plain};
    app.m_Impostors.GetGroups().emplace_back(nullptr, ImpostorGroup::MeshList());
    app.m_Impostors.GetGroups()[0].GetCardEffect().GetEffect() =
        FeatureEffect("CG.InstImpostor", true);

    const std::set<Effect*> effects = app.CollectHeightFogEffects();
    EXPECT_EQ(1u, effects.count(&app.m_Halos.GetCardEffect().GetEffect()));
    EXPECT_EQ(1u, effects.count(&fogged->GetRenderer().GetEffect()));
    EXPECT_EQ(0u, effects.count(&plain->GetRenderer().GetEffect()));
    EXPECT_EQ(1u, effects.count(app.m_Impostors.GetEffects()[0]));
    app.Set("SceneSize.y", 200);
    app.ApplyExpHeightFog();
    // SceneSize.x and both displacements were never stored and come out as 0; the stored 200
    // arrives negated.
    EXPECT_EQ(D3DXVECTOR4(0, -200, 0, 0),
              HeightFogApp::Value(*app.m_Impostors.GetEffects()[0], "SceneSizeFog"));
    // The hand-made systems and the group without a scene object are taken out before the app is
    // destroyed, so its destructor does not meet them.
    app.m_WaterParticleSystems.clear();
    app.m_Impostors.GetGroups().clear();
}

TEST_F(HeightFogTest, SwitchingOffClearsTheDensitiesAndOnRestoresTheFirstCallsValues)
{
    HeightFogApp app;
    app.InitScene();
    app.m_Halos.GetCardEffect().GetEffect() = FeatureEffect("CG.InstHalos", true);
    TuningControl& tuning = app.GetTuningControl();
    tuning.GetValueRef("Fog.Density") = 0.0022f;
    app.Set("Opacity", 0.9f);
    app.Set("Density", 0.0016f);
    app.Set("HeightMin", 1);
    app.Set("HeightMax", 7);
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    // Direct3D 9 keeps the fog density as a float's bits in a DWORD render state. Copying the
    // bytes recovers the number, where a plain conversion would turn the bit pattern into a huge
    // integer value.
    const auto density = [&cache]
    {
        float value;
        const DWORD bits = cache.GetRenderState(D3DRS_FOGDENSITY);
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    Effect& halos = app.m_Halos.GetCardEffect().GetEffect();
    const D3DXVECTOR4 first(0.9f, 0.0016f, 1, 7);

    // This first call remembers the tuning as it stands, 0.9, 0.0016, 1 and 7 with a scene density
    // of 0.0022, and then writes zeros.
    app.SwitchExpHeightFog(false);
    EXPECT_EQ(0.0f, density());
    for (const char* material : {"Road_asphalt", "Wall_brick", "Late_paint"})
        EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 0), app.Value(material, "FogParams2")) << material;
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 0), HeightFogApp::Value(halos, "FogParams2"));

    // Later edits reach the effects through an apply, but the switch keeps the first values;
    // the other vectors keep what the apply wrote.
    app.Set("Density", 0.05f);
    app.Set("FogFalloff", 0.25f);
    float edited = 0.05f;
    // The reported key is Density, yet FogFalloff reaches the effects as well, because a change
    // applies all the vectors. It does so even while the fog is switched off.
    app.OnTuningChanged("Fog.ExpHeightFog.Density", edited);
    EXPECT_FLOAT_EQ(0.05f, app.Value("Wall_brick", "FogParams2").y);
    tuning.GetValueRef("Fog.Density") = 0.5f;
    // Neither the 0.5 now in "Fog.Density" nor the edited 0.05 is read here; both densities return
    // to what the first call remembered.
    app.SwitchExpHeightFog(true);
    EXPECT_FLOAT_EQ(0.0022f, density());
    EXPECT_EQ(first, app.Value("Wall_brick", "FogParams2"));
    EXPECT_EQ(first, HeightFogApp::Value(halos, "FogParams2"));
    EXPECT_FLOAT_EQ(0.25f, app.Value("Wall_brick", "FogParams3").y);
}
