// The water's effect files: semantic lookup and passes by the defines, states, textures and
// constants applied through the state cache and put back at End, parameter values kept, the
// order of the calls, and errors that name their line and column.
#include "GraphicsTest.h"

#include "Graphics/FxEffect.h"
#include "Graphics/FxEffectParser.h"
#include "Utils/Utils.h"

#include <d3dx9.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Line numbers matter: the error cases below point into texts of their own, this one is the
// working effect.
const char kEffect[] = R"(// a water-like effect
float4x4 WorldViewProjection : MatrixWorldViewProjection;
float4 Tint : ReflectShadeColor = {0.25, 0.5, 0.75, 1};
float Power : SpecularPower;
float2 Scale : ProjectionScale;
texture Bump : TextureBump;
#ifdef USE_SPECULAR_LIGHTSOURCE
float4 LightColour : LightColor;
#endif
#ifndef USE_REFRACTION_TEXTURE
float4 Shade : RefractShadeColor;
#else
texture Refraction : TextureRefraction;
#endif

technique main
{
    pass p0
    {
        ZWriteEnable = False;
        cullmode = NONE;
        ZFunc = LessEqual;
        AlphaRef = 0x40;
        AddressU[1] = Clamp;
        MinFilter[1] = Linear;
        Texture[1] = <Bump>;
        VertexShaderConstantF[0] = <WorldViewProjection>;
        VertexShaderConstantF[4] = <Power>;
        VertexShaderConstantF[5] = <Scale>;
        PixelShaderConstantF[2] = <Tint>;
        VertexShader = asm {
            vs_2_0
            dcl_position v0   ; a comment with a } brace
            m4x4 oPos, v0, c0
        };
        PixelShader = asm { ps_2_0
            mov oC0, c2 // and another }
        };
    }
#ifdef USE_SPECULAR_LIGHTSOURCE
    pass p1
    {
        AlphaBlendEnable = True;
        SrcBlend = One;
        DestBlend = One;
        PixelShaderConstantF[0] = <LightColour>;
        VertexShader = asm {
            vs_2_0
            dcl_position v0
            mov oPos, v0
        };
        PixelShader = asm {
            ps_2_0
            mov oC0, c0
        };
    }
#endif
}
)";

// The effect text only asks whether a name is defined, so the tests list names and give no values.
std::vector<FxEffect::Define> Defines(const std::vector<std::string>& names)
{
    std::vector<FxEffect::Define> defines;
    for (const std::string& name : names)
        defines.push_back({name, ""});
    return defines;
}

// Reads one constant register back from the device itself. The -1 in each component stays if the
// read fails, and no test expects that value, so a failed read can't pass for a match.
D3DXVECTOR4 Register(IDirect3DDevice9* device, bool vertex, UINT index)
{
    D3DXVECTOR4 value(-1, -1, -1, -1);
    if (vertex)
        device->GetVertexShaderConstantF(index, &value.x, 1);
    else
        device->GetPixelShaderConstantF(index, &value.x, 1);
    return value;
}

// Whether the device holds a vertex shader and a pixel shader.
std::pair<bool, bool> ShadersOnDevice(IDirect3DDevice9* device)
{
    // Both getters add a reference to a shader they return. The result is noted first and the
    // references are then given back, so that asking doesn't keep a shader alive.
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    device->GetVertexShader(&vertexShader);
    device->GetPixelShader(&pixelShader);
    const std::pair<bool, bool> held(vertexShader != nullptr, pixelShader != nullptr);
    ReleaseComPtr(vertexShader);
    ReleaseComPtr(pixelShader);
    return held;
}

// Compares component by component within the small tolerance of EXPECT_FLOAT_EQ. The trace adds
// the register's name to a failure, which would otherwise point only at this helper.
void ExpectRegister(const D3DXVECTOR4& expected, const D3DXVECTOR4& actual, const char* what)
{
    SCOPED_TRACE(what);
    EXPECT_FLOAT_EQ(expected.x, actual.x);
    EXPECT_FLOAT_EQ(expected.y, actual.y);
    EXPECT_FLOAT_EQ(expected.z, actual.z);
    EXPECT_FLOAT_EQ(expected.w, actual.w);
}
} // namespace

