// The shipped water effects through the water's effect layer: every define set gives technique
// "main" with its passes and the semantics the water sets, and pictures of a flat pond seen from
// above show each input where the water's passes put it.
#include "Graphics/FxEffect.h"
#include "GraphicsTest.h"
#include "ShippedEffectFile.h"

#include <cstdlib>
#include <map>

namespace
{
// The names double as the keys of the switched semantics in the define-set test, which compares
// them with the names in the list built by Defines, so both sides have to use these constants.
const char* const kRefraction = "USE_REFRACTION_TEXTURE";
const char* const kPlanarSpecular = "USE_SPECULAR_PLANAR_TEXTURE";
const char* const kLight = "USE_SPECULAR_LIGHTSOURCE";

// The defines in the order the water passes them.
std::vector<FxEffect::Define> Defines(bool planarSpecular, bool light, bool refraction)
{
    // The order is fixed whatever the combination: planar specular, light, refraction.
    // Defines(true, false, true) gives planar specular followed by refraction.
    std::vector<FxEffect::Define> defines;
    if (planarSpecular)
        defines.push_back({kPlanarSpecular, ""});
    if (light)
        defines.push_back({kLight, ""});
    if (refraction)
        defines.push_back({kRefraction, ""});
    return defines;
}

// A shift of 16 takes red, 8 green and 0 blue from a D3DCOLOR. The result is a signed int so that
// Near can subtract two channels without wrapping below zero.
int Channel(D3DCOLOR colour, int shift)
{
    return static_cast<int>((colour >> shift) & 0xFF);
}

::testing::AssertionResult Near(D3DCOLOR expected, D3DCOLOR actual, int tolerance = 10)
{
    // Alpha is left out, so a constant such as 0xFF00FF00 matches a pixel read back as 0x00FF00.
    for (int shift : {16, 8, 0})
    {
        // Each channel is judged by itself and the limit is inclusive: with the default tolerance
        // a difference of 10 passes and 11 fails. The first channel out of range ends the
        // comparison, and the message gives both whole colours in hex.
        if (std::abs(Channel(expected, shift) - Channel(actual, shift)) > tolerance)
            return ::testing::AssertionFailure()
                   << std::hex << "expected " << expected << ", got " << actual;
    }
    return ::testing::AssertionSuccess();
}
} // namespace

// Fixture for the water effects. A test usually takes an effect from Pond, changes the few inputs
// it is about, and hands it to Draw, which returns sampled pixels. The effect belongs to the test
// and goes away with it, while the textures made by Bands and Cube belong to the fixture and stay
// alive until TearDown, so an effect can refer to them for the whole test.
class ShippedWaterEffectsTest : public GraphicsTest
{
protected:
    // Skipped while the effect layer reads no effects yet.
    void SetUp() override
    {
        // The base class comes first because the probe below already needs the device.
        GraphicsTest::SetUp();
        std::unique_ptr<FxEffect> effect;
        std::string messages;
        // The probe passes no text and looks only for E_NOTIMPL. Any other result, a failure to
        // read the empty effect included, lets the test run. A skip here leaves out the test body,
        // but TearDown still runs, with no textures to release.
        if (FxEffect::Create(device, "probe.fx", "", 0, {}, &effect, &messages) == E_NOTIMPL)
            GTEST_SKIP() << "the effect layer reads no effects yet";
    }

    void TearDown() override
    {
        // A bound texture is also referenced by the device, so the stages are emptied before the
        // fixture gives up its own references; otherwise the textures would live on in the device.
        for (int stage = 0; stage < 8; ++stage)
            device->SetTexture(stage, nullptr);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        for (IDirect3DBaseTexture9* texture : m_Textures)
            texture->Release();
    }

    // A failure is recorded but does not stop the test, and the pointer may then be null, so
    // callers check it before use.
    std::unique_ptr<FxEffect> Create(const std::string& fileName,
                                     const std::vector<FxEffect::Define>& defines)
    {
        const std::string text = ReadShippedEffect(fileName);
        EXPECT_FALSE(text.empty()) << fileName;
        std::unique_ptr<FxEffect> effect;
        std::string messages;
        EXPECT_EQ(D3D_OK, FxEffect::Create(device, fileName, text.data(), text.size(), defines,
                                           &effect, &messages))
            << messages;
        return effect;
    }

    // water.fx set up as SetUpPond tells.
    std::unique_ptr<FxEffect> Pond(bool light, bool refraction)
    {
        // Planar specular stays off for the pond, so SetUpPond has no TextureSpecular to fill. The
        // refraction flag goes to both calls because the refraction and depth semantics exist only
        // under that define.
        std::unique_ptr<FxEffect> effect = Create("water.fx", Defines(false, light, refraction));
        if (effect)
            SetUpPond(*effect, refraction);
        return effect;
    }

