// Tests of the effect runtime objects on the real device: what an applied pass sets through the
// state cache and straight on the device, shader choice by match variables, constant uploads,
// technique copies with their own variables, tuning bindings and the effect's valid technique.
#include "GraphicsTest.h"

#include "Graphics/Effect.h"
#include "Utils/TuningControl.h"
#include "Utils/Utils.h"

#include <d3dx9.h>
#include <memory>

namespace
{
// Needs just a position in v0, which Declaration() supplies from stream 0.
const char kVertexAssembly[] = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
const char kPixelAssembly[] = "ps_2_0\nmov oC0, c0\n";

// Creates its shaders and declaration on first use and keeps them for the rest of the test, so
// tests can compare what the device has bound with the same pointers. The inherited device shows
// what really arrived, the inherited cache what was recorded on the way.
class EffectPassTest : public GraphicsTest
{
protected:
    // Unbinds before it releases: the device holds references to what is bound, so the objects
    // would otherwise outlive the test on the device.
    void TearDown() override
    {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
        for (DWORD stage = 0; stage < 8; ++stage)
            device->SetTexture(stage, nullptr);
        ReleaseComPtr(m_pVertexShader);
        ReleaseComPtr(m_pPixelShader);
        ReleaseComPtr(m_pDeclaration);
    }

    // Returns a borrowed pointer that the fixture releases in TearDown. Repeated calls give the
    // same object, which the comparisons with the bound shader depend on.
    IDirect3DVertexShader9* VertexShader()
    {
        if (!m_pVertexShader)
        {
            ID3DXBuffer* code = Assemble(kVertexAssembly);
            device->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                       &m_pVertexShader);
            // The created shader does not need the buffer any more, so the code can go at once.
            code->Release();
        }
        return m_pVertexShader;
    }

    // Works like VertexShader: created once, borrowed by the caller, released in TearDown.
    IDirect3DPixelShader9* PixelShader()
    {
        if (!m_pPixelShader)
        {
            ID3DXBuffer* code = Assemble(kPixelAssembly);
            device->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                      &m_pPixelShader);
            code->Release();
        }
        return m_pPixelShader;
    }

    // One Float3 position at the start of stream 0, the counterpart of dcl_position v0 in the
    // assembly above.
    IDirect3DVertexDeclaration9* Declaration()
    {
        if (!m_pDeclaration)
        {
            const D3DVERTEXELEMENT9 elements[] = {
                {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                D3DDECL_END()};
            device->CreateVertexDeclaration(elements, &m_pDeclaration);
        }
        return m_pDeclaration;
    }

    // The caller owns the returned buffer and has to release it. A text that does not assemble is
    // recorded as a failure together with the text itself.
    static ID3DXBuffer* Assemble(const char* text)
    {
        ID3DXBuffer* code = nullptr;
        HRESULT hr = D3DXAssembleShader(text, static_cast<UINT>(strlen(text)), nullptr, nullptr, 0,
                                        &code, nullptr);
        EXPECT_TRUE(SUCCEEDED(hr) && code) << text;
        return code;
    }

    // Makes a variable to choose shaders by. An entry is given the pointer, not the name, so the
    // fixed name "Match" does not matter.
    static EffectVariablePtr Dword(DWORD value)
    {
        EffectVariablePtr variable = std::make_shared<EffectVariable>("Match");
        variable->SetDword(value);
        return variable;
    }

    // Reads from the device and not from the pass, so it shows what was really uploaded.
    D3DXVECTOR4 VertexConstant(UINT reg) const
    {
        D3DXVECTOR4 value;
        device->GetVertexShaderConstantF(reg, &value.x, 1);
        return value;
    }

    // Every stage on, so that the stage a pass switches off stands out.
    void EnableAllStages()
    {
        for (DWORD stage = 0; stage < 8; ++stage)
        {
            // Set through the cache, not directly on the device, so that the cache's record and
            // the device agree before the pass is applied.
            cache->SetTextureStageState(stage, D3DTSS_COLOROP, D3DTOP_MODULATE);
            cache->SetTextureStageState(stage, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
        }
    }

    // COM has no call that just reads the count. Release returns the count after it, so the pair
    // reports the current number and leaves it unchanged.
    static ULONG References(IUnknown* object)
    {
        object->AddRef();
        return object->Release();
    }

private:
    // These three are null until first asked for; from then on the fixture owns one reference to
    // each.
    IDirect3DVertexShader9* m_pVertexShader = nullptr;
    IDirect3DPixelShader9* m_pPixelShader = nullptr;
    IDirect3DVertexDeclaration9* m_pDeclaration = nullptr;
};

// A way to fill a pass and the stage that must be off once it is applied.
struct StageOffCase
{
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*fill)(EffectPass&);
    int stageSwitchedOff; // -1: none
};

