// Tests of the shader variables a material writes: fog, ambient and transform values from the
// state cache, the light arrays from the current lights, the per-map variables of a still map,
// and the normalization cube map.
#include "Graphics/GraphicsTest.h"
#include "Graphics/LightSet.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Graphics/MaterialImages.h"
#include "ScenePack/Scene.pb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Float4 constants, or Float4Array constants of that size.
std::string Constants(const std::vector<std::string>& names, int arraySize)
{
    // The array form closes the quote of Type early and leaves the quote of ArraySize open, so
    // that the text added in the loop closes it. For LightRange and size 4 the attributes become
    // Type="Float4Array" ArraySize="4" Value="Variable:LightRange".
    const std::string type =
        arraySize ? "Float4Array\" ArraySize=\"" + std::to_string(arraySize) : "Float4";
    std::string text;
    for (const std::string& name : names)
        text += "<PixelShaderConstant Type=\"" + type + "\" Value=\"Variable:" + name + "\"/>";
    return text;
}

class MaterialVariablesTest : public GraphicsTest
{
protected:
    // The fog test leaves a translated view in the cache; the identity put back here keeps it from
    // reaching later tests.
    void TearDown() override
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        cache->SetTransform(D3DTS_VIEW, identity);
    }

    // A material with one diffuse map on coordinate set 1 and an effect that has the names.
    Material& MakeMaterial(const std::vector<std::string>& names, int arraySize = 0)
    {
        // Written before the material is made, so the effect exists when the material looks for
        // one. The extra constants are appended to the ordinary diffuse pass, which gives the
        // technique variables of those names.
        files.Write("Vars.xml", MaterialEffectFiles::Text("BasicVars", {"Diffuse"},
                                                          {MaterialEffectFiles::DiffusePass() +
                                                           Constants(names, arraySize)}));
        ScenePack::Material message;
        message.set_name("Vars");
        MaterialImages::AddMap(message, "Diffuse", "mask.bmp", 1);
        material.reset(new Material(message, images.Table(), device));
        return *material;
    }

    // Neither pointer is checked: the material must exist, find its effect, and have this name
    // among the variables. The returned reference belongs to the chosen technique.
    EffectVariable& Variable(const std::string& name)
    {
        return *material->GetTechnique()->GetVariable(name);
    }

    // Members are destroyed in reverse order, so the material goes first, while the images and
    // effect files it was made from still exist.
    MaterialEffectFiles files;
    MaterialImages images;
    std::unique_ptr<Material> material;
};

struct VectorCase
{
    const char* name;
    D3DXVECTOR4 expected;
};

TEST_F(MaterialVariablesTest, FogAndAmbientComeFromTheStateCache)
{
    // The fog runs from 10 to 110, so its factor is 1 / (110 - 10) = 0.01. The ambient bytes 0x33,
    // 0x66 and 0x99 are 51, 102 and 153, which over 255 give 0.2, 0.4 and 0.6. The view moves the
    // world by -3, -4, -5, so the eye stands at 3, 4, 5.
    const VectorCase cases[] = {
        {"FogLinearParameters", D3DXVECTOR4(0.01f, 110, 0, 0)},
        {"FogParams", D3DXVECTOR4(D3DFOG_LINEAR, 0.5f, 0.01f, 110)},
        {"FogDensity", D3DXVECTOR4(0.5f, 0.5f, 0.5f, 0.5f)},
        {"FogColor", D3DXVECTOR4(1, 0, 0, 1)},
        {"AmbientColor", D3DXVECTOR4(0.2f, 0.4f, 0.6f, 1)},
        {"EyePosition", D3DXVECTOR4(3, 4, 5, 0)},
    };
    // "Ambient" is kept out of the table because it is written as a packed DWORD and checked
    // separately below.
    std::vector<std::string> names = {"Ambient"};
    for (const VectorCase& c : cases)
        names.push_back(c.name);
    Material& m = MakeMaterial(names);
    cache->PushStates();
    // Render states are DWORDs, so Direct3D takes fog distances and density as the bit pattern of
    // a float, not as a converted integer.
    cache->SetRenderState(D3DRS_FOGSTART, FloatBits(10));
    cache->SetRenderState(D3DRS_FOGEND, FloatBits(110));
    cache->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.5f));
    cache->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR);
    cache->SetRenderState(D3DRS_FOGCOLOR, 0xFFFF0000);
    cache->SetRenderState(D3DRS_AMBIENT, 0xFF336699);
    D3DXMATRIX view;
    D3DXMatrixTranslation(&view, -3, -4, -5);
    cache->SetTransform(D3DTS_VIEW, view);
    ASSERT_EQ(S_OK, m.ApplyPass(device, 0));
    // The states can go back before the checks, as the variables keep what ApplyPass wrote into
    // them.
    cache->PopStates();

    for (const VectorCase& c : cases)
    {
        const D3DXVECTOR4& v = Variable(c.name).vector;
        // The tolerance is for values such as 51 / 255 and 1 / 100, which have no exact float.
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(c.expected[i], v[i], 1e-5f) << c.name << " " << i;
    }
    EXPECT_EQ(0xFF336699u, Variable("Ambient").dword);
    EXPECT_EQ("", NewLog());
}