class FxEffectTest : public GraphicsTest
{
protected:
    // A failed creation is reported here but still returns an empty pointer, since a fatal
    // assertion can't be used in a function that returns a value. Callers must therefore assert
    // the result before using it. Success also requires that no message was written.
    std::unique_ptr<FxEffect> Make(const std::vector<std::string>& defines = {},
                                   const char* text = kEffect)
    {
        std::unique_ptr<FxEffect> effect;
        std::string messages;
        HRESULT hr = FxEffect::Create(device, "water.fx", text, std::strlen(text), Defines(defines),
                                      &effect, &messages);
        EXPECT_EQ(D3D_OK, hr) << messages;
        EXPECT_TRUE(messages.empty()) << messages;
        return effect;
    }

    // The caller owns the one reference of the returned texture and must release it.
    IDirect3DTexture9* MakeTexture()
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                &texture, nullptr));
        return texture;
    }
};

// Each case builds the same text with other defines and checks the pass names in order, then
// semantics that must be found and semantics that must not. With USE_REFRACTION_TEXTURE, for
// example, the #else branch declares the refraction texture in place of the shade colour, so one
// lookup succeeds and the other gives null.
TEST_F(FxEffectTest, TheDefinesChooseTheDeclarationsAndPassesThatSemanticsFind)
{
    struct Case
    {
        std::vector<std::string> defines;
        std::vector<std::string> passes;
        std::vector<std::string> declared;
        std::vector<std::string> undeclared;
    } cases[] = {
        {{}, {"p0"}, {"RefractShadeColor", "TextureBump"}, {"LightColor", "TextureRefraction"}},
        {{"USE_SPECULAR_LIGHTSOURCE"}, {"p0", "p1"}, {"LightColor"}, {"TextureRefraction"}},
        {{"USE_REFRACTION_TEXTURE", "USE_SPECULAR_PLANAR_TEXTURE"},
         {"p0"},
         {"TextureRefraction", "MatrixWorldViewProjection"},
         {"RefractShadeColor", "LightColor"}},
        // Names, other cases and near misses are no semantics.
        {{}, {"p0"}, {}, {"Tint", "texturebump", "TextureBump ", "", "USE_REFRACTION_TEXTURE"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.defines.empty() ? "no define" : c.defines[0]);
        std::unique_ptr<FxEffect> effect = Make(c.defines);
        ASSERT_TRUE(effect);
        EXPECT_EQ("main", effect->GetTechniqueName());
        ASSERT_EQ(c.passes.size(), effect->GetPassCount());
        for (UINT i = 0; i < c.passes.size(); ++i)
            EXPECT_EQ(c.passes[i], effect->GetPassName(i));
        for (const std::string& semantic : c.declared)
            EXPECT_NE(nullptr, effect->GetParameterBySemantic(semantic.c_str())) << semantic;
        for (const std::string& semantic : c.undeclared)
            EXPECT_EQ(nullptr, effect->GetParameterBySemantic(semantic.c_str())) << semantic;
    }
}

// Directives and dropped lines become empty lines and no newline is removed, which keeps the line
// numbers of later error messages right. The text also covers an indented directive, a comment
// behind #else, and an #ifdef inside a block comment, which is plain text and opens no condition.
TEST(FxEffectParserTest, OnlyLinesWhoseEveryEnclosingConditionHoldsAreKeptInTheirPlace)
{
    const char kText[] = "a\n"
                         "#ifdef A\n"
                         "b\n"
                         "  #ifndef B\n"
                         "c\n"
                         "  #else // B is on\n"
                         "d\n"
                         "  #endif\n"
                         "#else\n"
                         "e\n"
                         "#ifdef B\n"
                         "f\n"
                         "#endif\n"
                         "#endif\n"
                         "/*\n"
                         "#ifdef A\n"
                         "*/ g";
    const struct
    {
        std::vector<std::string> defines;
        const char* kept;
    } cases[] = {
        {{}, "a\n\n\n\n\n\n\n\n\ne\n\n\n\n\n/*\n#ifdef A\n*/ g"},
        {{"A"}, "a\n\nb\n\nc\n\n\n\n\n\n\n\n\n\n/*\n#ifdef A\n*/ g"},
        {{"A", "B"}, "a\n\nb\n\n\n\nd\n\n\n\n\n\n\n\n/*\n#ifdef A\n*/ g"},
        // A block inside one that is off stays off whatever its own condition.
        {{"B"}, "a\n\n\n\n\n\n\n\n\ne\n\nf\n\n\n/*\n#ifdef A\n*/ g"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.defines.size());
        std::string kept;
        std::vector<FxError> errors;
        // The size leaves out the literal's closing zero, which would otherwise be handed over as
        // a character of the text.
        EXPECT_TRUE(FxEffectParser::Preprocess(kText, sizeof(kText) - 1, c.defines, kept, errors));
        EXPECT_TRUE(errors.empty());
        EXPECT_EQ(c.kept, kept);
    }
}

// Follows one pass from the setters through Begin and BeginPass to End. States are compared in
// both the cache and the device, because a cache that only remembered a value without forwarding
// it would look right from its own side.
TEST_F(FxEffectTest, APassSetsItsStatesTexturesConstantsAndShadersAndEndPutsThemBack)
{
    std::unique_ptr<FxEffect> effect = Make();
    ASSERT_TRUE(effect);
    IDirect3DTexture9* bump = MakeTexture();
    IDirect3DTexture9* before = MakeTexture();
    // This texture goes straight to the device and not through the cache, yet it must be bound
    // again after End.
    device->SetTexture(1, before);
    // The pass sets ZFunc to LessEqual, which is also Direct3D's default. Starting from GREATER
    // makes the change visible, and shows that End restores the previous value and not the
    // default.
    cache->SetRenderState(D3DRS_ZFUNC, D3DCMP_GREATER);
    const unsigned level = cache->GetLevel();

    // Values set before Begin reach the registers at BeginPass; the matrix goes in transposed.
    D3DXMATRIX matrix(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16);
    ASSERT_EQ(D3D_OK, effect->SetMatrix(effect->GetParameterBySemantic("MatrixWorldViewProjection"),
                                        matrix));
    ASSERT_EQ(D3D_OK, effect->SetFloat(effect->GetParameterBySemantic("SpecularPower"), 7.5f));
    // The parameter is a float2, so the two nines must not reach the register. Register c5 is
    // expected to hold 0.5, 0.25, 0, 0.
    ASSERT_EQ(D3D_OK, effect->SetVector(effect->GetParameterBySemantic("ProjectionScale"),
                                        D3DXVECTOR4(0.5f, 0.25f, 9, 9)));
    ASSERT_EQ(D3D_OK, effect->SetTexture(effect->GetParameterBySemantic("TextureBump"), bump));

    UINT passes = 0;
    // Begin opens one level of the state cache and reports the number of passes. The states
    // themselves are checked only after BeginPass.
    ASSERT_EQ(D3D_OK, effect->Begin(&passes, 0));
    EXPECT_EQ(1u, passes);
    EXPECT_EQ(level + 1, cache->GetLevel());
    ASSERT_EQ(D3D_OK, effect->BeginPass(0));

    const struct
    {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } renderStates[] = {{D3DRS_ZWRITEENABLE, FALSE},
                        {D3DRS_CULLMODE, D3DCULL_NONE},
                        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
                        {D3DRS_ALPHAREF, 0x40}};
    for (const auto& entry : renderStates)
    {
        EXPECT_EQ(entry.value, cache->GetRenderState(entry.state)) << entry.state;
        EXPECT_EQ(entry.value, DeviceRenderState(entry.state)) << entry.state;
    }
    DWORD address = 0, filter = 0;
    device->GetSamplerState(1, D3DSAMP_ADDRESSU, &address);
    device->GetSamplerState(1, D3DSAMP_MINFILTER, &filter);
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_CLAMP), address);
    EXPECT_EQ(static_cast<DWORD>(D3DTEXF_LINEAR), filter);
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_CLAMP), cache->GetSamplerState(1, D3DSAMP_ADDRESSU));

    // GetTexture adds a reference to what it returns. It has to be given back here, or the counts
    // of zero at the end of the test would fail.
    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(1, &bound);
    EXPECT_EQ(bump, bound);
    ReleaseComPtr(bound);

    // Each register receives a column of the matrix: c0 gets 1, 5, 9, 13 and c3 gets 4, 8, 12, 16.
    // The shader's m4x4 takes the dot product of the position with each register in turn, so the
    // columns have to lie there as rows.
    ExpectRegister(D3DXVECTOR4(1, 5, 9, 13), Register(device, true, 0), "c0");
    ExpectRegister(D3DXVECTOR4(4, 8, 12, 16), Register(device, true, 3), "c3");
    ExpectRegister(D3DXVECTOR4(7.5f, 0, 0, 0), Register(device, true, 4), "c4: a float");
    ExpectRegister(D3DXVECTOR4(0.5f, 0.25f, 0, 0), Register(device, true, 5), "c5: a float2");
    // No setter was called for Tint, so its initializer from the effect text has to arrive.
    ExpectRegister(D3DXVECTOR4(0.25f, 0.5f, 0.75f, 1), Register(device, false, 2),
                   "pixel c2: the initial value");

    EXPECT_EQ(std::make_pair(true, true), ShadersOnDevice(device));

    // EndPass comes before End, and only after End are the old values expected back. The level, a
    // render state, a sampler state, the texture and both shader slots are each checked, since
    // each could be forgotten on its own.
    EXPECT_EQ(D3D_OK, effect->EndPass());
    EXPECT_EQ(D3D_OK, effect->End());
    EXPECT_EQ(level, cache->GetLevel());
    EXPECT_EQ(static_cast<DWORD>(D3DCMP_GREATER), cache->GetRenderState(D3DRS_ZFUNC));
    EXPECT_EQ(static_cast<DWORD>(D3DCMP_GREATER), DeviceRenderState(D3DRS_ZFUNC));
    EXPECT_EQ(static_cast<DWORD>(TRUE), DeviceRenderState(D3DRS_ZWRITEENABLE));
    device->GetSamplerState(1, D3DSAMP_ADDRESSU, &address);
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_WRAP), address);
    device->GetTexture(1, &bound);
    EXPECT_EQ(before, bound);
    ReleaseComPtr(bound);
    // No shader was set before Begin, so putting things back means empty shader slots, not the
    // pass's shaders left in place.
    EXPECT_EQ(std::make_pair(false, false), ShadersOnDevice(device));

    // The order matters for the counts below. The device must let go of its texture and the effect
    // of its parameter's texture first, so that the test's own reference is the last one and
    // Release returns 0. A higher number would mean that a reference leaked.
    device->SetTexture(1, nullptr);
    effect.reset(); // gives back its reference of the bump texture
    EXPECT_EQ(0u, bump->Release());
    EXPECT_EQ(0u, before->Release());
}

