// Tests of the effect choice of a material: the effect found for the present maps, the set name
// and the template, the slots pack maps fill, the OmniPass pass scheme per light count, a meta
// effect built with the material's mix parameters, and copies that bind in their own technique.
#include "Graphics/GraphicsTest.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/MaterialImages.h"
#include "Graphics/MultipassDepthBias.h"
#include "ScenePack/Scene.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs materials against small effect files and checks which effect they choose, how many passes
// it gives and what those passes write. Each test writes its effect files before a material first
// asks for a technique, because the choice is made among the effects on hand. GetTechnique or
// BeginTechnique prepares the technique, and ApplyPass then writes variables and render states,
// which are read back from the technique and the state cache. Lights reach the materials through
// the slots of that shared cache.
struct PackMap
{
    const char* typeName;
    // A 2 on a Diffuse map combines an Alpha map that comes after it, so the choice sees Diffuse
    // alone. With Alpha first nothing is combined, and BasicDiffuseAlpha is chosen.
    int addressModes;
};

struct ChoiceCase
{
    const char* name;
    std::vector<PackMap> maps;
    // Effects whose names start with the set name and a dot come first: with CG, the template
    // Basic.* finds CG.BasicDiffuse, and with an empty set name it finds BasicDiffuse.
    const char* setName;
    const char* pattern;
    const char* chosen; // the effect's name; "" for none
    // Looked for as a part of the log, while null demands an empty log.
    const char* logged; // null: nothing
};

class MaterialChoiceTest : public GraphicsTest, public ::testing::WithParamInterface<ChoiceCase>
{
protected:
    // Being a member, it is destroyed before the GraphicsTest base, so its effect manager goes
    // first.
    MaterialEffectFiles files;
};

TEST_P(MaterialChoiceTest, TheEffectFitsTheMapsTheSetAndTheTemplate)
{
    const ChoiceCase& c = GetParam();
    // All five effects exist in every case, so a choice has to beat real rivals. With Diffuse and
    // Light present, both BasicDiffuse and BasicDiffuseLight would do, and the one that uses more
    // of the maps is expected.
    const std::string pass = MaterialEffectFiles::LitPass();
    files.Write("A.xml", MaterialEffectFiles::Text("BasicDiffuse", {"Diffuse"}, {pass}));
    files.Write("B.xml",
                MaterialEffectFiles::Text("BasicDiffuseLight", {"Diffuse", "Light"}, {pass}));
    files.Write("C.xml", MaterialEffectFiles::Text("CG.BasicDiffuse", {"Diffuse"}, {pass}));
    files.Write("D.xml", MaterialEffectFiles::Text("GlassDiffuse", {"Diffuse"}, {pass}));
    files.Write("E.xml",
                MaterialEffectFiles::Text("BasicDiffuseAlpha", {"Diffuse", "Alpha"}, {pass}));
    EffectManager::Instance()->SetMaterialSetName(c.setName);
    MaterialImages images;
    ScenePack::Material message;
    message.set_name("Brick");
    for (const PackMap& map : c.maps)
        MaterialImages::AddMap(message, map.typeName, "mask.bmp", 0, map.addressModes);
    Material material(message, images.Table(), device);
    material.SetEffectNameTemplate(c.pattern);

    const bool found = material.GetTechnique() != nullptr;
    // The effect is asked for its name only after a successful choice; a failed one counts as an
    // empty name.
    EXPECT_EQ(std::string(c.chosen), found ? material.technique.GetEffect().GetName() : "");
    if (c.logged)
        EXPECT_NE(std::string::npos, NewLog().find(c.logged)) << NewLog();
    else
        EXPECT_EQ("", NewLog());
}

