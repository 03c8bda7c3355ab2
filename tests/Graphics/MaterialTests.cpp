// Tests of Material: defaults, construction from pack materials with their optional fields and
// metadata, the diffuse-mix parameters, transparency from loaded maps, copies under another
// name, the preparation without an effect and a textured draw through a tiny effect.
#include "Graphics/GraphicsTest.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/MaterialImages.h"
#include "ScenePack/Scene.pb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace
{
void SetColour(ScenePack::Color* colour, float r, float g, float b, float a)
{
    colour->set_r(r);
    colour->set_g(g);
    colour->set_b(b);
    colour->set_a(a);
}

// The fields twosided, alpharef and metadata are left unset here, so each test adds just those it
// is about. The eight channel values of diffuse and ambient all differ, so a swapped channel or a
// swapped pair of colours would show in the comparisons.
ScenePack::Material PackMaterial()
{
    ScenePack::Material message;
    message.set_name("Brick");
    SetColour(message.mutable_diffuse(), 0.1f, 0.2f, 0.3f, 0.4f);
    SetColour(message.mutable_ambient(), 0.5f, 0.6f, 0.7f, 0.8f);
    SetColour(message.mutable_specular(), 1, 0, 0, 1);
    SetColour(message.mutable_emissive(), 0, 1, 0, 0.5f);
    message.set_power(12);
    return message;
}

// Compares bit for bit in effect, with no tolerance, so it suits values that are copied through
// unchanged. A colour that went through arithmetic needs EXPECT_NEAR per channel instead.
bool SameColour(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(MaterialTest, DefaultsAreWhiteTwoSidedAndDirty)
{
    Material material;
    EXPECT_TRUE(SameColour({1, 1, 1, 1}, material.colours.Diffuse));
    EXPECT_TRUE(SameColour({1, 1, 1, 1}, material.colours.Ambient));
    EXPECT_TRUE(SameColour({0, 0, 0, 0}, material.colours.Specular));
    EXPECT_TRUE(SameColour({0, 0, 0, 0}, material.colours.Emissive));
    EXPECT_EQ(0, material.colours.Power);
    // A default material is two-sided, while one built from a message without the twosided field
    // gets 0, as the AllAbsent case below shows. The two constructors must not be made to share
    // this default.
    EXPECT_EQ(1, material.twoSided);
    EXPECT_EQ(0, material.alphaReference);
    EXPECT_EQ("", material.GetName());
    EXPECT_EQ("Basic.*", material.technique.GetEffectNameTemplate());
    EXPECT_TRUE(material.dirty);
    EXPECT_TRUE(material.userProperties.is_null());
    EXPECT_FALSE(material.HasTransparencyMaps());
    EXPECT_FALSE(material.ReadsTangents());
}

TEST(MaterialTest, ColoursAndPowerComeFromTheMessage)
{
    // The message lists no maps, so an empty image table and a null device are enough here and the
    // test runs without the graphics fixture.
    Material material(PackMaterial(), TextureImageTable(), nullptr);
    EXPECT_EQ("Brick", material.GetName());
    EXPECT_TRUE(SameColour({0.1f, 0.2f, 0.3f, 0.4f}, material.colours.Diffuse));
    EXPECT_TRUE(SameColour({0.5f, 0.6f, 0.7f, 0.8f}, material.colours.Ambient));
    EXPECT_TRUE(SameColour({1, 0, 0, 1}, material.colours.Specular));
    EXPECT_TRUE(SameColour({0, 1, 0, 0.5f}, material.colours.Emissive));
    EXPECT_EQ(12, material.colours.Power);
}

// One message variant and what construction must make of it. The sentinels -1 and null mean that
// the setter is not called at all, which is different from setting false, 0 or a text.
struct FieldCase
{
    const char* name;
    int twoSided;         // -1: absent
    int alphaRef;         // -1: absent
    const char* metadata; // null: absent
    int32_t expectedTwoSided;
    int32_t expectedAlphaRef;
    const char* property; // a key the user properties hold, or null for none
    const char* logged;   // null: nothing
};

// Derives from the plain parameterized fixture, not from GraphicsTest, because these materials
// have no maps and are built with a null device.
class MaterialFieldTest : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(MaterialFieldTest, OptionalFieldsAndMetadata)
{
    const FieldCase& c = GetParam();
    ScenePack::Material message = PackMaterial();
    // The setter runs only for 0 or 1, so an explicit false (OneSided) and a field that was never
    // set (AllAbsent) are separate inputs, although both must end as 0.
    if (c.twoSided >= 0)
        message.set_twosided(c.twoSided != 0);
    if (c.alphaRef >= 0)
        message.set_alpharef(c.alphaRef);
    if (c.metadata)
        message.set_metadata(c.metadata);
    // The log is global and keeps the text of earlier tests. Remembering its length just before
    // construction limits the checks below to what this constructor writes.
    const size_t mark = g_Log.GetText().size();

    Material material(message, TextureImageTable(), nullptr);
    EXPECT_EQ(c.expectedTwoSided, material.twoSided);
    EXPECT_EQ(c.expectedAlphaRef, material.alphaReference);
    // Without usable metadata the user properties stay a null JSON value, not an empty object. The
    // invalid text takes this branch too, so a failed parse must leave nothing half-read behind.
    if (c.property)
        EXPECT_TRUE(material.userProperties.contains(c.property)) << material.userProperties;
    else
        EXPECT_TRUE(material.userProperties.is_null()) << material.userProperties;
    const std::string log = g_Log.GetText().substr(mark);
    // An expected message may stand among other text, but a case that expects none demands an
    // empty log, so a new message on a valid path fails here.
    if (c.logged)
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    else
        EXPECT_EQ("", log);
}

// The Metadata case holds the mode "add" in lower case, which the mix test below reports as
// unknown, yet no log line is expected here: construction stores the properties without judging
// the mode. InvalidMetadata stops after the colon, which must give one error and null properties.
// The lambda turns the name field into the test name, so names must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Construction, MaterialFieldTest,
    ::testing::Values(FieldCase{"AllAbsent", -1, -1, nullptr, 0, 0, nullptr, nullptr},
                      FieldCase{"TwoSidedAndAlphaRef", 1, 128, nullptr, 1, 128, nullptr, nullptr},
                      FieldCase{"OneSided", 0, 0, nullptr, 0, 0, nullptr, nullptr},
                      FieldCase{"Metadata", -1, -1, "{\"diffuseMixMode\": \"add\"}", 0, 0,
                                "diffuseMixMode", nullptr},
                      FieldCase{"EmptyMetadataIsAbsent", -1, -1, "", 0, 0, nullptr, nullptr},
                      FieldCase{"InvalidMetadata", -1, -1, "{\"diffuseMixMode\": ", 0, 0, nullptr,
                                "Error: material \"Brick\" has metadata that is not valid JSON\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Metadata and the two mix parameters it must lead to. In the cases below type is 1 for a missing
// or unusable mode, 2 for OVERLAY, 3 for ADD and 5 for SCREEN.
struct MixCase
{
    const char* name;
    const char* metadata;
    int32_t type;
    int32_t index;
    const char* logged; // null: nothing
};

class MaterialMixTest : public ::testing::TestWithParam<MixCase>
{
};

// With the switch off, as in the running program, the mix mode never changes the effect set.
TEST_P(MaterialMixTest, UserPropertiesGiveTheMixParameters)
{
    const MixCase& c = GetParam();
    // The switch is a global, so its value is saved here and put back right after the call under
    // test. Nothing between the two may return early, or later tests would run with the switch
    // off.
    const bool saved = g_DiffuseMixByEffectSet;
    g_DiffuseMixByEffectSet = false;
    ScenePack::Material message = PackMaterial();
    message.set_metadata(c.metadata);
    Material material(message, TextureImageTable(), nullptr);
    // Taken after construction, so the log check covers UpdateDiffuseMixDefines alone.
    const size_t mark = g_Log.GetText().size();
    material.UpdateDiffuseMixDefines();
    g_DiffuseMixByEffectSet = saved;

    EXPECT_EQ(c.type, material.metaVariables["MatDiffMixType"].value);
    EXPECT_EQ(c.index, material.metaVariables["MatDiffMixIndex"].value);
    // The update must also mark the variable as accessed, not just store its value.
    EXPECT_TRUE(material.metaVariables["MatDiffMixType"].accessed);
    EXPECT_EQ("Basic.*", material.technique.GetEffectNameTemplate());
    const std::string log = g_Log.GetText().substr(mark);
    if (c.logged)
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    else
        EXPECT_EQ("", log);
}

// The index is truncated, not rounded: 2.9 gives 2. A boolean counts as a number, so true gives 1.
// Mode names are case-sensitive: "add" is unknown and falls back to type 1 with an error, while
// "ADD" gives 3. A bad index leaves a good mode alone: OVERLAY with the index "x" still gives type
// 2, with index 0.
INSTANTIATE_TEST_SUITE_P(
    Mix, MaterialMixTest,
    ::testing::Values(
        MixCase{"NoModeIsMultiply", "{\"other\": 1}", 1, 0, nullptr},
        MixCase{"Screen", "{\"diffuseMixMode\": \"SCREEN\", \"diffuseMixIndex\": 2.9}", 5, 2,
                nullptr},
        MixCase{"BooleanIndex", "{\"diffuseMixMode\": \"ADD\", \"diffuseMixIndex\": true}", 3, 1,
                nullptr},
        MixCase{"UnknownMode", "{\"diffuseMixMode\": \"add\"}", 1, 0,
                "Error: Unknown color mix mode: add in material Brick.\n"},
        MixCase{"ModeNotAString", "{\"diffuseMixMode\": 4}", 1, 0,
                "Error: diffuseMixMode of material Brick is not a string"},
        MixCase{"IndexNotANumber", "{\"diffuseMixMode\": \"OVERLAY\", \"diffuseMixIndex\": \"x\"}",
                2, 0,
                "Error: diffuseMixIndex of material Brick is neither a number nor a boolean"}),
    [](const auto& info) { return std::string(info.param.name); });

// A second map to put beside the diffuse one, and whether the material then counts as transparent.
struct MapCase
{
    const char* typeName;
    const char* image; // the texture name; only "mask.bmp" is in the pack
    bool transparent;
};

// WithParamInterface is used because GraphicsTest is already a gtest fixture. TestWithParam would
// bring in a second testing::Test base and make its members ambiguous.
class MaterialMapTest : public GraphicsTest, public ::testing::WithParamInterface<MapCase>
{
};

TEST_P(MaterialMapTest, TransparencyNeedsAnAlphaMapThatHoldsATexture)
{
    MaterialImages images;
    ScenePack::Material message = PackMaterial();
    // The diffuse map has a texture in each case, so the two cases that expect false also show
    // that a loaded diffuse map alone does not make a material transparent.
    images.AddMap(message, "Diffuse", "mask.bmp");
    images.AddMap(message, GetParam().typeName, GetParam().image);
    Material material(message, images.Table(), device);
    EXPECT_EQ(GetParam().transparent, material.HasTransparencyMaps());
}

// The third case has the right map type but no image behind it, and the fourth has an image on the
// wrong type; both must give false. No name function is passed because "Alpha" occurs twice and
// test names must be unique, so gtest numbers the cases.
INSTANTIATE_TEST_SUITE_P(Construction, MaterialMapTest,
                         ::testing::Values(MapCase{"Alpha", "mask.bmp", true},
                                           MapCase{"DiffuseAlpha", "mask.bmp", true},
                                           MapCase{"Alpha", "missing.bmp", false},
                                           MapCase{"Light", "mask.bmp", false}));

class MaterialEffectTest : public GraphicsTest
{
protected:
    // A quad over the middle of the target in clip space, drawn with every pass.
    D3DCOLOR DrawCentre(Material& material)
    {
        // Three floats of position and one coordinate pair, 20 bytes, which must match the FVF set
        // below and the stride given to the draw.
        struct Vertex
        {
            float x, y, z, u, v;
        };
        // Strip order: bottom left, top left, bottom right, top right. The first triangle runs
        // clockwise on screen, so the quad is kept under D3DCULL_CCW and one-sided materials can
        // be drawn with it. Depth 0.5 lies inside the clip range of 0 to 1.
        const Vertex quad[4] = {{-0.5f, -0.5f, 0.5f, 0, 1},
                                {-0.5f, 0.5f, 0.5f, 0, 0},
                                {0.5f, -0.5f, 0.5f, 1, 1},
                                {0.5f, 0.5f, 0.5f, 1, 0}};
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        // With all three matrices at identity the vertex positions are already clip-space
        // positions.
        for (D3DTRANSFORMSTATETYPE t : {D3DTS_WORLD, D3DTS_VIEW, D3DTS_PROJECTION})
            cache->SetTransform(t, identity);
        // Clears to blue, which no test uses as its texture colour, so a draw that does not reach
        // the centre is seen as a wrong colour.
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1, 0);
        device->BeginScene();
        // Without a usable technique the count is 0, the loop is skipped and the centre keeps the
        // clear colour.
        const int passes = material.BeginTechnique();
        for (int pass = 0; pass < passes; ++pass)
        {
            // The push and pop bracket each pass, so render states set through the cache by one
            // pass do not leak into the next pass or the next test.
            cache->PushStates();
            device->SetFVF(D3DFVF_XYZ | D3DFVF_TEX1);
            device->SetVertexShader(nullptr);
            // EXPECT and not ASSERT, because ASSERT returns without a value and so does not
            // compile in a function that returns a colour.
            EXPECT_EQ(S_OK, material.ApplyPass(device, pass));
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
            cache->PopStates();
        }
        device->EndScene();
        // A bound texture is referenced by the device. Unbinding it lets the texture go together
        // with its owners.
        device->SetTexture(0, nullptr);
        SurfacePixels pixels;
        EXPECT_EQ(S_OK, TestDevice::ReadRenderTarget(device, pixels));
        // A failed read leaves no pixels. Returning 0 then avoids indexing an empty image, and
        // black matches none of the colours the tests expect.
        return pixels.pixels.empty() ? 0 : pixels.RgbAt(pixels.width / 2, pixels.height / 2);
    }

    MaterialEffectFiles files;
};

TEST_F(MaterialEffectTest, WithoutAnEffectNothingIsDrawnAndTheFailureIsLoggedOnce)
{
    Material material(PackMaterial(), TextureImageTable(), device);
    // Three calls in a row need a technique and each must report the failure in its own way: no
    // passes, a null pointer and E_FAIL.
    EXPECT_EQ(0, material.BeginTechnique());
    EXPECT_EQ(nullptr, material.GetTechnique());
    EXPECT_EQ(E_FAIL, material.ApplyPass(device, 0));
    // A failed search also clears the mark; a material that stayed dirty would have reason to
    // search again on each call.
    EXPECT_FALSE(material.dirty);
    const std::string log = NewLog();
    const std::string line = "Brick: FAILED to find suitable effect \"Basic.*\" with maps:\n";
    EXPECT_NE(std::string::npos, log.find(line)) << log;
    // The first and last positions are equal only if the line occurs once. The check above has
    // already ruled out that both are npos.
    EXPECT_EQ(log.find(line), log.rfind(line)) << log;
}

TEST_F(MaterialEffectTest, ADiffuseEffectDrawsTheTextureColour)
{
    // The effect file is written before the material is built and prepared, so that it is there
    // when the search for a technique runs.
    files.Write("Diffuse.xml", MaterialEffectFiles::Text("BasicDiffuse", {"Diffuse"},
                                                         {MaterialEffectFiles::DiffusePass()}));
    MaterialImages images(0x00FF00);
    ScenePack::Material message = PackMaterial();
    message.set_alpharef(9);
    images.AddMap(message, "Diffuse", "mask.bmp");
    Material material(message, images.Table(), device);

    // Pure green comes back although the material's diffuse colour is 0.1, 0.2, 0.3, so this pass
    // shows the texture without tinting it.
    EXPECT_EQ(0x00FF00u, DrawCentre(material));
    ASSERT_NE(nullptr, material.GetTechnique());
    EXPECT_EQ("Main", material.GetTechnique()->GetName());
    EXPECT_FALSE(material.ReadsTangents());
    EXPECT_EQ("", NewLog());
}

TEST_F(MaterialEffectTest, ACopyUnderAnotherNameChoosesItsOwnTechnique)
{
    files.Write("Diffuse.xml", MaterialEffectFiles::Text("BasicDiffuse", {"Diffuse"},
                                                         {MaterialEffectFiles::DiffusePass()}));
    MaterialImages images(0xFF0000);
    ScenePack::Material message = PackMaterial();
    message.set_metadata("{\"diffuseMixIndex\": 2}");
    message.set_alpharef(7);
    images.AddMap(message, "Diffuse", "mask.bmp");
    auto source = std::make_unique<Material>(message, images.Table(), device);
    source->SetEffectNameTemplate("Basic.*");
    // Makes the source choose its technique before the copy is taken. The copy must still start
    // dirty and make its own choice.
    ASSERT_NE(nullptr, source->GetTechnique());
    Material copy(*source, "Brick_2");
    Technique* sourceTechnique = source->GetTechnique();
    // The copy has its own map objects instead of pointing at those of the source.
    EXPECT_NE(source->GetMap(kMapDiffuse), copy.GetMap(kMapDiffuse));
    // The source is destroyed before the copy is examined and drawn, so anything the copy had
    // merely borrowed from it, such as a texture, would be gone by then.
    source.reset();

    EXPECT_EQ("Brick_2", copy.GetName());
    EXPECT_TRUE(copy.dirty);
    EXPECT_TRUE(SameColour({0.1f, 0.2f, 0.3f, 0.4f}, copy.colours.Diffuse));
    EXPECT_EQ(7, copy.alphaReference);
    EXPECT_EQ(2, copy.userProperties["diffuseMixIndex"]);
    ASSERT_NE(nullptr, copy.GetTechnique());
    EXPECT_NE(sourceTechnique, copy.GetTechnique());
    EXPECT_EQ(0xFF0000u, DrawCentre(copy));
}

// A technique whose passes the reader dropped cannot draw; it must not be chosen.
TEST_F(MaterialEffectTest, ATechniqueWithoutPassesIsNoTechnique)
{
    // The effect asks for no maps, so it suits the bare material by its name and maps. The search
    // gets as far as this effect and fails only at its technique, which gives a different message
    // from finding no effect.
    files.Write("Empty.xml", MaterialEffectFiles::Text("BasicEmpty", {}, {}));
    Material material;
    material.name = "Bare";
    EXPECT_EQ(0, material.BeginTechnique());
    EXPECT_EQ(E_FAIL, material.ApplyPass(device, 0));
    EXPECT_NE(std::string::npos, NewLog().find("Can't find valid technique in selected effect "
                                               "BasicEmpty\n"))
        << NewLog();
}

TEST_F(MaterialEffectTest, ApplyPassSetsColoursAlphaReferenceAndCulling)
{
    files.Write("Lit.xml",
                MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
    // Both values run in turn with no push or pop around them, so the second round also shows that
    // the culling mode of the first is replaced.
    for (int twoSided : {0, 1})
    {
        Material material(PackMaterial(), TextureImageTable(), device);
        material.twoSided = twoSided;
        // Changed after construction, so the 77 found below shows that ApplyPass reads the field
        // at the time of the call.
        material.alphaReference = 77;
        ASSERT_EQ(1, material.BeginTechnique());
        ASSERT_EQ(S_OK, material.ApplyPass(device, 0));

        D3DMATERIAL9 onDevice = {};
        // The colours and power are read back from the device itself, while the render states
        // below are asked from the cache.
        device->GetMaterial(&onDevice);
        EXPECT_TRUE(SameColour(material.colours.Emissive, onDevice.Emissive));
        EXPECT_EQ(12, onDevice.Power);
        EXPECT_EQ(77u, cache->GetRenderState(D3DRS_ALPHAREF));
        // A two-sided material turns culling off. A one-sided one drops counter-clockwise
        // triangles, the Direct3D default.
        const DWORD cull = twoSided ? D3DCULL_NONE : D3DCULL_CCW;
        EXPECT_EQ(cull, cache->GetRenderState(D3DRS_CULLMODE)) << twoSided;
        EXPECT_EQ(TRUE, cache->GetRenderState(D3DRS_LIGHTING));
    }
    EXPECT_EQ("", NewLog());
}
} // namespace