    // A texture of rows (or columns) of colours, top (left) first; each fills a band of kBand
    // texels, wide enough that filtering mixes neighbours only at the band's edges.
    IDirect3DTexture9* Bands(const std::vector<D3DCOLOR>& rows, bool across = false)
    {
        // The texture is square, kBand texels for each colour: one colour gives 8 by 8, two give
        // 16 by 16 with texels 0 to 7 in the first colour and 8 to 15 in the second.
        const UINT size = static_cast<UINT>(rows.size()) * kBand;
        IDirect3DTexture9* texture = nullptr;
        EXPECT_TRUE(SUCCEEDED(device->CreateTexture(size, size, 1, 0, D3DFMT_A8R8G8B8,
                                                    D3DPOOL_MANAGED, &texture, nullptr)));
        if (!texture)
            return nullptr;
        D3DLOCKED_RECT locked;
        texture->LockRect(0, &locked, nullptr, 0);
        // Pitch counts bytes and may exceed the row's width, so it is divided by the 4 bytes of a
        // texel to step through D3DCOLORs. With across set, x picks the band instead of y.
        for (UINT y = 0; y < size; ++y)
            for (UINT x = 0; x < size; ++x)
                static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] =
                    rows[(across ? x : y) / kBand];
        texture->UnlockRect(0);
        // The fixture keeps the only reference made here; the caller gets a borrowed pointer and
        // must not release it.
        m_Textures.push_back(texture);
        return texture;
    }

    // One texel on each of the six faces, all the same colour, so the result does not depend on
    // the direction in which the effect looks the cube up.
    IDirect3DCubeTexture9* Cube(D3DCOLOR colour)
    {
        IDirect3DCubeTexture9* texture = nullptr;
        EXPECT_TRUE(SUCCEEDED(device->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                        &texture, nullptr)));
        if (!texture)
            return nullptr;
        for (int face = 0; face < 6; ++face)
        {
            D3DLOCKED_RECT locked;
            texture->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &locked, nullptr, 0);
            *static_cast<D3DCOLOR*>(locked.pBits) = colour;
            texture->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0);
        }
        m_Textures.push_back(texture);
        return texture;
    }

    void Texture(FxEffect& effect, const char* semantic, IDirect3DBaseTexture9* texture)
    {
        // The setters find parameters by semantic, not by variable name. A missing semantic is a
        // fatal failure, but ASSERT_NE returns only from this helper, so the calling test goes on
        // with the input unset.
        FxHandle handle = effect.GetParameterBySemantic(semantic);
        ASSERT_NE(nullptr, handle) << semantic;
        EXPECT_EQ(D3D_OK, effect.SetTexture(handle, texture)) << semantic;
    }

    void Float(FxEffect& effect, const char* semantic, float value)
    {
        FxHandle handle = effect.GetParameterBySemantic(semantic);
        ASSERT_NE(nullptr, handle) << semantic;
        EXPECT_EQ(D3D_OK, effect.SetFloat(handle, value)) << semantic;
    }

    void Vector(FxEffect& effect, const char* semantic, const D3DXVECTOR4& value)
    {
        FxHandle handle = effect.GetParameterBySemantic(semantic);
        ASSERT_NE(nullptr, handle) << semantic;
        EXPECT_EQ(D3D_OK, effect.SetVector(handle, value)) << semantic;
    }

    // A still pond at z = 0 seen straight down from 10 above, world +y at the top of the picture,
    // with neutral bumps, textures whose halves tell where they were read, and the tuned values
    // that leave each input as it is; a case changes what it looks at.
    void SetUpPond(FxEffect& effect, bool refraction)
    {
        // The parameters not set here, such as RefractAttenuation, RefractIntensityPixel and the
        // bump displacements, keep the values the effect starts with. The clear water case relies
        // on that for its attenuation.
        D3DXMATRIX world, view, projection;
        D3DXMatrixIdentity(&world);
        const D3DXVECTOR3 eye(0, 0, 10), at(0, 0, 0), up(0, 1, 0);
        D3DXMatrixLookAtLH(&view, &eye, &at, &up);
        // A field of view of 90 degrees from 10 above shows the pond from -10 to 10 both ways, so
        // Draw's quad, reaching to 20, fills the picture and no sample lands on the clear colour.
        D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
        // D3DX matrices act on row vectors, so the product runs world, view, projection from left
        // to right.
        const D3DXMATRIX worldView = world * view;
        const D3DXMATRIX worldViewProjection = worldView * projection;
        effect.SetMatrix(effect.GetParameterBySemantic("MatrixWorld"), world);
        effect.SetMatrix(effect.GetParameterBySemantic("MatrixWorldView"), worldView);
        effect.SetMatrix(effect.GetParameterBySemantic("MatrixWorldViewProjection"),
                         worldViewProjection);
        Vector(effect, "EyePosition", D3DXVECTOR4(eye.x, eye.y, eye.z, 0));

        Texture(effect, "TextureBump", Bands({0xFF8080FF}));
        Texture(effect, "TextureDiffuse", Bands({0xFF808080}));
        // The reflection and refraction textures are alike, red over green, so the order of the
        // colours in the picture tells whether an input was read upright or turned over.
        Texture(effect, "TextureReflection", Bands({kRed, kGreen}));
        Texture(effect, "TextureEnvironment", Cube(kBlue));
        if (refraction)
        {
            Texture(effect, "TextureRefraction", Bands({kRed, kGreen}));
            // One red value, 128 of 255, makes the water equally deep everywhere, so differences
            // between the samples come from the other inputs.
            Texture(effect, "TextureDepth", Bands({0xFF800000}));
        }
        Float(effect, "BumpTexCoordTile", 1);
        // The bump texel's own tilt, so that the bumped normal is the surface's.
        Vector(effect, "BumpCorrection", D3DXVECTOR4(128 / 255.0f, 128 / 255.0f, 0.5f, 0));
        Float(effect, "BumpAttenuationMin", 0);
        Float(effect, "BumpAttenuationMax", 1000000);
        Vector(effect, "ProjectionScale", D3DXVECTOR4(0.5f, 0.5f, 1, 1));
        Vector(effect, "ProjectionShift", D3DXVECTOR4(0, 0, 0, 0));
        Vector(effect, "ReflectShadeColor", D3DXVECTOR4(1, 1, 1, 1));
        Vector(effect, "RefractShadeColor", D3DXVECTOR4(1, 1, 1, 1));
        // Green and blue of 0.5 come out as about 128 each, the teal 0x008080 that the tests
        // expect of deep water.
        Vector(effect, "RefractFogColor", D3DXVECTOR4(0, 0.5f, 0.5f, 1));
        Float(effect, "ReflectionContrast", 1);
        Float(effect, "ReflectionBrightness", 1);
        // At -2 the planar reflection is used alone; the cube map test raises the factor to 2 to
        // get the opposite.
        Float(effect, "PlanarVsCubemapFactor", -2);
        // Seen straight down, the Fresnel term is 0 but for a power of 0, which makes it 1.
        Float(effect, "FresnelPow", 64);
    }

    // Every pass over the pond; then the top, middle and bottom of the picture's middle column.
    std::vector<D3DCOLOR> Draw(FxEffect& effect)
    {
        struct Vertex
        {
            float x, y, z, nx, ny, nz, u, v;
        };
        const Vertex quad[4] = {{-20, 20, 0, 0, 0, 1, 0, 0},
                                {20, 20, 0, 0, 0, 1, 1, 0},
                                {-20, -20, 0, 0, 0, 1, 0, 1},
                                {20, -20, 0, 0, 0, 1, 1, 1}};
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        // Starting from 0 means that no pass is drawn if Begin fails without writing a count.
        UINT passes = 0;
        EXPECT_EQ(D3D_OK, effect.Begin(&passes, 0));
        for (UINT pass = 0; pass < passes; ++pass)
        {
            // The vertex format is set anew for each pass and matches Vertex: position, normal and
            // one coordinate pair, 32 bytes in all.
            device->SetFVF(D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1);
            EXPECT_EQ(D3D_OK, effect.BeginPass(pass));
            device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
            effect.EndPass();
        }
        effect.End();
        device->EndScene();
        SurfacePixels pixels;
        EXPECT_TRUE(SUCCEEDED(TestDevice::ReadRenderTarget(device, pixels)));
        const UINT x = pixels.width / 2;
        // The order is top, middle, bottom, and then a fourth pixel in the top row, an eighth of
        // the width from the left. Top and bottom lie an eighth of the height from the edges: on a
        // 16-texel band texture shown whole, that is about texel 2 and texel 14, well clear of the
        // seam at 8.
        return {pixels.RgbAt(x, pixels.height / 8), pixels.RgbAt(x, pixels.height / 2),
                pixels.RgbAt(x, pixels.height * 7 / 8), pixels.RgbAt(pixels.width / 8, 0)};
    }

    // Wider bands move the seam further from the top and bottom samples; the middle sample falls
    // on the seam whatever the width.
    static constexpr UINT kBand = 8;
    static constexpr D3DCOLOR kRed = 0xFFFF0000;
    static constexpr D3DCOLOR kGreen = 0xFF00FF00;
    static constexpr D3DCOLOR kBlue = 0xFF0000FF;
    // Holds one reference for each texture, under the base type so that flat and cube textures
    // share the list. Null is not added, so TearDown can release without checking.
    std::vector<IDirect3DBaseTexture9*> m_Textures;
};