// The stage switched off is the highest used one plus one. Without a used stage that is 0; sampler
// states count as use, so sampler 2 gives 3; a texture entry counts even without a variable, so
// stage 4 gives 5. After stage 7 there is no stage left to switch off.
const StageOffCase kStageOffCases[] = {
    {"render states only", [](EffectPass& p) { p.AddRenderState(D3DRS_LIGHTING, FALSE, nullptr); },
     0},
    {"stage 0 and sampler 2",
     [](EffectPass& p)
     {
         p.AddTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE, nullptr);
         p.AddSamplerState(2, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP, nullptr);
     },
     3},
    {"texture on stage 4", [](EffectPass& p) { p.AddTexture(4, nullptr); }, 5},
    {"stage 6",
     [](EffectPass& p) { p.AddTextureStageState(6, D3DTSS_COLORARG1, D3DTA_TEXTURE, nullptr); }, 7},
    {"stage 7",
     [](EffectPass& p) { p.AddTextureStageState(7, D3DTSS_COLORARG1, D3DTA_TEXTURE, nullptr); },
     -1},
};
} // namespace

TEST_F(EffectPassTest, TheStageAfterTheLastUsedOneIsSwitchedOff)
{
    for (const StageOffCase& c : kStageOffCases)
    {
        SCOPED_TRACE(c.name);
        // Repeated for each case, since the case before has left one stage disabled.
        EnableAllStages();
        EffectPass pass;
        c.fill(pass);
        pass.Apply();
        for (int stage = 0; stage < 8; ++stage)
        {
            // Exactly one stage changes. Those behind it keep MODULATE, as fixed-function
            // texturing ends at the first disabled stage anyway.
            DWORD expected = stage == c.stageSwitchedOff ? D3DTOP_DISABLE : D3DTOP_MODULATE;
            DWORD colour = 0, alpha = 0;
            device->GetTextureStageState(stage, D3DTSS_COLOROP, &colour);
            device->GetTextureStageState(stage, D3DTSS_ALPHAOP, &alpha);
            EXPECT_EQ(expected, colour) << "stage " << stage;
            EXPECT_EQ(expected, alpha) << "stage " << stage;
            // The cache must know of the change too, or its record would differ from the device.
            EXPECT_EQ(expected, cache->GetTextureStageState(stage, D3DTSS_COLOROP));
        }
    }
}

TEST_F(EffectPassTest, StatesGoThroughTheCacheAndFollowTheirVariables)
{
    EffectVariablePtr factor = std::make_shared<EffectVariable>("TextureFactor");
    factor->SetDword(0x80808080);
    EffectPass pass;
    // With a variable the given value 0 does not count: the state takes the variable's value when
    // the pass is applied. The entries below pass null and so use their fixed values.
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, factor);
    pass.AddRenderState(D3DRS_CULLMODE, D3DCULL_NONE, nullptr);
    pass.AddTextureStageState(1, D3DTSS_COLORARG2, D3DTA_TFACTOR, nullptr);
    pass.AddSamplerState(1, D3DSAMP_ADDRESSV, D3DTADDRESS_MIRROR, nullptr);

    // Opens the level that PopStates goes back to, so it has to come before the first Apply.
    cache->PushStates();
    pass.Apply();
    EXPECT_EQ(0x80808080u, DeviceRenderState(D3DRS_TEXTUREFACTOR));
    EXPECT_EQ(DWORD(D3DCULL_NONE), cache->GetRenderState(D3DRS_CULLMODE));
    EXPECT_EQ(DWORD(D3DTA_TFACTOR), cache->GetTextureStageState(1, D3DTSS_COLORARG2));
    EXPECT_EQ(DWORD(D3DTADDRESS_MIRROR), cache->GetSamplerState(1, D3DSAMP_ADDRESSV));

    // The pass is not rebuilt; the second Apply must pick up the new value by itself.
    factor->SetDword(0x11223344);
    pass.Apply();
    EXPECT_EQ(0x11223344u, DeviceRenderState(D3DRS_TEXTUREFACTOR));

    // Popping restores what the pass changed: the pass recorded its changes in the cache.
    cache->PopStates();
    // Counter-clockwise culling and wrapped addressing are Direct3D's defaults, in place before
    // the push.
    EXPECT_EQ(DWORD(D3DCULL_CCW), DeviceRenderState(D3DRS_CULLMODE));
    EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), cache->GetSamplerState(1, D3DSAMP_ADDRESSV));
}

