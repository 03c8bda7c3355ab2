// The pond's tuning keys: the fallbacks written for missing keys, which groups the switches
// bind, the clip-plane shift moving at once, binding again with the current values, and the
// links going with the pond.
#include "RenderFeatures/WaterfallPondFixture.h"

using namespace WaterfallPondFixture;

namespace
{
class WaterfallPondSettingsTest : public WaterfallPondTest
{
protected:
    TuningControl tuning;
};

TEST_F(WaterfallPondSettingsTest, MissingKeysGetTheirFallbacksAndPresentOnesKeepTheirValues)
{
    tuning.GetValueRef("Water.Bump.TexCoord.Tile") = 100.0f;
    tuning.GetValueRef("Water.Refraction.FogColor.R") = 0.25f;
    pond->m_useSpecularLight = true;
    pond->BindSettings("Water", tuning);

    const std::pair<const char*, float> keys[] = {
        {"Water.Bump.TexCoord.Displ_X", 0.1f},
        {"Water.Bump.TexCoord.Displ_3Y", 0.1f},
        {"Water.Bump.TexCoord.Tile", 100.0f},
        {"Water.Bump.TexCoord.Correction_Y", 0.5f},
        {"Water.Bump.Attenuation_HiQuality.Max", 100000.0f},
        {"Water.Refraction.DepthFactor", 0.0002f},
        {"Water.Refraction.FogColor.R", 0.25f},
        {"Water.Refraction.FogColor.G", 1.0f},
        {"Water.Refraction.FogColor.A", 1.0f},
        {"Water.Refraction.ShadeColor.G", 1.0f},
        {"Water.Refraction.Attenuation", 0.0f},
        {"Water.Reflection.Color.R", 1.0f},
        {"Water.Reflection.Color.A", 1.0f},
        {"Water.Reflection.PlanarVsCubemapFactor", 2.0f},
        {"Water.ProjectionScale.W", 1.0f},
        {"Water.Specular.Level", 2.0f},
        {"Water.ClipPlaneShift", 0.0f},
    };
    for (const auto& key : keys)
    {
        ASSERT_TRUE(tuning.Exists(key.first)) << key.first;
        EXPECT_FLOAT_EQ(key.second, tuning.GetValueRef(key.first)) << key.first;
    }
    // The projection scale reached the pond through its link.
    ExpectVector4Near(D3DXVECTOR4(1, 1, 1, 1), pond->GetProjectionScale(), "projection scale");
}

TEST_F(WaterfallPondSettingsTest, TheSwitchesDecideWhichGroupsAreLinked)
{
    struct Case
    {
        const char* what;
        bool simpleDiffuse, refraction, specular;
        bool refractionLinked, shadeLinked, reflectionLinked, specularLinked;
    };
    const Case cases[] = {
        {"full water", false, true, true, true, true, true, true},
        {"no refraction", false, false, false, false, true, true, false},
        {"simple diffuse", true, true, true, false, false, false, true},
    };
    for (const Case& c : cases)
    {
        TuningControl tree;
        CWaterfallPond mode;
        mode.m_useSimpleDiffuse = c.simpleDiffuse;
        mode.m_useRefraction = c.refraction;
        mode.m_useSpecularLight = c.specular;
        mode.BindSettings("Water", tree);
        EXPECT_TRUE(tree.HasLinks("Water.Bump.TexCoord.Displ_2X")) << c.what;
        EXPECT_TRUE(tree.HasLinks("Water.ClipPlaneShift")) << c.what;
        EXPECT_EQ(c.refractionLinked, tree.HasLinks("Water.Refraction.FogColor.G")) << c.what;
        EXPECT_EQ(c.refractionLinked, tree.HasLinks("Water.Refraction.DepthFactor")) << c.what;
        EXPECT_EQ(c.shadeLinked, tree.HasLinks("Water.Refraction.ShadeColor.B")) << c.what;
        EXPECT_EQ(c.reflectionLinked, tree.HasLinks("Water.Reflection.FresnelPow")) << c.what;
        EXPECT_EQ(c.reflectionLinked, tree.HasLinks("Water.ProjectionScale.X")) << c.what;
        EXPECT_EQ(c.specularLinked, tree.HasLinks("Water.Specular.Power")) << c.what;
        // The alpha keys are made sure of, never linked.
        EXPECT_FALSE(tree.HasLinks("Water.Refraction.FogColor.A")) << c.what;
        EXPECT_FALSE(tree.HasLinks("Water.Reflection.Color.A")) << c.what;
        // Without the refraction group the shade colour has no fallback: a new key reads 0.
        if (!c.refraction && c.shadeLinked)
        {
            EXPECT_FLOAT_EQ(0.0f, tree.GetValueRef("Water.Refraction.ShadeColor.G")) << c.what;
        }
        // Simple mode keeps the construction window.
        if (c.simpleDiffuse)
        {
            ExpectVector4Near(D3DXVECTOR4(1, 1, 1, 1), mode.GetProjectionScale(), c.what);
        }
    }
}

TEST_F(WaterfallPondSettingsTest, AChangedClipPlaneShiftMovesThePlaneAtOnce)
{
    pond->m_waterPosition = D3DXVECTOR3(5, 6, 2);
    pond->BindSettings("Water", tuning);
    const D3DXPLANE& plane = pond->GetClipPlane();
    // The kept side faces down and holds everything below the water level plus the shift.
    EXPECT_FLOAT_EQ(-1.0f, plane.c);
    EXPECT_FLOAT_EQ(2.0f, plane.d);
    tuning.GetValueRef("Water.ClipPlaneShift") = 1.0f;
    tuning.CallLinks("Water.ClipPlaneShift");
    EXPECT_FLOAT_EQ(0.0f, plane.a);
    EXPECT_FLOAT_EQ(0.0f, plane.b);
    EXPECT_FLOAT_EQ(-1.0f, plane.c);
    EXPECT_FLOAT_EQ(3.0f, plane.d);
}

// A re-creation binds again: the setters see the values the keys hold now, even where no link
// was told of the change.
TEST_F(WaterfallPondSettingsTest, ARecreationRunsTheSettersAgainWithTheCurrentValues)
{
    pond->BindSettings("Water", tuning);
    tuning.GetValueRef("Water.ProjectionScale.X") = 0.9f;
    tuning.GetValueRef("Water.ClipPlaneShift") = 2.0f;
    EXPECT_FLOAT_EQ(1.0f, pond->GetProjectionScale().x);

    pond->ReleaseDeviceResources();
    RenderFrame();
    EXPECT_FLOAT_EQ(0.9f, pond->GetProjectionScale().x);
    EXPECT_FLOAT_EQ(2.0f, pond->GetClipPlane().d);

    // The links made first still follow the keys.
    tuning.GetValueRef("Water.ProjectionScale.X") = 0.5f;
    tuning.CallLinks("Water.ProjectionScale.X");
    EXPECT_FLOAT_EQ(0.5f, pond->GetProjectionScale().x);
}

TEST_F(WaterfallPondSettingsTest, TheLinksGoWithThePond)
{
    pond->BindSettings("Water", tuning);
    pond->ReleaseDeviceResources();
    RenderFrame();
    pond.reset();
    EXPECT_FALSE(tuning.HasLinks("Water.ClipPlaneShift"));
    EXPECT_FALSE(tuning.HasLinks("Water.Bump.TexCoord.Tile"));
    tuning.CallAllLinks();
}
} // namespace