TEST_F(ShippedWaterEffectsTest, EveryDefineSetGivesMainWithItsPassesAndSemantics)
{
    // These semantics have to be present whichever defines are on.
    const char* const always[] = {"TextureDiffuse",
                                  "TextureBump",
                                  "TextureBump1",
                                  "TextureBump2",
                                  "TextureEnvironment",
                                  "TextureReflection",
                                  "MatrixWorld",
                                  "MatrixWorldView",
                                  "MatrixWorldViewProjection",
                                  "BumpTexCoordDispl1",
                                  "BumpTexCoordDispl2",
                                  "BumpTexCoordDispl3",
                                  "BumpTexCoordTile",
                                  "BumpCorrection",
                                  "RefractExpansionVertex",
                                  "RefractDisplVertex",
                                  "RefractIntensityPixel",
                                  "RefractDepth",
                                  "RefractFogColor",
                                  "RefractShadeColor",
                                  "RefractAttenuation",
                                  "ReflectIntensityVertex",
                                  "ReflectIntensityPixel",
                                  "ReflectShadeColor",
                                  "ProjectionScale",
                                  "ProjectionShift",
                                  "FresnelPow",
                                  "BumpAttenuationMin",
                                  "BumpAttenuationMax",
                                  "EyePosition",
                                  "FogDensity",
                                  "FogDensity2",
                                  "FogColor",
                                  "ReflectionContrast",
                                  "ReflectionBrightness",
                                  "PlanarVsCubemapFactor"};
    const std::map<std::string, std::vector<const char*>> switched = {
        {kRefraction, {"TextureRefraction", "TextureDepth"}},
        {kPlanarSpecular, {"TextureSpecular"}},
        {kLight,
         {"LightPosition", "LightColor", "SpecularPower", "SpecularLevel",
          "SpecularIntensityPixel"}}};
    for (const char* fileName : {"water.fx", "JapaneseWater.fx"})
    {
        // The bits run through all eight combinations. Bits of 5, for example, turn on planar
        // specular and refraction but not the light, so a single pass is expected.
        for (int bits = 0; bits < 8; ++bits)
        {
            const bool planar = bits & 1, light = bits & 2, refraction = bits & 4;
            const std::vector<FxEffect::Define> defines = Defines(planar, light, refraction);
            SCOPED_TRACE(std::string(fileName) + " with defines " + std::to_string(bits));
            std::unique_ptr<FxEffect> effect = Create(fileName, defines);
            ASSERT_NE(nullptr, effect);
            EXPECT_EQ("main", effect->GetTechniqueName());
            // The light define alone decides the second pass. The count is asserted before the
            // names are read, so that pass 1 is asked for only when it exists.
            ASSERT_EQ(light ? 2u : 1u, effect->GetPassCount());
            EXPECT_EQ("p0", effect->GetPassName(0));
            if (light)
            {
                EXPECT_EQ("p1", effect->GetPassName(1));
            }
            for (const char* semantic : always)
                EXPECT_NE(nullptr, effect->GetParameterBySemantic(semantic)) << semantic;
            for (const auto& group : switched)
            {
                // The check works both ways: a switched semantic must be found when its define is
                // in the list and must be absent when it is not.
                bool on = false;
                for (const FxEffect::Define& define : defines)
                    on = on || define.name == group.first;
                for (const char* semantic : group.second)
                    EXPECT_EQ(on, effect->GetParameterBySemantic(semantic) != nullptr) << semantic;
            }
        }
    }
}