// The values are set once, before the loop. The second round sets nothing, so it passes only if
// the effect keeps its values over End and uploads them again at each BeginPass.
TEST_F(FxEffectTest, ValuesLastUntilChangedAndEachPassUploadsItsOwn)
{
    std::unique_ptr<FxEffect> effect = Make({"USE_SPECULAR_LIGHTSOURCE"});
    ASSERT_TRUE(effect);
    FxHandle light = effect->GetParameterBySemantic("LightColor");
    FxHandle tint = effect->GetParameterBySemantic("ReflectShadeColor");
    ASSERT_EQ(D3D_OK, effect->SetVector(light, D3DXVECTOR4(1, 0.5f, 0.25f, 1)));
    ASSERT_EQ(D3D_OK, effect->SetVector(tint, D3DXVECTOR4(0, 1, 0, 1)));
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        UINT passes = 0;
        ASSERT_EQ(D3D_OK, effect->Begin(&passes, 0));
        ASSERT_EQ(2u, passes);
        ASSERT_EQ(D3D_OK, effect->BeginPass(0));
        ExpectRegister(D3DXVECTOR4(0, 1, 0, 1), Register(device, false, 2), "p0 tint");
        // In the second round this also shows that the blending switched on by the second pass in
        // the first round hasn't leaked into the first pass.
        EXPECT_EQ(static_cast<DWORD>(FALSE), cache->GetRenderState(D3DRS_ALPHABLENDENABLE));
        effect->EndPass();
        ASSERT_EQ(D3D_OK, effect->BeginPass(1));
        ExpectRegister(D3DXVECTOR4(1, 0.5f, 0.25f, 1), Register(device, false, 0), "p1 light");
        EXPECT_EQ(static_cast<DWORD>(TRUE), cache->GetRenderState(D3DRS_ALPHABLENDENABLE));
        EXPECT_EQ(static_cast<DWORD>(D3DBLEND_ONE), cache->GetRenderState(D3DRS_DESTBLEND));
        effect->EndPass();
        effect->End();
        // Blending was on when the last pass ended, so it is End that must turn it off again.
        EXPECT_EQ(static_cast<DWORD>(FALSE), cache->GetRenderState(D3DRS_ALPHABLENDENABLE));
    }
    // A reset between frames leaves the effect's shaders and values usable.
    ASSERT_EQ(D3D_OK, ResetDevice());
    // The pass count may be null when the caller doesn't need it. No setter is called after the
    // reset, so the light colour read below is the value kept from before it.
    ASSERT_EQ(D3D_OK, effect->Begin(nullptr, 0));
    ASSERT_EQ(D3D_OK, effect->BeginPass(1));
    ExpectRegister(D3DXVECTOR4(1, 0.5f, 0.25f, 1), Register(device, false, 0), "after the reset");
    effect->EndPass();
    effect->End();
}