TEST_F(MaterialVariablesTest, LightArraysComeFromTheCurrentLights)
{
    Material& m = MakeMaterial({"LightPosition", "LightRange", "LightDirection",
                                "LightMaterialDiffuse", "ShaderLightParameters"},
                               4);
    // With no current lights ApplyPass must still succeed, but it leaves the arrays unallocated.
    cache->ClearCurrentLights();
    ASSERT_EQ(S_OK, m.ApplyPass(device, 0));
    EXPECT_EQ(nullptr, Variable("LightPosition").vectorArray) << "no lights, nothing written";

    LightValues lamp;
    lamp.light.Diffuse = {0.5f, 1, 0.25f, 1};
    lamp.light.Direction = D3DXVECTOR3(0, -1, 0);
    lamp.worldPosition = D3DXVECTOR4(1, 2, 3, 1);
    lamp.range = 10;
    lamp.shaderAttenuationSmoothness = 2;
    LightSet lights;
    lights.switchedOn = {lamp, lamp};
    lights.switchedOn[1].worldPosition = D3DXVECTOR4(4, 5, 6, 1);
    // Three lights are listed but two are switched on. The counts checked below must follow the
    // two.
    lights.listedCount = 3;
    cache->SetCurrentLights(lights);
    // Changed after the first ApplyPass, so the product checked below must be worked out anew on
    // each call: green is 1 * 0.5 = 0.5.
    m.colours.Diffuse = {1, 0.5f, 1, 1};
    ASSERT_EQ(S_OK, m.ApplyPass(device, 0));
    // Cleared before the checks, so a failing ASSERT cannot leave these lights in the cache for
    // later tests.
    cache->ClearCurrentLights();

    const EffectVariable& position = Variable("LightPosition");
    // This array has the size declared in the effect, 4, although there are two lights.
    ASSERT_EQ(4u, position.vectorArrayCount);
    EXPECT_EQ(D3DXVECTOR4(1, 2, 3, 1), position.vectorArray[0]);
    EXPECT_EQ(D3DXVECTOR4(4, 5, 6, 1), position.vectorArray[1]);
    // Past the lights the entries stand out of every range.
    EXPECT_EQ(3.402823e38f, position.vectorArray[2].x);
    EXPECT_EQ(D3DXVECTOR4(10, 10, 10, 0), Variable("LightRange").vectorArray[1]);
    EXPECT_EQ(D3DXVECTOR4(0, -1, 0, 0), Variable("LightDirection").vectorArray[0]);
    EXPECT_EQ(D3DXVECTOR4(0.5f, 0.5f, 0.25f, 1), Variable("LightMaterialDiffuse").vectorArray[0]);
    // Only as many parameters as lights; the ratio is range / smoothness + 1.
    const EffectVariable& parameters = Variable("ShaderLightParameters");
    ASSERT_EQ(2u, parameters.vectorArrayCount);
    // For range 10 and smoothness 2 the entry is -1/10, -1/2, 10/2 + 1 = 6 and 1/6.
    EXPECT_EQ(D3DXVECTOR4(-0.1f, -0.5f, 6, 1.0f / 6), parameters.vectorArray[1]);
    EXPECT_EQ("", NewLog());
}

