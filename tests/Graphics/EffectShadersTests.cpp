// Tests of the shader elements of effect texts on the real device: register counters and the
// generated HLSL declarations, literal constants, vertex declarations, Match and Link, an
// assembled shader pair that draws, and the compiler messages pointed back at the source.
#include "GraphicsTest.h"

#include "Graphics/EffectParser.h"

namespace
{
// Reads a single input, v0, and passes it on as the clip-space position, so a declaration with
// just a position on register 0 is enough for it.
const char kVertexCode[] = "vs_2_0\ndcl_position v0\nmov oPos, v0\n";
// Writes c0 as the output colour, so the first pixel constant of a pass decides what a draw with
// this shader shows.
const char kPixelCode[] = "ps_2_0\nmov oC0, c0\n";
// Register Number 0 is the v0 of kVertexCode. It is the default because a vertex shader with Code
// but no declared register ends in an error message instead of a shader.
const char kPositionDeclaration[] =
    R"(<Declaration><Stream><Register Number="0" Type="Float3" Semantics="Position"/>)"
    R"(</Stream></Declaration>)";

// The attributes go straight behind the element name, so they must begin with a space, as in "
// Name=\"Common\"". A caller's own text for before replaces the default declaration instead of
// adding to it, so it has to bring a declaration itself. It stands ahead of the Code because the
// parser needs the declaration by the time it reaches the Code.
std::string VertexShaderText(const std::string& attributes = "",
                             const std::string& before = kPositionDeclaration)
{
    return "<VertexShader" + attributes + ">" + before + "<Code><![CDATA[" + kVertexCode +
           "]]></Code></VertexShader>";
}

// A pixel shader needs no declaration, so nothing precedes the Code by default. Tests use before
// for Match elements, which bind the shader when they come ahead of its Code.
std::string PixelShaderText(const std::string& attributes = "", const std::string& before = "")
{
    return "<PixelShader" + attributes + ">" + before + "<Code><![CDATA[" + kPixelCode +
           "]]></Code></PixelShader>";
}

// Each string becomes the sole pass of a technique of its own, so passes[i] is later read with
// Pass(i). The techniques share the name T, which leaves the index as the way to tell them apart.
// The strings go in unescaped and must be well-formed XML.
std::string Techniques(const std::vector<std::string>& passes)
{
    std::string text = "<Effect><Name>Shaded</Name>";
    for (const std::string& pass : passes)
        text += "<Technique><Name>T</Name><Pass>" + pass + "</Pass></Technique>";
    return text + "</Effect>";
}

// Holds the last parsed effect together with the parser that made it. Tests parse first, then
// check the messages, the effect's passes and the declarations the parser writes for its last
// pass.
class EffectShadersTest : public GraphicsTest
{
protected:
    // The device keeps references to whatever shaders and declaration are bound. They are unbound
    // here, before the effect that made them is destroyed with the fixture, so nothing of a drawn
    // pass stays on the device.
    void TearDown() override
    {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        device->SetVertexDeclaration(nullptr);
    }

    // Parses with the test's own parser, which keeps the state of the last pass.
    void Parse(const std::string& text)
    {
        // Tests call Parse in loops; starting from an empty effect keeps the techniques of one
        // case out of the next, where they would shift the indices given to Pass.
        effect = Effect();
        // A new parser has no messages yet, which the exact message counts in the loops rely on,
        // and its register counters have seen nothing of an earlier text.
        parser.reset(new EffectParser);
        parser->ParseText(text.c_str(), text.size(), effect);
    }

    // Needs a Parse before it, since the parser is null until then. The reference ends with the
    // next Parse, which replaces the parser.
    const std::vector<std::string>& Messages() const { return parser->GetMessages(); }
    // Joins the messages for the output of a failed check. The bar marks where one ends, as the
    // messages contain line breaks of their own.
    std::string AllMessages() const
    {
        std::string all;
        for (const std::string& message : Messages())
            all += message + "|";
        return all;
    }
    // Uses at, so a technique that the parser dropped raises an exception that fails the test
    // instead of reading outside the vector. The reference holds until the next Parse.
    const EffectPass& Pass(size_t technique = 0)
    {
        return effect.GetTechniques().at(technique).GetPass(0);
    }