TEST_F(EffectPassTest, TexturesGoToTheDeviceAndTransformsToTheCache)
{
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture,
                                            nullptr));
    EffectVariablePtr diffuse = std::make_shared<EffectVariable>("Diffuse");
    diffuse->SetPointer(texture);
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2.0f, 3.0f, 1.0f);
    EffectVariablePtr transform = std::make_shared<EffectVariable>("DiffuseTransformMatrix");
    transform->SetMatrix(scale);

    EffectPass pass;
    // Stage 2 for the texture and TEXTURE2 for the matrix, so a mix-up with stage 0 would show.
    pass.AddTexture(2, diffuse);
    pass.AddTransform(D3DTS_TEXTURE2, transform);
    pass.Apply();

    IDirect3DBaseTexture9* bound = nullptr;
    device->GetTexture(2, &bound);
    EXPECT_EQ(texture, bound);
    // GetTexture adds a reference for the caller, which must be given back here. The same holds
    // for the shader and declaration getters in the tests below.
    ReleaseComPtr(bound);
    // The transform is looked up in both places: the cache must have recorded it, and the device
    // must have received it.
    EXPECT_EQ(scale, cache->GetTransform(D3DTS_TEXTURE2));
    D3DXMATRIX onDevice;
    device->GetTransform(D3DTS_TEXTURE2, &onDevice);
    EXPECT_EQ(scale, onDevice);
    // The device holds a reference while the texture is bound, so it is unbound before the test
    // gives up its own.
    device->SetTexture(2, nullptr);
    texture->Release();
}

TEST_F(EffectPassTest, TheFirstMatchingShaderEntryIsChosen)
{
    EffectVariablePtr match = Dword(1);
    // A second shader of its own, with x and y swapped, so that the two entries can be told apart.
    ID3DXBuffer* otherCode = Assemble("vs_2_0\ndcl_position v0\nmov oPos, v0.yxzw\n");
    IDirect3DVertexShader9* other = nullptr;
    device->CreateVertexShader(static_cast<const DWORD*>(otherCode->GetBufferPointer()), &other);
    otherCode->Release();

    EffectPass pass;
    pass.AddVertexShader(other, Declaration(), match, 0);            // 1 != 0: not chosen
    // An entry without a variable matches whatever the values are. It therefore works as the
    // fallback and has to come last: entries behind it would not be reached.
    pass.AddVertexShader(VertexShader(), Declaration(), nullptr, 0); // always chosen
    pass.Apply();
    IDirect3DVertexShader9* bound = nullptr;
    device->GetVertexShader(&bound);
    EXPECT_EQ(VertexShader(), bound);
    ReleaseComPtr(bound);

    // Now 0 == 0 makes the first entry match, and it wins although the fallback would match as
    // well. Changing the variable is enough; the entries stay as they are.
    match->SetDword(0);
    pass.Apply();
    device->GetVertexShader(&bound);
    EXPECT_EQ(other, bound);
    ReleaseComPtr(bound);
    // The device and the pass let go of the shader first, so that the last Release is the test's
    // own.
    device->SetVertexShader(nullptr);
    pass.Clear();
    other->Release();
}