// Seen from above, the mirrored view (drawn upside down) shows its bottom at the top of the
// picture; the refraction is upright; the window's shift and scale choose where both are read.
TEST_F(ShippedWaterEffectsTest, EachInputShowsWhereTheWaterPassesPutIt)
{
    struct Case
    {
        // Shown in the trace, so that a failure names its case.
        const char* name;
        bool refraction;
        const char* semantic; // a float set for the case, or null
        float value;
        D3DCOLOR top, middle, bottom;
    };
    const D3DCOLOR teal = 0x008080;
    const Case cases[] = {
        // FresnelPow 0 turns the Fresnel term to 1: the reflection alone.
        {"planar reflection, turned over", true, "FresnelPow", 0, kGreen, 0x808000, kRed},
        {"deep water fades to the fog colour", true, "RefractAttenuation", 40, teal, teal, teal},
        {"clear water shows the refraction upright", true, nullptr, 0, kRed, 0x808000, kGreen},
        {"without refraction the shade colour", false, nullptr, 0, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Each case gets a new effect, so a value set for one does not carry over into the next.
        std::unique_ptr<FxEffect> effect = Pond(false, c.refraction);
        ASSERT_NE(nullptr, effect);
        if (c.semantic)
            Float(*effect, c.semantic, c.value);
        const std::vector<D3DCOLOR> seen = Draw(*effect);
        EXPECT_TRUE(Near(c.top, seen[0])) << "top";
        // The middle sample sits where red meets green, so filtering gives a mix near 0x808000
        // that shifts with small differences in where the texture is read; hence the tolerance of
        // 40.
        EXPECT_TRUE(Near(c.middle, seen[1], 40)) << "middle";
        EXPECT_TRUE(Near(c.bottom, seen[2])) << "bottom";
    }
}

TEST_F(ShippedWaterEffectsTest, TheCubeMapTakesOverAsTheFactorRises)
{
    std::unique_ptr<FxEffect> effect = Pond(false, true);
    ASSERT_NE(nullptr, effect);
    // A power of 0 leaves the reflection alone, so red or green in a sample would come from the
    // planar texture and blue from the cube map.
    Float(*effect, "FresnelPow", 0);
    Float(*effect, "PlanarVsCubemapFactor", 2);
    for (D3DCOLOR seen : Draw(*effect))
        EXPECT_TRUE(Near(kBlue & 0xFFFFFF, seen));
}

// A window on the right half of the screen: every pixel reads the texture's right half.
TEST_F(ShippedWaterEffectsTest, TheProjectionWindowChoosesWhereTheTexturesAreRead)
{
    std::unique_ptr<FxEffect> effect = Pond(false, true);
    ASSERT_NE(nullptr, effect);
    // Replaces the pond's rows with columns, red left and green right, so that only the horizontal
    // place of the reading matters and the vertical scale has no effect on the colours.
    Texture(*effect, "TextureRefraction", Bands({kRed, kGreen}, true));
    Vector(*effect, "ProjectionScale", D3DXVECTOR4(0.25f, 0.25f, 1, 1));
    Vector(*effect, "ProjectionShift", D3DXVECTOR4(1, 0, 0, 0));
    const std::vector<D3DCOLOR> seen = Draw(*effect);
    EXPECT_TRUE(Near(kGreen & 0xFFFFFF, seen[3])) << "left edge";
    // Read over its whole width, the texture would show its seam here, a mix of red and green;
    // pure green shows that the window has moved.
    EXPECT_TRUE(Near(kGreen & 0xFFFFFF, seen[1])) << "middle";
}

// The light straight above the pond is mirrored into the eye at the middle of the picture only;
// the highlight pass adds its colour onto the colour pass.
TEST_F(ShippedWaterEffectsTest, TheHighlightPassAddsTheMirroredLight)
{
    std::unique_ptr<FxEffect> effect = Pond(true, true);
    ASSERT_NE(nullptr, effect);
    // Fading the water to its fog colour gives the colour pass an even teal, so whatever differs
    // from it was added by the highlight.
    Float(*effect, "RefractAttenuation", 40);
    Vector(*effect, "LightPosition", D3DXVECTOR4(0, 0, 100, 1));
    Vector(*effect, "LightColor", D3DXVECTOR4(0.5f, 0.25f, 0, 1));
    // The high power keeps the highlight narrow, so it has died away at the top sample, about 37
    // degrees off the view axis.
    Float(*effect, "SpecularPower", 800);
    Float(*effect, "SpecularLevel", 1);
    Float(*effect, "SpecularIntensityPixel", 1);
    const std::vector<D3DCOLOR> seen = Draw(*effect);
    // Teal 0x008080 plus the light's 0.5 red and 0.25 green, about 0x80 and 0x40: red 0 + 0x80,
    // green 0x80 + 0x40 = 0xC0, blue unchanged at 0x80.
    EXPECT_TRUE(Near(0x80C080, seen[1])) << "middle";
    EXPECT_TRUE(Near(0x008080, seen[0])) << "top";
}