    Effect effect;
    // Kept after parsing because the Write...Declarations calls work from the state it has after
    // the last pass.
    std::unique_ptr<EffectParser> parser;
};

// One pass full of vertex constants with the registers and HLSL lines it must lead to.
struct CounterCase
{
    const char* constants;
    // First register of each constant that the pass keeps, in text order. A rejected element has
    // no entry, so the list can be shorter than the number of elements.
    std::vector<int> registers;
    // Literal constants take a register but have no name, so they add no line here.
    const char* declarations;
};

// A Matrix takes 4 registers, a Float4 one, and an explicit Register moves the counter: 0, 4, 8,
// then 30 and 31. Arrays multiply: 70 matrices of 3 registers end at 210, and 8 vectors more at
// 218. A plain Matrix with ArraySize 2 takes 8 registers yet is declared without brackets, as is
// an array of one; MatrixArray gets its [2], and 9 + 8 puts the literal at 17. In the last case
// the matrix with the unreadable Register is dropped, but the next constant lands on c3, not c0.
const CounterCase kCounterCases[] = {
    {R"(<VertexShaderConstant Type="Matrix" Value="Variable:WorldViewProjectionMatrix"/>
        <VertexShaderConstant Type="Matrix" Value="Variable:WorldMatrix"/>
        <VertexShaderConstant Type="Float4" Value="Variable:SceneSizeFog"/>
        <VertexShaderConstant Register="30" Type="float4" Value="Variable:At30"/>
        <VertexShaderConstant Type="Float4" Value="Variable:At31"/>)",
     {0, 4, 8, 30, 31},
     "float4x4 WorldViewProjectionMatrix : register(c0);\n"
     "float4x4 WorldMatrix : register(c4);\n"
     "float4 SceneSizeFog : register(c8);\n"
     "float4 At30 : register(c30);\n"
     "float4 At31 : register(c31);\n"},
    {R"(<VertexShaderConstant Type="MatrixArray4x3" ArraySize="70" Value="Variable:BoneMatrices"/>
        <VertexShaderConstant Type="Float4Array" ArraySize="8" Value="Variable:LightPosition"/>
        <VertexShaderConstant Type="Float4" Value="Variable:After"/>)",
     {0, 210, 218},
     "float4x3 BoneMatrices[70] : register(c0);\n"
     "float4 LightPosition[8] : register(c210);\n"
     "float4 After : register(c218);\n"},
    {R"x(<VertexShaderConstant Type="Matrix" ArraySize="2" Value="Variable:Pair"/>
        <VertexShaderConstant Type="Float4Array" ArraySize="1" Value="Variable:One"/>
        <VertexShaderConstant Type="MatrixArray" ArraySize="2" Value="Variable:Two"/>
        <VertexShaderConstant Type="Float4" Value="(0, 0, 1, 1)"/>)x",
     {0, 8, 9, 17},
     "float4x4 Pair : register(c0);\n"
     "float4 One : register(c8);\n"
     "float4x4 Two[2] : register(c9);\n"},
    {R"(<VertexShaderConstant Register="abc" Type="Matrix" Value="Variable:Lost"/>
        <VertexShaderConstant Type="Float4" Value="Variable:Next"/>)",
     {3},
     "float4 Next : register(c3);\n"},
};
} // namespace

TEST_F(EffectShadersTest, ConstantsTakeRegistersFromTheRunningCounter)
{
    for (const CounterCase& c : kCounterCases)
    {
        SCOPED_TRACE(c.constants);
        // Each case is the one pass of its text, so the parser's state afterwards belongs to that
        // case.
        Parse(Techniques({c.constants}));
        std::vector<int> registers;
        for (const auto& constant : Pass().GetVertexShaderConstants())
            registers.push_back(constant.firstRegister);
        EXPECT_EQ(c.registers, registers);
        // The declarations are put directly in front of the given code, without a blank line
        // between them. No shader has to exist in the pass for this.
        EXPECT_EQ(std::string(c.declarations) + "code", parser->WriteConstantDeclarations("code"));
    }
}