TEST_F(EffectPassTest, WithoutAMatchingPixelShaderNoneIsSetAndNoConstantUploaded)
{
    // A value the pass would not write: an upload of the colour would turn the 9 in x into 1.
    const float before[4] = {9, 9, 9, 9};
    device->SetPixelShaderConstantF(0, before, 1);
    // A shader is bound beforehand, so a null afterwards can come only from Apply.
    device->SetPixelShader(PixelShader());
    EffectVariable colour;
    colour.SetVector(D3DXVECTOR4(1, 0, 0, 1));

    EffectPass pass;
    pass.AddPixelShaderConstant(0, kConstantFloat4, colour);
    // The variable holds 1 and the entry wants 0, so the pass has pixel shaders but none that
    // matches.
    pass.AddPixelShader(PixelShader(), Dword(1), 0);
    pass.Apply();

    IDirect3DPixelShader9* bound = nullptr;
    device->GetPixelShader(&bound);
    EXPECT_EQ(nullptr, bound);
    ReleaseComPtr(bound);
    float after[4] = {};
    device->GetPixelShaderConstantF(0, after, 1);
    EXPECT_EQ(9.0f, after[0]);
}

TEST_F(EffectPassTest, WithoutAMatchingVertexShaderTheVertexStateStaysAsItWas)
{
    device->SetVertexDeclaration(Declaration());
    // 5 is not the default for stage 1, so a reset by the pass would be seen.
    cache->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 5);
    EffectPass pass;
    // 2 against 1: no match. Unlike pixel shaders, where a missing match unbinds the shader, the
    // vertex side is then left alone, declaration and coordinate states included.
    pass.AddVertexShader(VertexShader(), Declaration(), Dword(2), 1);
    device->SetVertexShader(nullptr);
    pass.Apply();

    IDirect3DVertexShader9* bound = nullptr;
    device->GetVertexShader(&bound);
    EXPECT_EQ(nullptr, bound);
    ReleaseComPtr(bound);
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->GetVertexDeclaration(&declaration);
    EXPECT_EQ(Declaration(), declaration);
    ReleaseComPtr(declaration);
    EXPECT_EQ(5u, cache->GetTextureStageState(1, D3DTSS_TEXCOORDINDEX));
}

TEST_F(EffectPassTest, AChosenVertexShaderResetsTheTextureCoordinateStates)
{
    // Two values off their defaults, on different stages, which choosing a vertex shader has to
    // put back.
    cache->SetTextureStageState(1, D3DTSS_TEXCOORDINDEX, 5);
    cache->SetTextureStageState(3, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    EffectPass pass;
    pass.AddVertexShader(VertexShader(), Declaration(), nullptr, 0);
    pass.Apply();
    for (DWORD stage = 0; stage < 8; ++stage)
    {
        // The default mapping: stage n reads coordinate set n, and no stage transforms its
        // coordinates.
        EXPECT_EQ(stage, cache->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX));
        EXPECT_EQ(DWORD(D3DTTFF_DISABLE),
                  cache->GetTextureStageState(stage, D3DTSS_TEXTURETRANSFORMFLAGS));
    }
    // The declaration is bound together with the shader of the chosen entry.
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->GetVertexDeclaration(&declaration);
    EXPECT_EQ(Declaration(), declaration);
    ReleaseComPtr(declaration);
}

TEST_F(EffectPassTest, ArraysUploadAsFarAsTheVariableGoes)
{
    // A marker in c10 to c19, so that registers the pass did not write can be told from those it
    // did.
    const D3DXVECTOR4 untouched(-1, -1, -1, -1);
    for (UINT reg = 10; reg < 20; ++reg)
        device->SetVertexShaderConstantF(reg, &untouched.x, 1);
    D3DXVECTOR4 lights[5] = {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, 0, 0, 0}, {5, 0, 0, 0}};
    EffectVariablePtr array = std::make_shared<EffectVariable>("LightPosition", "Omni");
    // The capacity comes before the data and limits it: of the 5 vectors handed over next, 3 are
    // kept.
    array->SetVectorArrayCapacity(3);
    array->SetFloat4Array(lights, 5);
    EffectVariablePtr matrices = std::make_shared<EffectVariable>("Bones");
    // An array variable without data. Its constant asks for 4 matrices, 16 registers from c15 on,
    // and must write none of them.
    matrices->SetMatrixArray(nullptr, 0);

    EffectPass pass;
    pass.AddVertexShaderConstant(10, kConstantFloat4Array, array, 3);
    pass.AddVertexShaderConstant(15, kConstantMatrixArray, matrices, 4);
    pass.AddVertexShader(VertexShader(), Declaration(), nullptr, 0);
    pass.Apply();

    // Lights 1 to 3 arrive in c10 to c12. If the capacity were ignored, lights 4 and 5 would show
    // up in c13 and c14 in the loop below.
    for (UINT reg = 10; reg < 13; ++reg)
        EXPECT_EQ(lights[reg - 10], VertexConstant(reg)) << reg;
    for (UINT reg = 13; reg < 20; ++reg)
        EXPECT_EQ(untouched, VertexConstant(reg)) << reg;
}