// NoFit fails because all five effects need Diffuse. In UnknownMapType the Projection map is
// logged and left out, and the choice goes on with Diffuse. The case names become test names, so
// they must be unique and hold just letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Choice, MaterialChoiceTest,
    ::testing::Values(
        ChoiceCase{"Diffuse", {{"Diffuse", 0}}, "", "Basic.*", "BasicDiffuse", nullptr},
        ChoiceCase{"DiffuseAndLight",
                   {{"Diffuse", 0}, {"Light", 0}},
                   "",
                   "Basic.*",
                   "BasicDiffuseLight",
                   nullptr},
        ChoiceCase{"SetFirst", {{"Diffuse", 0}}, "CG", "Basic.*", "CG.BasicDiffuse", nullptr},
        ChoiceCase{"Template", {{"Diffuse", 0}}, "", "Glass.*", "GlassDiffuse", nullptr},
        ChoiceCase{"AlphaCombinedIntoDiffuse",
                   {{"Diffuse", 2}, {"Alpha", 0}},
                   "",
                   "Basic.*",
                   "BasicDiffuse",
                   nullptr},
        ChoiceCase{"AlphaBeforeDiffuseStaysApart",
                   {{"Alpha", 0}, {"Diffuse", 2}},
                   "",
                   "Basic.*",
                   "BasicDiffuseAlpha",
                   nullptr},
        ChoiceCase{"NoFit",
                   {{"Light", 0}},
                   "",
                   "Basic.*",
                   "",
                   "Brick: FAILED to find suitable effect \"Basic.*\" with maps: Light\n"},
        ChoiceCase{"BadTemplate",
                   {{"Diffuse", 0}},
                   "",
                   "(Basic",
                   "",
                   "Error: invalid effect name pattern \"(Basic\"\n"},
        ChoiceCase{"UnknownMapType",
                   {{"Diffuse", 0}, {"Projection", 0}},
                   "",
                   "Basic.*",
                   "BasicDiffuse",
                   "ERROR: material Brick, unknown map id Projection\n"}),
    [](const auto& info) { return std::string(info.param.name); });

class OmniPassTest : public GraphicsTest
{
protected:
    // Resets whole slots, since EnableSlots touches just the enabled flags and would leave
    // positions and colours set by a test in place.
    void TearDown() override
    {
        for (unsigned slot = 0; slot < 8; ++slot)
            cache->GetLightSlot(slot) = DeviceStateCache::LightSlot();
        cache->SetEnabledLightCount(0);
        cache->ClearCurrentLights();
    }

    // The count is taken from the list and not from the flags, so the slots must be distinct and
    // below 8: {1, 1} would switch on one light but count two.
    void EnableSlots(const std::vector<unsigned>& enabled)
    {
        for (unsigned slot = 0; slot < 8; ++slot)
            cache->GetLightSlot(slot).enabled = 0;
        for (unsigned slot : enabled)
            cache->GetLightSlot(slot).enabled = 1;
        cache->SetEnabledLightCount(static_cast<int>(enabled.size()));
    }

    MaterialEffectFiles files;
};