TEST_F(EffectShadersTest, ArrayConstantsGiveTheirVariablesCapacityAndKind)
{
    Parse(Techniques({R"(
        <VertexShaderConstant Type="MatrixArray4x3" ArraySize="70" Value="Variable:Bones"/>
        <VertexShaderConstant Type="MatrixArray" ArraySize="4" Value="Variable:Matrices"/>
        <PixelShaderConstant Type="Float4" Value="Variable:Colour" Params="Colour"
                             ParamW="Alpha"/>)"}));
    Technique& technique = effect.GetTechniques()[0];
    EffectVariablePtr bones = technique.FindVariable("Bones");
    EXPECT_EQ(EffectVariable::VectorArray, bones->GetKind());
    // The capacity counts registers, not matrices: 70 matrices of 3 vectors make 210. That is why
    // a 4x3 array becomes a VectorArray, while the 4x4 array below stays a MatrixArray.
    EXPECT_EQ(210u, bones->vectorArrayCapacity);
    EXPECT_EQ(EffectVariable::MatrixArray, technique.FindVariable("Matrices")->GetKind());
    const TechniqueVariable& colour = technique.GetVariables().at("Colour");
    // Params names the tuning parameter for the components, and ParamW replaces it for the last
    // one, index 3. Index 2 still has the common name.
    EXPECT_EQ("Colour", colour.tuning[0]);
    EXPECT_EQ("Colour", colour.tuning[2]);
    EXPECT_EQ("Alpha", colour.tuning[3]);
    // Pixel registers count apart from vertex registers.
    EXPECT_EQ(0, Pass().GetPixelShaderConstants()[0].firstRegister);
}

TEST_F(EffectShadersTest, LiteralVectorsMakePrivateConstants)
{
    // The same vector in three spellings; spaces around the numbers and a decimal point must make
    // no difference.
    for (const char* value : {"(0,0,1,1)", "(0, 0, 1.0, 1)", "( 0 , 0 , 1 , 1 )"})
    {
        SCOPED_TRACE(value);
        Parse(Techniques(
            {std::string("<PixelShaderConstant Type=\"Float4\" Value=\"") + value + "\"/>"}));
        EXPECT_TRUE(Messages().empty()) << AllMessages();
        ASSERT_EQ(1u, Pass().GetPixelShaderConstants().size());
        // The literal is held in a variable like a named constant, so the pass can read both in
        // the same way.
        const EffectVariable& literal = *Pass().GetPixelShaderConstants()[0].variable;
        EXPECT_EQ(EffectVariable::Vector, literal.GetKind());
        EXPECT_EQ(D3DXVECTOR4(0, 0, 1, 1), literal.vector);
        // The sampler block and the constant block are each followed by a line break even when
        // empty, which gives the two breaks. The literal adds no declaration because it has no
        // name.
        EXPECT_EQ("\n\ncode", parser->WriteSamplerDeclarations("code"));
    }
}

TEST_F(EffectShadersTest, PixelSourcesDeclareTheSamplersAndConstantsOfThePass)
{
    // Samplers are numbered by the order of the Stage elements and constants by their own counter,
    // so both start at 0. The vertex constant is there to show that it stays out of the pixel
    // source.
    Parse(Techniques({R"(
        <Stage><Texture Value="Variable:Diffuse"/></Stage>
        <Stage><Texture Value="Variable:FogMap"/></Stage>
        <PixelShaderConstant Type="Float4" Value="Variable:MaterialDiffuse"/>
        <PixelShaderConstant Type="Float4" Value="Variable:FogParams"/>
        <VertexShaderConstant Type="Float4" Value="Variable:NotInPixelCode"/>)"}));
    EXPECT_EQ("sampler Diffuse : register(s0);\n"
              "sampler FogMap : register(s1);\n"
              "\n"
              "float4 MaterialDiffuse : register(c0);\n"
              "float4 FogParams : register(c1);\n"
              "\n"
              "code",
              parser->WriteSamplerDeclarations("code"));
}

namespace
{
// A faulty piece of a pass with the one message it must give.
struct ShaderMessageCase
{
    const char* children;
    // Compared as a whole, including the closing line break, so a change of wording in the parser
    // has to be made here too.
    const char* message;
};

// The numeric rows probe the limits. "x1" is no integer, while -4 is one but lies outside 0 to
// 255. 0x7fffffff shows that hexadecimal is read and that the range is checked on the register
// itself, since adding a matrix's 4 registers to it would overflow an int. A matrix at 254 would
// end at c257, past c255, and the message says "(no ArraySize)" because the element has none. The
// ArraySize of twenty digits fits no integer type and must be reported, not wrapped round.
const ShaderMessageCase kShaderMessageCases[] = {
    {R"(<VertexShaderConstant Type="Vector" Value="Variable:V"/>)",
     "Error in VertexShaderConstant->Type: Find Vector; Expected \"Matrix\", \"Float4\", "
     "\"MatrixArray\", \"MatrixArray4x3\" or \"Float4Array\"\n"},
    {R"(<PixelShaderConstant Register="x1" Type="Float4" Value="Variable:V"/>)",
     "Error in PixelShaderConstant->Register: Find x1; Expected Integer\n"},
    {R"(<PixelShaderConstant Register="-4" Type="Float4" Value="Variable:V"/>)",
     "Error in PixelShaderConstant->Register: Find -4; Expected 0 to 255\n"},
    {R"(<VertexShaderConstant Register="0x7fffffff" Type="Matrix" Value="Variable:V"/>)",
     "Error in VertexShaderConstant->Register: Find 0x7fffffff; Expected 0 to 255\n"},
    {R"(<VertexShaderConstant Type="MatrixArray4x3" ArraySize="99999999999999999999"
                             Value="Variable:V"/>)",
     "Error in VertexShaderConstant->ArraySize: Find 99999999999999999999; Expected registers "
     "that end within c255\n"},
    {R"(<PixelShaderConstant Register="254" Type="Matrix" Value="Variable:V"/>)",
     "Error in PixelShaderConstant->ArraySize: Find (no ArraySize); Expected registers that end "
     "within c255\n"},
    {R"x(<VertexShaderConstant Type="Float4" Value="(0, 0, 1)"/>)x",
     "Error in VertexShaderConstant->Value: Find (0, 0, 1); Expected variable or vector\n"},
    {R"(<PixelShaderConstant Type="Float4" Value="0.5"/>)",
     "Error in PixelShaderConstant->Value: Find 0.5; Expected variable or vector\n"},
    {R"(<PixelShader><Match Value="3" Equal="3"/></PixelShader>)",
     "Expected variable in 'Value' attribute\n"},
    {R"(<PixelShader><Match Value="Variable:Pow" Equal="many"/></PixelShader>)",
     "Expected integer in 'Equal' attribute\n"},
    {R"(<PixelShader Link="Nowhere"/>)", "Can't find link to pixel shader Nowhere\n"},
    {R"(<VertexShader Link="Nowhere"/>)", "Can't find link to vertex shader Nowhere\n"},
    {R"(<VertexShader><Declaration><Stream><Register Number="0" Type="Float3"/></Stream>
        </Declaration></VertexShader>)",
     "Error in Declaration->Stream->Register->Semantics: empty value\n"},
    {R"(<VertexShader><Declaration><Stream><Register Number="-1" Type="Float3"
        Semantics="Position"/></Stream></Declaration></VertexShader>)",
     "Error in Declaration->Stream->Register->Number: Find -1; Expected Integer\n"},
    {R"(<VertexShader><Declaration><Stream><Register Number="0" Type="Float5"
        Semantics="Position"/></Stream></Declaration></VertexShader>)",
     "Error in Declaration->Stream->Register->Type: Find Float5; Expected one of: COLOR, "
     "FLOAT1, FLOAT2, FLOAT3, FLOAT4, SHORT2, SHORT4, UBYTE4\n"},
    {R"(<VertexShader><Declaration><Stream><Register Number="0" Type="Float3"
        Semantics="Fog"/></Stream></Declaration></VertexShader>)",
     "Error in Declaration->Stream->Register->Semantic: Find Fog; Expected one of: BINORMAL, "
     "BLENDINDICES, BLENDWEIGHT, COLOR, NORMAL, POSITION, TANGENT, TEXCOORD\n"},
    {R"(<VertexShader><Code><![CDATA[vs_2_0
        dcl_position v0
        mov oPos, v0]]></Code></VertexShader>)",
     "Error in vertex shader: no Declaration with a register before its Code\n"},
};
} // namespace