TEST_F(EffectPassTest, EntriesHoldTheirOwnReferences)
{
    IDirect3DPixelShader9* shader = PixelShader();
    // The count to compare with; the checks use differences from it because the fixture holds a
    // reference as well.
    ULONG alone = References(shader);
    {
        EffectPass pass;
        pass.AddPixelShader(shader, nullptr, 0);
        EXPECT_EQ(alone + 1, References(shader));
        // Copying the pass adds a reference of its own, so clearing the original cannot take the
        // shader away from the copy.
        EffectPass copy = pass;
        EXPECT_EQ(alone + 2, References(shader));
        pass.Clear();
        EXPECT_EQ(alone + 1, References(shader));
    }
    // The end of the block destroys the copy and with it the last added reference.
    EXPECT_EQ(alone, References(shader));
}

TEST(EffectPassElementsTest, SemanticNamesSetTheirVertexElementFlags)
{
    EffectPass pass;
    pass.SetVertexElements({"Position", "TexCoord", "Color"});
    EXPECT_TRUE(pass.UsesVertexElement(EffectPass::kElementPosition));
    EXPECT_FALSE(pass.UsesVertexElement(EffectPass::kElementNormal));
    EXPECT_TRUE(pass.UsesVertexElement(EffectPass::kElementTexCoord));
    EXPECT_FALSE(pass.UsesVertexElement(EffectPass::kElementTangent));
    // The names are exact: the tangent flag needs "Tangent".
    pass.SetVertexElements({"TANGENT", "tangent"});
    EXPECT_FALSE(pass.UsesVertexElement(EffectPass::kElementTangent));
    pass.SetVertexElements({"Tangent"});
    EXPECT_TRUE(pass.UsesVertexElement(EffectPass::kElementTangent));
    // Calls add up: TexCoord comes from the first call and is still set after two later ones that
    // did not name it.
    EXPECT_TRUE(pass.UsesVertexElement(EffectPass::kElementTexCoord));
    // Clear is what removes the flags again.
    pass.Clear();
    EXPECT_FALSE(pass.UsesVertexElement(EffectPass::kElementTangent));
}

// ---- Technique -----------------------------------------------------------------------------

namespace
{
// A technique with one pass whose render state reads the variable "Factor".
Technique FactorTechnique()
{
    Technique technique;
    technique.SetEffectName("Test");
    // The four empty strings stand for the tuning names of the components x, y, z and w: this
    // variable follows none.
    technique.DeclareVariable("Factor", 0, "", "", "", "");
    EffectVariablePtr factor = technique.GetVariable("Factor");
    factor->SetDword(0x01010101);
    EffectPass pass;
    // The pass keeps the very variable of the technique's table, so a copied technique has to
    // point its passes at its own table. The 0 is not used, since a variable is given.
    pass.AddRenderState(D3DRS_TEXTUREFACTOR, 0, factor);
    technique.AddPass(pass);
    return technique;
}

// Adds nothing to GraphicsTest; it gives the technique tests that need the device a suite name of
// their own.
class TechniqueTest : public GraphicsTest
{
};
} // namespace