// One ambient pass, then the two light passes once for every enabled light.
TEST_F(OmniPassTest, PassesCountAmbientThenTwoForEveryLight)
{
    const std::string pass = MaterialEffectFiles::LitPass();
    files.Write("Omni.xml",
                MaterialEffectFiles::Text("OmniDiffuse", {"Diffuse"}, {pass, pass}, "OmniPass"));
    files.Write("Ambient.xml", MaterialEffectFiles::Text("BasicDiffuse", {"Diffuse"}, {pass}));
    MaterialImages images;
    ScenePack::Material message;
    message.set_name("Lamp");
    MaterialImages::AddMap(message, "Diffuse", "mask.bmp");
    Material material(message, images.Table(), device);
    material.SetEffectNameTemplate("Omni.*");
    ASSERT_NE(nullptr, material.GetTechnique());
    EXPECT_TRUE(material.technique.IsOmniPass());
    EXPECT_EQ("BasicDiffuse", material.technique.GetAmbientEffectName());

    const std::vector<std::vector<unsigned>> lightSets = {{}, {2}, {1, 3}, {0, 4, 7}};
    for (const std::vector<unsigned>& lights : lightSets)
    {
        EnableSlots(lights);
        // The lone pass of BasicDiffuse is the ambient one, and the two OmniDiffuse passes repeat
        // for each light: three lights give 1 + 2 * 3 = 7.
        EXPECT_EQ(1 + 2 * static_cast<int>(lights.size()), material.BeginTechnique());
    }
    EnableSlots({1, 3});
    // With slots 1 and 3 on, the ambient pass 0 reports the first enabled slot, passes 1 and 2
    // belong to slot 1, passes 3 and 4 to slot 3, and pass 5 is past the end. BeginTechnique is
    // not called after the slots change, so the answer must follow the cache as it is now.
    const int expectedSlots[] = {1, 1, 1, 3, 3, -1};
    for (int p = 0; p < 6; ++p)
        EXPECT_EQ(expectedSlots[p], material.technique.GetLightForPass(p)) << p;

    SetMultipassDepthBias(0.25f);
    ASSERT_EQ(S_OK, material.ApplyPass(device, 0));
    EXPECT_EQ(1u, cache->GetRenderState(D3DRS_ZWRITEENABLE));
    // Lighting is off after the ambient pass although the effect's own pass text sets it to TRUE.
    EXPECT_EQ(FALSE, cache->GetRenderState(D3DRS_LIGHTING));
    ASSERT_EQ(S_OK, material.ApplyPass(device, 3));
    // A light pass draws over the depth that the ambient pass wrote, so it leaves depth writing
    // off and uses the bias. Render states are DWORDs, hence the comparison of the float's bits.
    EXPECT_EQ(0u, cache->GetRenderState(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(FloatBits(0.25f), cache->GetRenderState(D3DRS_DEPTHBIAS));
    // The bias is set by a free function and not through the cache, so TearDown does not reach it.
    SetMultipassDepthBias(0.001f);
    EXPECT_EQ("", NewLog());
}

// A list whose lights are all switched off still counts as lights: the preparation then writes
// the light variables from the first slot.
TEST_F(OmniPassTest, ThePreparationWritesTheFirstSlotsLightWhenTheListHoldsAnyLight)
{
    // Naming LightPosition in the pass is what gives the technique a variable of that name to look
    // up later.
    const std::string pass =
        MaterialEffectFiles::LitPass() +
        "<PixelShaderConstant Type=\"Float4\" Value=\"Variable:LightPosition\"/>";
    files.Write("Omni.xml", MaterialEffectFiles::Text("OmniLit", {}, {pass}, "OmniPass"));
    files.Write("Ambient.xml",
                MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
    // The slot gets a position but is not switched on, so a written value cannot come from an
    // enabled light.
    cache->GetLightSlot(0).light.Position = D3DXVECTOR3(7, 8, 9);
    const struct
    {
        const char* name;
        bool current;
        size_t listed;
        bool written;
    } cases[] = {
        {"no current lights", false, 0, false},
        {"an empty list", true, 0, false},
        {"every light switched off", true, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        cache->ClearCurrentLights();
        if (c.current)
        {
            LightSet lights;
            lights.listedCount = c.listed;
            cache->SetCurrentLights(lights);
        }
        // A new material for each case starts with a zero LightPosition, so a value from an
        // earlier case cannot pass for a written one.
        Material material;
        material.SetEffectNameTemplate("Omni.*");
        Technique* technique = material.GetTechnique();
        ASSERT_NE(nullptr, technique) << NewLog();
        EXPECT_EQ(c.written ? D3DXVECTOR4(7, 8, 9, 0) : D3DXVECTOR4(0, 0, 0, 0),
                  technique->GetVariable("LightPosition")->vector);
    }
}

// The Lua block prints the mix type into the pass, so the texture factor shows what was built.
const char* const kMixMetaEffect =
    "<Effect><Name>BasicMix</Name><Condition></Condition><Technique><Name>Mix</Name>"
    "<Pass><lua>print('<RenderState State=\"TextureFactor\" Value=\"' .. "
    "Variable.MatDiffMixType .. '\"/>')</lua></Pass></Technique></Effect>";

TEST_F(OmniPassTest, AMetaEffectIsBuiltWithTheMixParametersAndAgainWhenOneChanges)
{
    files.Write("Meta.xml", kMixMetaEffect);
    ScenePack::Material message;
    message.set_name("Mixed");
    message.set_metadata("{\"diffuseMixMode\": \"ADD\"}");
    Material material(message, TextureImageTable(), device);
    ASSERT_EQ(1, material.BeginTechnique()) << NewLog();
    ASSERT_EQ(S_OK, material.ApplyPass(device, 0));
    // The ADD of the metadata arrives in the Lua block as mix type 3.
    EXPECT_EQ(3u, cache->GetRenderState(D3DRS_TEXTUREFACTOR));

    material.userProperties["diffuseMixMode"] = "SCREEN";
    // Changing a variable that the Lua block has read marks the material dirty. ApplyPass then
    // rebuilds the effect without another BeginTechnique; the number is part of the generated
    // text, so 5 can only come from a new build.
    material.SetMetaVariable("MatDiffMixType", 5);
    EXPECT_TRUE(material.dirty);
    ASSERT_EQ(S_OK, material.ApplyPass(device, 0));
    EXPECT_EQ(5u, cache->GetRenderState(D3DRS_TEXTUREFACTOR));
    EXPECT_EQ("", NewLog());
}

// Every preparation copies the effect with new variables: the material's values must reach the
// technique it draws with, not the copy it drew with before.
TEST_F(OmniPassTest, MetaVariablesReachTheTechniqueOfEachPreparation)
{
    files.Write("Meta.xml", kMixMetaEffect);
    ScenePack::Material message;
    message.set_name("Mixed");
    Material material(message, TextureImageTable(), device);
    for (int value : {2, 4})
    {
        // The first value is set before a technique exists and the second after one has been drawn
        // with, so both the first binding and a rebinding are covered.
        material.SetMetaVariable("MatDiffMixType", value);
        ASSERT_EQ(S_OK, material.ApplyPass(device, 0)) << NewLog();
        const EffectVariablePtr drawn = material.GetTechnique()->FindVariable("MatDiffMixType");
        ASSERT_TRUE(drawn);
        // Compares the variable objects, not their values: a binding left on an earlier copy could
        // hold the same number.
        EXPECT_EQ(drawn, material.metaVariables["MatDiffMixType"].variable) << value;
        EXPECT_EQ(static_cast<DWORD>(value), drawn->dword) << value;
    }
    // A copy binds to its own technique, never into its source's.
    Material copy(material, "Copy");
    ASSERT_EQ(S_OK, copy.ApplyPass(device, 0));
    EXPECT_NE(copy.metaVariables["MatDiffMixType"].variable,
              material.metaVariables["MatDiffMixType"].variable);
}

// A copy binds its maps and its light variables in its own technique: what is set through the
// copy reaches the copy's variables only, and the source still draws with its own.
TEST_F(OmniPassTest, ACopyDrawsWithBindingsOfItsOwn)
{
    const std::string lightPass =
        MaterialEffectFiles::DiffusePass() +
        "<PixelShaderConstant Type=\"Float4\" Value=\"Variable:LightMaterialDiffuse\"/>";
    files.Write("Omni.xml",
                MaterialEffectFiles::Text("OmniDiffuse", {"Diffuse"}, {lightPass}, "OmniPass"));
    files.Write("Ambient.xml", MaterialEffectFiles::Text("BasicDiffuse", {"Diffuse"},
                                                         {MaterialEffectFiles::DiffusePass()}));
    // LightMaterialDiffuse is the light's colour times the material's, so a white light leaves the
    // material's own: red for the source, green for the copy.
    cache->GetLightSlot(0).light.Diffuse = {1, 1, 1, 1};
    EnableSlots({0});
    MaterialImages images;
    ScenePack::Material message;
    message.set_name("Lamp");
    MaterialImages::AddMap(message, "Diffuse", "mask.bmp");
    auto draw = [this](Material& material)
    {
        // One enabled light gives one ambient and one light pass. A failed ASSERT here leaves just
        // the lambda, and the test itself goes on.
        ASSERT_EQ(2, material.BeginTechnique()) << NewLog();
        for (int pass = 0; pass < 2; ++pass)
            ASSERT_EQ(S_OK, material.ApplyPass(device, pass));
    };
    Material source(message, images.Table(), device);
    source.SetEffectNameTemplate("Omni.*");
    source.colours.Diffuse = {1, 0, 0, 1};
    draw(source);
    Material copy(source, "Lamp_2");
    copy.colours.Diffuse = {0, 1, 0, 1};
    // As a mesh moves a map to another coordinate set.
    copy.GetMap(kMapDiffuse)->texCoordIndex = 1;
    // The flag makes the map write its variables again; without it the new coordinate set could
    // stay in the map alone.
    copy.GetMap(kMapDiffuse)->changed = true;
    draw(copy);

    struct Drawn
    {
        const char* name;
        Material* material;
        D3DXVECTOR4 lightDiffuse;
        DWORD texCoordIndex;
    };
    const Drawn drawn[] = {{"source", &source, D3DXVECTOR4(1, 0, 0, 1), 0},
                           {"copy", &copy, D3DXVECTOR4(0, 1, 0, 1), 1}};
    auto expectOwnValues = [&drawn](const char* after)
    {
        for (const Drawn& d : drawn)
        {
            SCOPED_TRACE(std::string(d.name) + " after " + after);
            Technique* technique = d.material->GetTechnique();
            ASSERT_NE(nullptr, technique);
            EXPECT_EQ(d.lightDiffuse, technique->GetVariable("LightMaterialDiffuse")->vector);
            EXPECT_EQ(d.texCoordIndex, technique->GetVariable("DiffuseTexCoordIndex")->dword);
            EXPECT_EQ(d.texCoordIndex, d.material->GetMap(kMapDiffuse)->GetTexCoordIndex());
        }
    };
    expectOwnValues("the copy drew");
    // Drawing the source after the copy tests the other direction: the copy must keep green and
    // set 1.
    draw(source);
    expectOwnValues("the source drew again");
    EXPECT_NE(source.GetTechnique(), copy.GetTechnique());
    EXPECT_EQ("", NewLog());
}

// A technique copied on its own keeps its choice but none of its source's bindings: its passes
// write no variable until it chooses again, and then only its own.
TEST_F(OmniPassTest, ACopiedTechniqueWritesOnlyIntoItsOwnVariables)
{
    files.Write("Diffuse.xml", MaterialEffectFiles::Text("BasicDiffuse", {"Diffuse"},
                                                         {MaterialEffectFiles::DiffusePass()}));
    MaterialImages images;
    ScenePack::Material message;
    message.set_name("Brick");
    MaterialImages::AddMap(message, "Diffuse", "mask.bmp");
    Material material(message, images.Table(), device);
    ASSERT_NE(nullptr, material.GetTechnique()) << NewLog();
    const EffectVariable& sourceIndex =
        *material.GetTechnique()->GetVariable("DiffuseTexCoordIndex");
    ASSERT_EQ(0u, sourceIndex.dword);

    MaterialTechnique copy(material.technique);
    copy.GetMaps().GetMap(kMapDiffuse)->texCoordIndex = 1;
    copy.GetMaps().GetMap(kMapDiffuse)->changed = true;
    ASSERT_TRUE(copy.IsValid());
    ASSERT_NE(nullptr, copy.GetChosenTechnique());
    // Taken before the second choice and read after it, so ChooseTechnique is expected to bind
    // this same variable and not a new one.
    const EffectVariable& copyIndex =
        *copy.GetChosenTechnique()->GetVariable("DiffuseTexCoordIndex");
    // The copy's map is at set 1 and marked as changed, yet both variables stay 0, because the
    // copy has no bindings before it chooses.
    copy.ApplyPass(0);
    EXPECT_EQ(0u, sourceIndex.dword);
    EXPECT_EQ(0u, copyIndex.dword);

    copy.ChooseTechnique();
    copy.ApplyPass(0);
    EXPECT_EQ(1u, copyIndex.dword);
    EXPECT_EQ(0u, sourceIndex.dword);
    // The source's own pass must still write its own map's set 0, whatever the copy has bound.
    ASSERT_EQ(S_OK, material.ApplyPass(device, 0));
    EXPECT_EQ(0u, sourceIndex.dword);
    EXPECT_EQ("", NewLog());
}

// A variable that no effect text has read cannot alter what was built, so setting it asks for no
// rebuild, but its value is kept.
TEST_F(OmniPassTest, ANameNoMetaEffectReadStaysClean)
{
    files.Write("Lit.xml",
                MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
    Material material;
    ASSERT_EQ(1, material.BeginTechnique());
    material.SetMetaVariable("Unread", 4);
    EXPECT_FALSE(material.dirty);
    EXPECT_EQ(4, material.metaVariables["Unread"].value);
}
} // namespace