TEST_F(EffectShadersTest, ABadShaderElementGivesItsMessage)
{
    for (const ShaderMessageCase& c : kShaderMessageCases)
    {
        SCOPED_TRACE(c.children);
        Parse(Techniques({c.children}));
        // Exactly one: a rejected element must not set off further messages about what depends on
        // it.
        ASSERT_EQ(1u, Messages().size()) << AllMessages();
        EXPECT_EQ(c.message, Messages()[0]);
        // The fault costs the element, not the technique around it, which Pass() below relies on.
        ASSERT_EQ(1u, effect.GetTechniques().size());
        EXPECT_TRUE(Pass().GetVertexShaders().empty());
        EXPECT_TRUE(Pass().GetPixelShaders().empty());
    }
}

TEST_F(EffectShadersTest, BothTypeAndSemanticsMissingGiveTwoMessages)
{
    Parse(Techniques({R"(<VertexShader><Declaration><Stream><Register Number="0" Type="Float5"
        Semantics="Fog"/></Stream></Declaration></VertexShader>)"}));
    // Type and Semantics are checked independently, so a wrong Type does not hide the wrong
    // Semantics. The messages come in that order.
    ASSERT_EQ(2u, Messages().size()) << AllMessages();
    // A find result of 0 means that the message begins with this text. The list of allowed names
    // behind it is left to the table above.
    EXPECT_EQ(0u, Messages()[0].find("Error in Declaration->Stream->Register->Type: Find Float5"));
    EXPECT_EQ(0u, Messages()[1].find("Error in Declaration->Stream->Register->Semantic: Find Fog"));
}

TEST_F(EffectShadersTest, DeclarationsNumberStreamsOffsetsAndUsageIndices)
{
    // Two streams with a TexCoord in each show which numbers restart with a stream and which run
    // on.
    Parse(Techniques({VertexShaderText("", R"(<Declaration>
        <Stream><Register Number="0" Type="Float3" Semantics="Position"/>
                <Register Number="1" Type="Float2" Semantics="TexCoord"/>
                <Register Number="2" Type="Color" Semantics="Color"/></Stream>
        <Stream><Register Number="3" Type="Float2" Semantics="TexCoord"/>
                <Register Number="4" Type="Float3" Semantics="Tangent"/></Stream>
        </Declaration>)")}));
    ASSERT_TRUE(Messages().empty()) << AllMessages();
    ASSERT_EQ(1u, Pass().GetVertexShaders().size());
    // A borrowed pointer: the effect keeps the declaration alive and nothing is released here.
    IDirect3DVertexDeclaration9* declaration = Pass().GetVertexShaders()[0].declaration.Get();
    ASSERT_NE(nullptr, declaration);
    D3DVERTEXELEMENT9 elements[MAXD3DDECLLENGTH];
    UINT count = MAXD3DDECLLENGTH;
    ASSERT_EQ(D3D_OK, declaration->GetDeclaration(elements, &count));
    // Five registers and the end element, which the device counts as well.
    ASSERT_EQ(6u, count);
    // Offsets add up the sizes before them: Float3 is 12 bytes and Float2 is 8, so the colour sits
    // at 20. They restart at 0 in the second stream. The usage index does not: it counts equal
    // semantics over the whole declaration, so the second TexCoord gets 1.
    const struct
    {
        WORD stream, offset;
        BYTE type, usage, usageIndex;
    } expected[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 20, D3DDECLTYPE_D3DCOLOR, D3DDECLUSAGE_COLOR, 0},
        {1, 0, D3DDECLTYPE_FLOAT2, D3DDECLUSAGE_TEXCOORD, 1},
        {1, 8, D3DDECLTYPE_FLOAT3, D3DDECLUSAGE_TANGENT, 0},
    };
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].stream, elements[i].Stream);
        EXPECT_EQ(expected[i].offset, elements[i].Offset);
        EXPECT_EQ(expected[i].type, elements[i].Type);
        EXPECT_EQ(expected[i].usage, elements[i].Usage);
        EXPECT_EQ(expected[i].usageIndex, elements[i].UsageIndex);
    }
    // Stream 0xFF is how Direct3D marks the end of a declaration.
    EXPECT_EQ(0xFF, elements[5].Stream);
    // The pass learns its elements from the semantics of the declaration; Normal stays off because
    // no register names it.
    EXPECT_TRUE(Pass().UsesVertexElement(EffectPass::kElementTangent));
    EXPECT_TRUE(Pass().UsesVertexElement(EffectPass::kElementTexCoord));
    EXPECT_FALSE(Pass().UsesVertexElement(EffectPass::kElementNormal));
}

TEST_F(EffectShadersTest, MatchesBindTheirVariableWithItsDefault)
{
    // Two shaders depend on the same variable with different values, and just the first gives a
    // Default. The second must neither create another variable nor disturb the value 3.
    Parse(Techniques({PixelShaderText("", R"(<Match Value="Variable:SpecularPow" Equal="3"
                                              Default="3"/>)") +
                      PixelShaderText("", R"(<Match Value="Variable:SpecularPow" Equal="4"/>)") +
                      // A Match after the Code does not bind that shader.
                      R"(<PixelShader><Code><![CDATA[ps_2_0
                         mov oC0, c1]]></Code><Match Value="Variable:Late" Equal="1"/>
                         </PixelShader>)"}));
    ASSERT_TRUE(Messages().empty()) << AllMessages();
    const auto& shaders = Pass().GetPixelShaders();
    ASSERT_EQ(3u, shaders.size());
    EffectVariablePtr power = effect.GetTechniques()[0].FindVariable("SpecularPow");
    ASSERT_TRUE(power);
    EXPECT_EQ(EffectVariable::Dword, power->GetKind());
    EXPECT_EQ(3u, power->dword);
    // The entry holds the technique's own variable object, not a copy, so setting the variable
    // later changes which shader is chosen.
    EXPECT_EQ(power, shaders[0].matchVariable);
    EXPECT_EQ(3u, shaders[0].matchValue);
    EXPECT_EQ(4u, shaders[1].matchValue);
    EXPECT_EQ(nullptr, shaders[2].matchVariable);
}

TEST_F(EffectShadersTest, NamedShadersCanBeLinkedFromLaterTechniques)
{
    // The second technique links back to shaders already read, and also to "Later", which the
    // third one defines further down.
    Parse(Techniques({VertexShaderText(" Name=\"Common\"") + PixelShaderText(" Name=\"Flat\""),
                      R"(<VertexShader Link="Common"/><PixelShader Link="Flat">
                         <Match Value="Variable:Mode" Equal="2" Default="2"/></PixelShader>
                         <VertexShader Link="Later"/>)",
                      VertexShaderText(" Name=\"Later\"")}));
    ASSERT_EQ(1u, Messages().size()) << AllMessages();
    // A link is resolved while its element is read, so a name must be defined earlier in the text.
    EXPECT_EQ("Can't find link to vertex shader Later\n", Messages()[0]);
    ASSERT_EQ(3u, effect.GetTechniques().size());
    const EffectPass& linked = Pass(1);
    // The failed link leaves no entry behind; the one counted here is "Common".
    ASSERT_EQ(1u, linked.GetVertexShaders().size());
    // A link shares the shader and declaration objects of the named shader instead of creating
    // them again.
    EXPECT_EQ(Pass(0).GetVertexShaders()[0].shader.Get(),
              linked.GetVertexShaders()[0].shader.Get());
    EXPECT_EQ(Pass(0).GetVertexShaders()[0].declaration.Get(),
              linked.GetVertexShaders()[0].declaration.Get());
    // The element flags must come along with the linked declaration, since the linking pass has
    // none in its own text.
    EXPECT_TRUE(linked.UsesVertexElement(EffectPass::kElementPosition));
    ASSERT_EQ(1u, linked.GetPixelShaders().size());
    EXPECT_EQ(Pass(0).GetPixelShaders()[0].shader.Get(), linked.GetPixelShaders()[0].shader.Get());
    // The match comes from the linking element: "Flat" has none where it is defined.
    EXPECT_EQ(2u, linked.GetPixelShaders()[0].matchValue);
    EXPECT_EQ(2u, linked.GetPixelShaders()[0].matchVariable->dword);
}

