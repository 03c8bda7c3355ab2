// Tests of the fixed-function Material: defaults, construction from pack materials with their
// optional fields and metadata, copies under another name, and the states of a pass.
#include "Graphics/GraphicsTest.h"
#include "Graphics/Material.h"
#include "Scene/Scene.pb.h"

#include <gtest/gtest.h>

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

bool SameColour(const D3DCOLORVALUE& a, const D3DCOLORVALUE& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a;
}

TEST(MaterialTest, DefaultsAreWhiteTwoSidedAndClean)
{
    Material material;
    EXPECT_TRUE(SameColour({1, 1, 1, 1}, material.colours.Diffuse));
    EXPECT_TRUE(SameColour({1, 1, 1, 1}, material.colours.Ambient));
    EXPECT_TRUE(SameColour({0, 0, 0, 0}, material.colours.Specular));
    EXPECT_TRUE(SameColour({0, 0, 0, 0}, material.colours.Emissive));
    EXPECT_EQ(0, material.colours.Power);
    EXPECT_EQ(1, material.twoSided);
    EXPECT_EQ(0, material.alphaReference);
    EXPECT_EQ("", material.GetName());
    EXPECT_TRUE(material.userProperties.is_null());
    EXPECT_FALSE(material.HasTransparencyMaps());
    EXPECT_EQ(1, material.BeginTechnique());
}

TEST(MaterialTest, ColoursAndPowerComeFromTheMessage)
{
    Material material(PackMaterial(), TextureImageTable(), nullptr);
    EXPECT_EQ("Brick", material.GetName());
    EXPECT_TRUE(SameColour({0.1f, 0.2f, 0.3f, 0.4f}, material.colours.Diffuse));
    EXPECT_TRUE(SameColour({0.5f, 0.6f, 0.7f, 0.8f}, material.colours.Ambient));
    EXPECT_TRUE(SameColour({1, 0, 0, 1}, material.colours.Specular));
    EXPECT_TRUE(SameColour({0, 1, 0, 0.5f}, material.colours.Emissive));
    EXPECT_EQ(12, material.colours.Power);
}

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

class MaterialFieldTest : public ::testing::TestWithParam<FieldCase>
{
};

TEST_P(MaterialFieldTest, OptionalFieldsAndMetadata)
{
    const FieldCase& c = GetParam();
    ScenePack::Material message = PackMaterial();
    if (c.twoSided >= 0)
        message.set_twosided(c.twoSided != 0);
    if (c.alphaRef >= 0)
        message.set_alpharef(c.alphaRef);
    if (c.metadata)
        message.set_metadata(c.metadata);
    const size_t mark = g_Log.GetText().size();

    Material material(message, TextureImageTable(), nullptr);
    EXPECT_EQ(c.expectedTwoSided, material.twoSided);
    EXPECT_EQ(c.expectedAlphaRef, material.alphaReference);
    if (c.property)
        EXPECT_TRUE(material.userProperties.contains(c.property)) << material.userProperties;
    else
        EXPECT_TRUE(material.userProperties.is_null()) << material.userProperties;
    const std::string log = g_Log.GetText().substr(mark);
    if (c.logged)
        EXPECT_NE(std::string::npos, log.find(c.logged)) << log;
    else
        EXPECT_EQ("", log);
}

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

struct MapCase
{
    const char* typeName;
    int textures;
    bool transparent;
};

class MaterialMapTest : public ::testing::TestWithParam<MapCase>
{
};

TEST_P(MaterialMapTest, TransparencyNeedsAnAlphaMapWithATexture)
{
    ScenePack::Material message = PackMaterial();
    ScenePack::TextureMap* diffuse = message.add_texturemap();
    diffuse->set_typename_("Diffuse");
    diffuse->set_texcoordchannel(0);
    diffuse->add_texture("brick.jpg");
    ScenePack::TextureMap* map = message.add_texturemap();
    map->set_typename_(GetParam().typeName);
    map->set_texcoordchannel(0);
    for (int i = 0; i < GetParam().textures; ++i)
        map->add_texture("mask.png");
    Material material(message, TextureImageTable(), nullptr);
    EXPECT_EQ(GetParam().transparent, material.HasTransparencyMaps());
}

INSTANTIATE_TEST_SUITE_P(Construction, MaterialMapTest,
                         ::testing::Values(MapCase{"Alpha", 1, true},
                                           MapCase{"DiffuseAlpha", 2, true},
                                           MapCase{"Alpha", 0, false},
                                           MapCase{"Environment", 1, false}));

TEST(MaterialTest, CopyUnderAnotherNameKeepsEverythingElse)
{
    ScenePack::Material message = PackMaterial();
    message.set_metadata("{\"diffuseMixIndex\": 2}");
    message.set_alpharef(7);
    auto source = std::make_unique<Material>(message, TextureImageTable(), nullptr);
    source->BeginTechnique();
    Material copy(*source, "Brick_2");
    source.reset();
    EXPECT_EQ("Brick_2", copy.GetName());
    EXPECT_TRUE(SameColour({0.1f, 0.2f, 0.3f, 0.4f}, copy.colours.Diffuse));
    EXPECT_EQ(7, copy.alphaReference);
    EXPECT_EQ(2, copy.userProperties["diffuseMixIndex"]);
    EXPECT_TRUE(copy.dirty);
}

class MaterialPassTest : public GraphicsTest
{
};

TEST_F(MaterialPassTest, ApplyPassSetsColoursAlphaReferenceAndCulling)
{
    for (int twoSided : {0, 1})
    {
        Material material(PackMaterial(), TextureImageTable(), nullptr);
        material.twoSided = twoSided;
        material.alphaReference = 77;
        ASSERT_EQ(S_OK, material.ApplyPass(device, 0));

        D3DMATERIAL9 onDevice = {};
        device->GetMaterial(&onDevice);
        EXPECT_TRUE(SameColour(material.colours.Emissive, onDevice.Emissive));
        EXPECT_TRUE(SameColour(material.colours.Diffuse, onDevice.Diffuse));
        EXPECT_EQ(12, onDevice.Power);
        EXPECT_EQ(77u, cache->GetRenderState(D3DRS_ALPHAREF));
        EXPECT_EQ(77u, DeviceRenderState(D3DRS_ALPHAREF));
        const DWORD cull = twoSided ? D3DCULL_NONE : D3DCULL_CCW;
        EXPECT_EQ(cull, cache->GetRenderState(D3DRS_CULLMODE)) << twoSided;
        EXPECT_EQ(cull, DeviceRenderState(D3DRS_CULLMODE)) << twoSided;
    }
    EXPECT_EQ("", NewLog());
}
} // namespace