TEST_F(TechniqueTest, ACopyHasVariablesOfItsOwnAndANewId)
{
    Technique source = FactorTechnique();
    Technique copy;
    // Assignment is tested here and the copy constructor further down, as both have to renew the
    // variables and the id.
    copy = source;
    EXPECT_NE(source.GetUniqueId(), copy.GetUniqueId());
    copy.GetVariable("Factor")->dword = 0x02020202;
    EXPECT_EQ(0x01010101u, source.GetVariable("Factor")->dword);

    // The real proof of separate variables: if the copied pass still read the source's variable,
    // the device would show 0x01010101.
    copy.ApplyPass(0);
    EXPECT_EQ(0x02020202u, DeviceRenderState(D3DRS_TEXTUREFACTOR));
    source.ApplyPass(0);
    EXPECT_EQ(0x01010101u, DeviceRenderState(D3DRS_TEXTUREFACTOR));
    // The mark from DeclareVariable in FactorTechnique must hold for the copy too.
    EXPECT_TRUE(copy.IsVariableAccessed("Factor"));

    Technique constructed(source);
    EXPECT_NE(source.GetUniqueId(), constructed.GetUniqueId());
    EXPECT_NE(source.GetVariable("Factor"), constructed.GetVariable("Factor"));
}

TEST_F(TechniqueTest, AnIndexOutsideThePassesRunsOnlyTheCallback)
{
    Technique technique = FactorTechnique();
    int calls = 0;
    technique.SetPassCallback([&calls](Technique&) { ++calls; });
    // Set through the cache to a value the pass does not use, so its survival shows that no pass
    // ran.
    cache->SetRenderState(D3DRS_TEXTUREFACTOR, 0x55555555);
    // The technique has one pass, so -1 and 1 are the nearest indices outside on either side. Both
    // count as calls for the callback.
    technique.ApplyPass(-1);
    technique.ApplyPass(1);
    EXPECT_EQ(2, calls);
    EXPECT_EQ(0x55555555u, DeviceRenderState(D3DRS_TEXTUREFACTOR));
    technique.ApplyPass(0);
    EXPECT_EQ(3, calls);
    EXPECT_EQ(0x01010101u, DeviceRenderState(D3DRS_TEXTUREFACTOR));
}

TEST(TechniqueVariablesTest, LookingANameUpCreatesItWithoutMarkingItAccessed)
{
    Technique technique;
    EffectVariablePtr created = technique.GetVariable("Unknown");
    ASSERT_TRUE(created);
    EXPECT_EQ(created, technique.GetVariable("Unknown"));
    EXPECT_FALSE(technique.IsVariableAccessed("Unknown"));
    // Declaring a name that is already in the table marks the existing variable and does not
    // replace it, so pointers handed out earlier stay good.
    technique.DeclareVariable("Unknown", 2, "", "", "", "");
    EXPECT_TRUE(technique.IsVariableAccessed("Unknown"));
    EXPECT_EQ(created, technique.GetVariable("Unknown"));
}

TEST(TechniqueVariablesTest, SettingByNameFollowsTheFirstKindAndLogsUnknownNames)
{
    Technique technique;
    technique.SetEffectName("Glass");
    // The first value decides the kind. The vector set below does not fit a Matrix and must leave
    // both kind and contents as they are.
    technique.GetVariable("Matrix")->SetMatrix(D3DXMATRIX());
    EffectVariablePtr matrix = technique.GetVariable("Matrix");
    D3DXMATRIX before = matrix->matrix;
    technique.SetVariableVector("Matrix", D3DXVECTOR4(1, 2, 3, 4));
    EXPECT_EQ(EffectVariable::Matrix, matrix->GetKind());
    EXPECT_EQ(before, matrix->matrix);

    // A variable without a value has no kind yet, so the first setter gives it one.
    EffectVariablePtr unset = technique.GetVariable("Colour");
    technique.SetVariableVector("Colour", D3DXVECTOR4(1, 2, 3, 4));
    EXPECT_EQ(EffectVariable::Vector, unset->GetKind());
    EXPECT_EQ(D3DXVECTOR4(1, 2, 3, 4), unset->vector);

    // The log keeps the text of earlier tests; searching from here on finds just what the next
    // call writes.
    size_t mark = g_Log.GetText().size();
    // Unlike GetVariable, setting by name does not create the variable; it logs the name along
    // with the effect's.
    technique.SetVariablePointer("Missing", nullptr);
    EXPECT_NE(std::string::npos,
              g_Log.GetText().substr(mark).find(
                  "Error: Can't find variable \"Missing\" in effect \"Glass\"\n"));
    EXPECT_FALSE(technique.FindVariable("Missing"));
}