TEST_F(EffectShadersTest, AnAssembledShaderPairDraws)
{
    // Culling and depth testing are off so that neither the winding of the quad nor old depth
    // values can hide it. The literal lands in c0, which kPixelCode writes out, so the quad is
    // green.
    Parse(Techniques({R"x(<RenderState State="CullMode" Value="None"/>
        <RenderState State="ZEnable" Value="False"/>
        <PixelShaderConstant Type="Float4" Value="(0, 1, 0, 1)"/>)x" +
                      VertexShaderText() + PixelShaderText()}));
    ASSERT_TRUE(Messages().empty()) << AllMessages();
    ASSERT_EQ(1u, effect.GetTechniques().size());

    // Blue differs from the green of the quad, so pixels that were not drawn stand out.
    ASSERT_EQ(D3D_OK, device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0));
    ASSERT_EQ(D3D_OK, device->BeginScene());
    effect.GetTechniques()[0].ApplyPass(0);
    // The vertex shader does not transform, so these are clip-space corners, and a strip of 4
    // vertices gives the 2 triangles that fill the target. The 12-byte stride agrees with the
    // declared Float3.
    const float quad[4][3] = {{-1, -1, 0.5f}, {-1, 1, 0.5f}, {1, -1, 0.5f}, {1, 1, 0.5f}};
    EXPECT_EQ(D3D_OK, device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(quad[0])));
    device->EndScene();

    SurfacePixels pixels;
    ASSERT_EQ(D3D_OK, TestDevice::ReadRenderTarget(device, pixels));
    // The centre and a point near the top left corner are read, so a quad that covers only the
    // middle would fail.
    EXPECT_EQ(0x0000FF00u, pixels.RgbAt(TestDevice::kWidth / 2, TestDevice::kHeight / 2));
    EXPECT_EQ(0x0000FF00u, pixels.RgbAt(3, 3));
}