// A setter refuses a handle that is null, belongs to another effect or has an unsuitable type, and
// returns D3DERR_INVALIDCALL.
TEST_F(FxEffectTest, SettersCheckTheHandleAndItsType)
{
    std::unique_ptr<FxEffect> effect = Make();
    // Both effects come from the same text, so the foreign handle in the last case differs from a
    // valid one only in its owner. A check by name or type alone would let it through.
    std::unique_ptr<FxEffect> other = Make();
    ASSERT_TRUE(effect && other);
    const D3DXVECTOR4 vector(1, 2, 3, 4);
    const D3DXMATRIX matrix(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // Each row holds a handle and the result expected from each of the four setters. A float takes
    // a scalar as well as a vector, a float2 takes only a vector, and the matrix and the texture
    // take only their own kind.
    const struct
    {
        FxHandle handle;
        HRESULT texture, scalar, vector, matrix;
    } cases[] = {
        {effect->GetParameterBySemantic("TextureBump"), D3D_OK, D3DERR_INVALIDCALL,
         D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
        {effect->GetParameterBySemantic("SpecularPower"), D3DERR_INVALIDCALL, D3D_OK, D3D_OK,
         D3DERR_INVALIDCALL},
        {effect->GetParameterBySemantic("ProjectionScale"), D3DERR_INVALIDCALL, D3DERR_INVALIDCALL,
         D3D_OK, D3DERR_INVALIDCALL},
        {effect->GetParameterBySemantic("MatrixWorldViewProjection"), D3DERR_INVALIDCALL,
         D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, D3D_OK},
        {nullptr, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
        // Another effect's parameter is no handle of this one.
        {other->GetParameterBySemantic("SpecularPower"), D3DERR_INVALIDCALL, D3DERR_INVALIDCALL,
         D3DERR_INVALIDCALL, D3DERR_INVALIDCALL},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        SCOPED_TRACE(i);
        // Null is a valid value for a texture parameter, so the row of TextureBump expects success
        // here and the others fail because of their handle.
        EXPECT_EQ(cases[i].texture, effect->SetTexture(cases[i].handle, nullptr));
        EXPECT_EQ(cases[i].scalar, effect->SetFloat(cases[i].handle, 1.0f));
        EXPECT_EQ(cases[i].vector, effect->SetVector(cases[i].handle, vector));
        EXPECT_EQ(cases[i].matrix, effect->SetMatrix(cases[i].handle, matrix));
    }
}

// Walks through the states of an effect: idle, begun, and inside a pass. In each it makes the
// calls that don't belong there, and the legal calls in between must still succeed, so a refused
// call may not change the state.
TEST_F(FxEffectTest, CallsOutOfOrderAreRefusedAndLeaveNoLevelOpen)
{
    std::unique_ptr<FxEffect> effect = Make();
    ASSERT_TRUE(effect);
    const unsigned level = cache->GetLevel();
    EXPECT_EQ(D3DERR_INVALIDCALL, effect->BeginPass(0));
    EXPECT_EQ(D3DERR_INVALIDCALL, effect->EndPass());
    EXPECT_EQ(D3DERR_INVALIDCALL, effect->End());
    UINT passes = 0;
    ASSERT_EQ(D3D_OK, effect->Begin(&passes, 0));
    // A second Begin must not open another cache level. If it did, the single End below would
    // leave the level one too high.
    EXPECT_EQ(D3DERR_INVALIDCALL, effect->Begin(&passes, 0));
    // The effect has one pass without defines, so index 1 is already out of range. The refusal
    // leaves no pass open, which is why the EndPass after it is refused too.
    EXPECT_EQ(D3DERR_INVALIDCALL, effect->BeginPass(1));
    EXPECT_EQ(D3DERR_INVALIDCALL, effect->EndPass());
    ASSERT_EQ(D3D_OK, effect->BeginPass(0));
    // Passes don't nest: the open one has to end before another can begin, even when it is the
    // same pass.
    EXPECT_EQ(D3DERR_INVALIDCALL, effect->BeginPass(0));
    EXPECT_EQ(D3D_OK, effect->EndPass());
    EXPECT_EQ(D3D_OK, effect->End());
    EXPECT_EQ(level, cache->GetLevel());
    // An effect destroyed between Begin and End still closes its level.
    ASSERT_EQ(D3D_OK, effect->Begin(&passes, 0));
    // Only Begin was called here, so the destructor has to do the work of End.
    effect.reset();
    EXPECT_EQ(level, cache->GetLevel());
}

// Each text holds one mistake and has to give D3DXERR_INVALIDDATA, no effect, and a message with
// the file name, line and column.
TEST_F(FxEffectTest, ErrorsNameTheirLineAndColumnAndGiveNoEffect)
{
    const char* kPass = "technique t { pass p { } }\n";
    // A vertex shader alone. A pass may have no shader at all, as the one above, but not just one
    // of the two.
    const char* kShaders = "        VertexShader = asm {\n"
                           "            vs_2_0\n"
                           "            dcl_position v0\n"
                           "            mov oPos, v0\n"
                           "        };\n";
    const std::string shaders = kShaders;
    const struct
    {
        std::string text;
        const char* expected;
    } cases[] = {
        {std::string("float4 a : A\n") + kPass, "water.fx(2,1): expected ';'"},
        {std::string("float4 a : A = {1, 2};\n") + kPass, "water.fx(1,16): float4 'a' takes 4"},
        {std::string("half a : A;\n") + kPass, "water.fx(1,1): expected a declaration"},
        {"technique t {\n pass p {\n  ZWrite = True;\n } }\n",
         "water.fx(3,3): unknown state 'ZWrite'"},
        {"technique t {\n pass p {\n  ZFunc = Sometimes;\n } }\n",
         "water.fx(3,11): unknown value 'Sometimes'"},
        {"technique t {\n pass p {\n  Texture[0] = <Missing>;\n } }\n",
         "water.fx(3,17): 'Missing' is not a declared parameter"},
        {"float4 a : A;\ntechnique t {\n pass p {\n  Texture[2] = <a>;\n } }\n",
         "water.fx(4,17): 'a' is a float4, not a texture"},
        {"texture a : A;\ntechnique t {\n pass p {\n  PixelShaderConstantF[0] = <a>;\n } }\n",
         "water.fx(4,30): 'a' is a texture"},
        {"float4x4 m : M;\ntechnique t {\n pass p {\n  VertexShaderConstantF[254] = <m>;\n } }\n",
         "water.fx(4,25): the registers c254-c257"},
        {"technique t {\n pass p {\n  AddressU[8] = Wrap;\n } }\n",
         "water.fx(3,12): sampler 8 is outside 0-7"},
        {"technique t {\n pass p {\n  MinFilter = Linear;\n } }\n",
         "water.fx(3,3): MinFilter needs an index"},
        {"technique t {\n pass p {\n  ZEnable = True;\n  ZEnable = False;\n } }\n",
         "water.fx(4,3): the pass sets ZEnable twice"},
        {std::string(kPass) + "technique u { pass p { } }\n", "water.fx(2,1): a second technique"},
        {"float a : A;\n", "water.fx(2,1): the effect has no technique"},
        {"technique t {\n pass p {\n" + shaders + " } }\n",
         "water.fx(2,7): the pass 'p' has a vertex shader but no pixel shader"},
        {"#else\n" + std::string(kPass), "water.fx(1,1): #else without #ifdef"},
        {"  #ifdef A\n" + std::string(kPass),
         "water.fx(1,3): #ifdef or #ifndef without its #endif"},
        {"#define A 1\n" + std::string(kPass), "water.fx(1,1): unknown directive '#define'"},
        {"/* open\n" + std::string(kPass), "water.fx(1,1): comment without its closing"},
        {"technique t {\n pass p {\n  PixelShader = asm { ps_2_0\n",
         "water.fx(3,21): the asm block"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::unique_ptr<FxEffect> effect;
        std::string messages;
        HRESULT hr = FxEffect::Create(device, "water.fx", c.text.data(), c.text.size(), {}, &effect,
                                      &messages);
        EXPECT_EQ(D3DXERR_INVALIDDATA, hr);
        EXPECT_FALSE(effect);
        // Only the start of a message is given in the table, so the text is searched for and not
        // compared whole.
        EXPECT_NE(std::string::npos, messages.find(c.expected)) << messages;
    }
}

// The assembler sees only the text of a block, so its positions have to be turned into positions
// in the effect file. Both faults come from one Create call, which shows that the bad shader in
// the first pass doesn't keep the second pass from being checked.
TEST_F(FxEffectTest, AssemblyErrorsPointAtTheirLineInTheFile)
{
    // Line 7 holds the misspelt instruction, 12 the vertex shader in the pixel slot.
    const char kText[] = "technique t\n"
                         "{\n"
                         "    pass p\n"
                         "    {\n"
                         "        VertexShader = asm {\n"
                         "            vs_2_0\n"
                         "            mvo oPos, v0\n"
                         "        };\n"
                         "        PixelShader = asm { ps_2_0 mov oC0, c0 };\n"
                         "    }\n"
                         "    pass q {\n"
                         "        PixelShader = asm {\n"
                         "            vs_2_0\n"
                         "            mov oPos, c0\n"
                         "        };\n"
                         "        VertexShader = asm { vs_2_0\n"
                         "            mov oPos, c0\n"
                         "        };\n"
                         "    }\n"
                         "}\n";
    std::unique_ptr<FxEffect> effect;
    std::string messages;
    HRESULT hr =
        FxEffect::Create(device, "water.fx", kText, sizeof(kText) - 1, {}, &effect, &messages);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(effect);
    EXPECT_NE(std::string::npos, messages.find("water.fx(7,13): ")) << messages;
    EXPECT_NE(std::string::npos, messages.find("water.fx(12,27): PixelShader holds no pixel"))
        << messages;
    // Each line of the messages names a place in the file.
    size_t start = 0;
    // Steps through the messages line by line. The last line may lack a newline, in which case the
    // start moves to the end of the text and the loop stops.
    while (start < messages.size())
    {
        const size_t end = messages.find('\n', start);
        // Nine is the length of the prefix, so the comparison covers just the file name and the
        // opening bracket.
        EXPECT_EQ(0u, messages.compare(start, 9, "water.fx(")) << messages.substr(start, end);
        start = end == std::string::npos ? messages.size() : end + 1;
    }

    // A run of bad text gives a short list, not a line for each of its characters.
    const std::string run = "technique t { pass p {\n VertexShader = asm { vs_2_0\n" +
                            std::string(500, '_') +
                            "\n };\n PixelShader = asm { ps_2_0\n mov oC0, c0\n }; } }\n";
    ASSERT_TRUE(FAILED(
        FxEffect::Create(device, "water.fx", run.data(), run.size(), {}, &effect, &messages)));
    // A run of 500 bad characters may give at most 21 lines.
    EXPECT_GE(21, std::count(messages.begin(), messages.end(), '\n')) << messages.substr(0, 500);
    EXPECT_NE(std::string::npos, messages.find("water.fx(2,21): (further messages of the block"))
        << messages.substr(0, 500);
}