TEST_F(MaterialVariablesTest, AStillMapIsWrittenOnceAndAgainWhenItChanges)
{
    Material& m = MakeMaterial({});
    // Choosing the technique already fills in the map variables; the three checks below run before
    // any ApplyPass.
    ASSERT_NE(nullptr, m.GetTechnique());
    Map& diffuse = *m.GetMap(kMapDiffuse);
    EXPECT_EQ(diffuse.GetTexture(), Variable("Diffuse").pointer);
    EXPECT_EQ(1u, Variable("DiffuseTexCoordIndex").dword);
    EXPECT_EQ(D3DTTFF_DISABLE, Variable("DiffuseTransformFlags").dword);

    // 99 is a marker that no map would write here. If it survives ApplyPass, the unchanged map was
    // not written again; after the animation is set it must be replaced by 1.
    Variable("DiffuseTexCoordIndex").dword = 99;
    ASSERT_EQ(S_OK, m.ApplyPass(device, 0));
    EXPECT_EQ(99u, Variable("DiffuseTexCoordIndex").dword);

    MapTransformParameters scroll;
    scroll.scrollU = 0.5f;
    diffuse.SetTransformAnimation(scroll, 2);
    ASSERT_EQ(S_OK, m.ApplyPass(device, 0));
    EXPECT_EQ(1u, Variable("DiffuseTexCoordIndex").dword);
    EXPECT_EQ(D3DTTFF_COUNT2, Variable("DiffuseTransformFlags").dword);
    EXPECT_EQ(diffuse.textureMatrix, Variable("DiffuseTransformMatrix").matrix);
    // In a two-coordinate texture matrix _31 is the shift of u. A scroll of 0.5 with the argument
    // 2 puts it near 0.5 * 2 = 1.
    EXPECT_NEAR(1.0f, Variable("DiffuseTransformMatrix").matrix._31, 0.1f);
}

TEST_F(MaterialVariablesTest, TheNormalizationCubeMapPointsEachTexelAlongItsDirection)
{
    IDirect3DCubeTexture9* cube = Material::CreateNormalizationCubeMap(device);
    ASSERT_NE(nullptr, cube) << NewLog();
    // A second call hands back the same cube, so the texture is shared and this test does not
    // release it.
    EXPECT_EQ(cube, Material::CreateNormalizationCubeMap(device));
    struct Texel
    {
        D3DCUBEMAP_FACES face;
        UINT x, y;
        D3DCOLOR expected;
    };
    // At the middle of a face the direction is the face's axis. Red, green and blue hold x, y and
    // z, with -1 stored as 0x00, 0 as 0x80 and 1 as 0xFF, so negative y gives 0x800080.
    const Texel texels[] = {{D3DCUBEMAP_FACE_POSITIVE_Z, 128, 128, 0x8080FF},
                            {D3DCUBEMAP_FACE_POSITIVE_X, 128, 128, 0xFF8080},
                            {D3DCUBEMAP_FACE_NEGATIVE_Y, 128, 128, 0x800080}};
    for (const Texel& t : texels)
    {
        D3DLOCKED_RECT locked;
        ASSERT_EQ(S_OK, cube->LockRect(t.face, 0, &locked, nullptr, D3DLOCK_READONLY));
        // Pitch counts bytes and may exceed the width of a row, so the row is found on a byte
        // pointer before the cast to DWORD.
        const DWORD* row = reinterpret_cast<const DWORD*>(static_cast<const BYTE*>(locked.pBits) +
                                                          t.y * locked.Pitch);
        EXPECT_EQ(t.expected, row[t.x] & 0xFFFFFF) << t.face;
        cube->UnlockRect(t.face, 0);
    }
}
} // namespace