TEST_F(EffectShadersTest, CodeWithoutTypeIsAssembled)
{
    // HLSL text without a Type attribute goes to the assembler, which cannot read it.
    Parse(Techniques({R"(<PixelShader><Code><![CDATA[float4 main() : COLOR
{
    return float4(1, 0, 0, 1);
}]]></Code></PixelShader>)"}));
    ASSERT_EQ(1u, Messages().size()) << AllMessages();
    // Just the parser's own heading is compared; what follows is the assembler's wording.
    EXPECT_EQ(0u, Messages()[0].find("Error in pixel shader: \n")) << Messages()[0];
    ASSERT_EQ(1u, effect.GetTechniques().size());
    EXPECT_TRUE(Pass().GetPixelShaders().empty());
}

TEST(EffectCompileMessagesTest, AnE5MessageMeansFailure)
{
    // A hit is E5 with three more digits, standing alone: a fifth digit as in E50170, a letter in
    // front as in XE5017 or too few digits as in E501 rule it out. An X code does not count even
    // behind the word "error".
    const struct
    {
        const char* messages;
        bool failure;
    } cases[] = {
        {"<anonymous>:3:12: E5017: Aborting due to not yet implemented feature: dot.\n", true},
        {"E5017: not implemented", true},
        {"memory(3,12): warning X3206: implicit truncation of vector type\n", false},
        {"memory(3,12): error X5017: something\n", false},
        {"E50170 is not a code of that form", false},
        {"XE5017 and E501 are none either", false},
        {"E50", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.failure, EffectParser::HasFailureMessage(c.messages)) << c.messages;
}

TEST(EffectCompileMessagesTest, MessagesShowTheirSourceLineAndColumn)
{
    // The second line ends in CR LF; the quoted line must come out without the CR.
    const std::string source = "float4 A : register(c0);\nfloat4 main()\r\n{ retrun 1; }\n";
    // Column n puts n spaces before the caret. Lines ahead of the first position and a last line
    // without one are dropped. A line number outside the source, 0, 9 or one too large for an
    // integer, keeps its message but quotes nothing. In the mixed rows the first complete position
    // counts: "(1,2)" lacks its colon and "(3,x)" a number, so "(2,1):" wins.
    const struct
    {
        const char* messages;
        const char* expected;
    } cases[] = {
        {"memory(3,3): error X3000: syntax error: unexpected token 'retrun'\n",
         "memory(3,3): error X3000: syntax error: unexpected token 'retrun'\n"
         "{ retrun 1; }\n"
         "   ^\n"},
        {"<anonymous>:2:8: E5017: Aborting due to not yet implemented feature.",
         "<anonymous>:2:8: E5017: Aborting due to not yet implemented feature.\n"
         "float4 main()\n"
         "        ^\n"},
        {"compilation failed\r\nmemory(1,1): error X1\r\nlast line without position",
         "memory(1,1): error X1\n"
         "float4 A : register(c0);\n"
         " ^\n"},
        {"memory(0,4): error X2\nmemory(9,1): error X3\n",
         "memory(0,4): error X2\nmemory(9,1): error X3\n"},
        {"no positions at all\n", ""},
        {"name(1,2) (3,x): (2,1): (x,4): error X4", "name(1,2) (3,x): (2,1): (x,4): error X4\n"
                                                    "float4 main()\n"
                                                    " ^\n"},
        {"a:b:1:c: <anonymous>:3:1: then :2:2: E5005",
         "a:b:1:c: <anonymous>:3:1: then :2:2: E5005\n{ retrun 1; }\n ^\n"},
        {"memory(99999999999999999999,1): error X5", "memory(99999999999999999999,1): error X5\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, EffectParser::FormatCompileErrors(source, c.messages)) << c.messages;
}

// Wine's compiler quotes an unknown identifier whole: a message as long as the source's longest
// word is read without recursion.
TEST(EffectCompileMessagesTest, AVeryLongMessageLineIsReadWhole)
{
    const std::string word(200000, 'v');
    const std::string messages = "<anonymous>:1:34: E5005: Identifier \"" + word + "\" not found.";
    EXPECT_TRUE(EffectParser::HasFailureMessage(messages));
    const std::string formatted = EffectParser::FormatCompileErrors("float4 x;\n", messages);
    // The message says column 34, but the line has 9 characters, so the caret stops one past its
    // end, after 10 spaces.
    EXPECT_EQ(messages + "\nfloat4 x;\n          ^\n", formatted);
    // Many opening brackets and a position that is never completed: nothing is recognised, so
    // nothing is returned.
    EXPECT_EQ("", EffectParser::FormatCompileErrors("x", std::string(200000, '(') + "1,"));
}

TEST_F(EffectShadersTest, HlslCodeIsCompiledWithTheDeclarationsInFront)
{
    // The first shader compiles only if the generated line for Tint stands in front of it. The
    // type is accepted in either case, with or without a Profile. The second shader fails on a
    // name that nothing declares.
    Parse(Techniques({R"x(<PixelShaderConstant Type="Float4" Value="Variable:Tint"/>
        <PixelShader><Code Type="HLSL"><![CDATA[float4 main() : COLOR
{
    return Tint;
}]]></Code></PixelShader>
        <PixelShader><Code Type="hlsl" Profile="ps_2_0"><![CDATA[float4 main() : COLOR
{
    return Undeclared;
}]]></Code></PixelShader>)x"}));
    // The failure of one shader leaves the other in the pass.
    ASSERT_EQ(1u, Messages().size()) << AllMessages();
    ASSERT_EQ(1u, Pass().GetPixelShaders().size());
    // The failing source begins with the sampler and constant lines: its line 6 is the return.
    const std::string& message = Messages()[0];
    EXPECT_EQ(0u, message.find("Error in pixel shader: \n")) << message;
    EXPECT_NE(std::string::npos, message.find("\n    return Undeclared;\n")) << message;
    EXPECT_NE(std::string::npos, message.find("^\n")) << message;
}