TEST(TechniqueVariablesTest, TheEffectNameReachesEveryTableVariable)
{
    Technique technique;
    // Both ways into the table are covered, a declaration and a look-up, and both come before the
    // name is set.
    technique.DeclareVariable("A", 0, "", "", "", "");
    EffectVariablePtr b = technique.GetVariable("B");
    technique.SetEffectName("Water");
    EXPECT_EQ("Water", technique.GetVariable("A")->GetEffectName());
    EXPECT_EQ("Water", b->GetEffectName());
}

TEST(TechniqueTuningTest, ComponentsFollowTheirTuningParameters)
{
    // Declared before the technique and so destroyed after it: a technique removes its links from
    // the tuning when it goes.
    TuningControl tuning;
    Technique technique;
    // The names belong to x, y, z and w in this order; here x and z follow tuning, y and w do not.
    technique.DeclareVariable("Bump", 0, "BumpFactor", "", "BumpZ", "");
    technique.DeclareVariable("Plain", 0, "", "", "", "");
    // Set before the binding, which must take over the value that is already there.
    tuning.GetValueRef("Material.BumpFactor") = 0.5f;
    technique.BindTuningVariables(tuning, "Material.");
    EffectVariablePtr bump = technique.GetVariable("Bump");
    EXPECT_EQ(EffectVariable::Vector, bump->GetKind());
    // Binding turns the unset variable into a vector, with 0 for the components that follow no
    // parameter.
    EXPECT_EQ(D3DXVECTOR4(0.5f, 0, 0, 0), bump->vector);

    tuning.GetValueRef("Material.BumpFactor") = 2.0f;
    // Runs the links bound to this parameter. Each link writes its own component, so x and z end
    // up in the same vector: (2, 0, 3, 0).
    tuning.CallLinks("Material.BumpFactor");
    tuning.GetValueRef("Material.BumpZ") = 3.0f;
    tuning.CallLinks("Material.BumpZ");
    EXPECT_EQ(D3DXVECTOR4(2, 0, 3, 0), bump->vector);
    EXPECT_EQ(EffectVariable::Unset, technique.GetVariable("Plain")->GetKind());
    // An empty name must be skipped, not looked up as the bare prefix, which would create a
    // parameter of that name.
    EXPECT_FALSE(tuning.Exists("Material."));
}

TEST(TechniqueTuningTest, ReadingFromTuningCreatesMissingParametersAtZero)
{
    TuningControl tuning;
    Technique technique;
    technique.DeclareVariable("Wave", 0, "", "Speed", "", "");
    // Starts at 1 throughout, so the one component that is read from tuning stands out: y becomes
    // 0, the others keep their 1.
    technique.GetVariable("Wave")->SetVector(D3DXVECTOR4(1, 1, 1, 1));
    technique.SetVariablesFromTuning(tuning, "Water.");
    EXPECT_TRUE(tuning.Exists("Water.Speed"));
    EXPECT_EQ(D3DXVECTOR4(1, 0, 1, 1), technique.GetVariable("Wave")->vector);
}

namespace
{
// Offers no more than GetTechnique, which is what the material binding needs.
struct FakeMaterial
{
    Technique* GetTechnique() { return technique; }
    // Null means that the material has no technique yet, a state the links have to cope with.
    Technique* technique = nullptr;
};
} // namespace

TEST(TechniqueTuningTest, MaterialBindingsFollowTheMaterialsCurrentTechnique)
{
    TuningControl tuning;
    Technique first, second;
    for (Technique* t : {&first, &second})
        t->DeclareVariable("Gloss", 0, "Gloss", "", "", "");
    FakeMaterial material;
    // Bound through the first technique, but the links ask the material for its technique when
    // they run. The value therefore goes to the second one, set later, and the first stays unset.
    first.BindMaterialTuningVariables(&material, tuning, "M.");
    tuning.GetValueRef("M.Gloss") = 4.0f;
    tuning.CallLinks("M.Gloss"); // no technique yet: nothing happens
    material.technique = &second;
    tuning.GetValueRef("M.Gloss") = 5.0f;
    tuning.CallLinks("M.Gloss");
    EXPECT_EQ(EffectVariable::Unset, first.GetVariable("Gloss")->GetKind());
    EXPECT_EQ(5.0f, second.GetVariable("Gloss")->vector.x);
}

// The links capture the technique: none may call it once it is gone.
TEST(TechniqueTuningTest, BoundLinksGoWithTheTechnique)
{
    TuningControl tuning;
    auto technique = std::make_unique<Technique>();
    technique->DeclareVariable("Gloss", 0, "Gloss", "", "", "");
    technique->BindTuningVariables(tuning, "M.");
    // A copy binds nothing of its own; its going leaves the source's links.
    std::make_unique<Technique>(*technique).reset();
    ASSERT_TRUE(tuning.HasLinks("M.Gloss"));
    technique.reset();
    EXPECT_FALSE(tuning.HasLinks("M.Gloss"));
    // Would run a leftover link into the destroyed technique.
    tuning.CallAllLinks();
}

// ---- Effect --------------------------------------------------------------------------------

TEST(EffectTest, ACopyHoldsTechniquesOfItsOwn)
{
    Effect source;
    source.SetName("Basic");
    source.SetFileName("BASIC.XML");
    source.AddConditionTexture("Diffuse", "");
    source.GetMetaText().sourceText = "<lua>print(1)</lua>";
    source.SetMetaEffect(true);
    source.GetTechniques().push_back(FactorTechnique());

    Effect copy;
    // Assigned to an existing effect, so each of the fields set above has to be carried over.
    copy = source;
    EXPECT_EQ("Basic", copy.GetName());
    EXPECT_EQ("BASIC.XML", copy.GetFileName());
    ASSERT_EQ(1u, copy.GetConditionTextures().size());
    EXPECT_EQ(Effect::ConditionTexture("Diffuse", ""), copy.GetConditionTextures()[0]);
    EXPECT_EQ(source.GetMetaText().sourceText, copy.GetMetaText().sourceText);
    EXPECT_TRUE(copy.IsMetaEffect());
    ASSERT_EQ(1u, copy.GetTechniques().size());
    // The change must stay in the copy: its techniques have variables of their own.
    copy.GetTechniques()[0].GetVariable("Factor")->dword = 7;
    EXPECT_EQ(0x01010101u, source.GetTechniques()[0].GetVariable("Factor")->dword);
}

TEST(EffectTest, ATechniqueWithoutPassesIsNoValidTechnique)
{
    Effect effect;
    EXPECT_EQ(nullptr, effect.GetFirstValidTechnique());
    Technique empty;
    empty.SetName("Empty");
    effect.GetTechniques().push_back(empty);
    EXPECT_EQ(nullptr, effect.GetFirstValidTechnique());
    effect.GetTechniques().push_back(FactorTechnique());
    ASSERT_NE(nullptr, effect.GetFirstValidTechnique());
    // The technique without passes is stepped over. The pointer leads into the effect's own
    // vector, so it is good only until techniques are added or removed; that is why it is fetched
    // anew after the push_back.
    EXPECT_EQ(&effect.GetTechniques()[1], effect.GetFirstValidTechnique());
}

TEST(EffectTest, ItsVariablesAreThoseOfItsFirstValidTechniqueAndALookUpCreatesNone)
{
    Effect effect;
    EXPECT_EQ(nullptr, effect.FindVariable("Factor"));
    // Creating a variable takes a valid technique to put it in; without one the result is null.
    EXPECT_EQ(nullptr, effect.GetVariable("Factor")) << "no technique to hold it";
    Technique empty;
    // Declares the same name in a technique without passes, so the check below can tell which
    // table the effect searched.
    empty.DeclareVariable("Factor", 0, "", "", "", "");
    effect.GetTechniques().push_back(empty);
    effect.GetTechniques().push_back(FactorTechnique());
    // Taken after the last push_back, since a growing vector would move the techniques and leave
    // the reference dangling.
    Technique& valid = effect.GetTechniques()[1];
    ASSERT_NE(nullptr, effect.FindVariable("Factor"));
    EXPECT_EQ(valid.FindVariable("Factor"), effect.FindVariable("Factor"));
    EXPECT_EQ(nullptr, effect.FindVariable("FogMap"));
    EXPECT_EQ(nullptr, valid.FindVariable("FogMap")) << "a look-up leaves the table as it was";
    // GetVariable does create the missing name, in the table of the valid technique, where
    // FindVariable then sees the same object.
    const EffectVariablePtr made = effect.GetVariable("FogMap");
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(made, valid.FindVariable("FogMap"));
}
