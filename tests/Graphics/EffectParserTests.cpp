// Tests of the effect text reader: the shipped BasicDiffuse effect, the messages for bad texts,
// the state-name tables, stage numbering, Disabled elements, the stage limit and the techniques
// that keep no pass.
#include "Graphics/EffectParser.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace
{
// The order of the elements matters to the first test, which addresses the entries by index. Six
// stage states with literal values come first, at 0 to 5, and the two that refer to variables
// follow at 6 and 7, although a Texture element stands between them.
const char kBasicDiffuse[] = R"(<?xml version="1.0" encoding="utf-8"?>
<Effect>
  <Name>BasicDiffuse</Name>
  <Description>Diffuse texture modulated by the texture factor.</Description>
  <Condition>
    <Texture>Diffuse</Texture>
  </Condition>
  <Technique>
    <Name>Simple</Name>
    <Pass>
      <Stage>
        <TextureStageState State="ColorArg1" Value="Texture"/>
        <TextureStageState State="ColorArg2" Value="Current"/>
        <TextureStageState State="ColorOp" Value="Modulate"/>
        <TextureStageState State="AlphaArg1" Value="Texture"/>
        <TextureStageState State="AlphaArg2" Value="TFactor"/>
        <TextureStageState State="AlphaOp" Value="Modulate"/>
        <Texture Value="Variable:Diffuse"/>
        <TextureStageState State="TexCoordIndex" Value="Variable:DiffuseTexCoordIndex"/>
        <TextureStageState State="TextureTransformFlags" Value="Variable:DiffuseTransformFlags"/>
        <SamplerState State="AddressU" Value="Variable:DiffuseAddressU"/>
        <SamplerState State="AddressV" Value="Variable:DiffuseAddressV"/>
      </Stage>
      <Transform State="Texture0" Value="Variable:DiffuseTransformMatrix"/>
      <RenderState State="TextureFactor" Value="Variable:TextureFactor"/>
    </Pass>
  </Technique>
</Effect>
)";

// Holds all that one parse leaves behind. The messages are copied out because the parser itself
// ends with Parse.
struct Parsed
{
    Effect effect;
    std::vector<std::string> messages;
    bool found = false;
};

// Each call uses a new parser and an empty effect, so nothing from an earlier text can show up in
// the result.
Parsed Parse(const std::string& text)
{
    Parsed result;
    EffectParser parser;
    result.found = parser.ParseText(text.c_str(), text.size(), result.effect);
    result.messages = parser.GetMessages();
    return result;
}

// One technique with one pass holding the given children.
std::string PassText(const std::string& children)
{
    // The technique is always named T, and the message about too many stages quotes that name.
    return "<Effect><Name>E</Name><Technique><Name>T</Name><Pass>" + children +
           "</Pass></Technique></Effect>";
}

// Sums all five entry lists of a pass, so a total of zero proves that nothing was added to any of
// them.
size_t EntryCount(const EffectPass& pass)
{
    return pass.GetTextureStageStates().size() + pass.GetSamplerStates().size() +
           pass.GetRenderStates().size() + pass.GetTextures().size() + pass.GetTransforms().size();
}
} // namespace

TEST(EffectParserTest, BasicDiffuseReadsWithoutAMessage)
{
    Parsed parsed = Parse(kBasicDiffuse);
    ASSERT_TRUE(parsed.found);
    // The streamed text is evaluated only when the check fails, that is, when there is at least
    // one message, so the index is valid.
    EXPECT_TRUE(parsed.messages.empty()) << parsed.messages[0];
    const Effect& effect = parsed.effect;
    EXPECT_EQ("BasicDiffuse", effect.GetName());
    ASSERT_EQ(1u, effect.GetConditionTextures().size());
    // The Texture element has no Type attribute, which is stored as an empty type.
    EXPECT_EQ(Effect::ConditionTexture("Diffuse", ""), effect.GetConditionTextures()[0]);
    ASSERT_EQ(1u, effect.GetTechniques().size());
    const Technique& technique = effect.GetTechniques()[0];
    EXPECT_EQ("Simple", technique.GetName());
    // The technique takes over the name the effect has by then, which works because Name stands
    // before it in the text.
    EXPECT_EQ("BasicDiffuse", technique.GetEffectName());
    ASSERT_EQ(1, technique.GetPassCount());

    const EffectPass& pass = technique.GetPass(0);
    const auto& stages = pass.GetTextureStageStates();
    ASSERT_EQ(8u, stages.size());
    EXPECT_EQ(D3DTSS_COLORARG1, stages[0].state);
    // Literal values are held in variables too, so an entry is read the same way whether its value
    // is fixed or comes from a reference.
    EXPECT_EQ(DWORD(D3DTA_TEXTURE), stages[0].variable->dword);
    EXPECT_EQ(DWORD(D3DTOP_MODULATE), stages[2].variable->dword);
    EXPECT_EQ(DWORD(D3DTA_TFACTOR), stages[4].variable->dword);
    // All six literals sit in local variables with a general name. They are not variables a caller
    // would look up in the technique by the name of the state.
    EXPECT_EQ("LocalTextureStageState", stages[0].variable->GetName());
    // The entry points to the very variable the technique hands out by name, so a value set
    // through the technique reaches the pass.
    EXPECT_EQ(technique.FindVariable("DiffuseTexCoordIndex"), stages[6].variable);
    EXPECT_EQ(technique.FindVariable("DiffuseTransformFlags"), stages[7].variable);
    ASSERT_EQ(1u, pass.GetTextures().size());
    EXPECT_EQ(0, pass.GetTextures()[0].stage);
    EXPECT_EQ(technique.FindVariable("Diffuse"), pass.GetTextures()[0].variable);
    ASSERT_EQ(2u, pass.GetSamplerStates().size());
    // Index 1 is the second SamplerState of the text, as the entries keep the order in which they
    // were written.
    EXPECT_EQ(D3DSAMP_ADDRESSV, pass.GetSamplerStates()[1].state);
    EXPECT_EQ(technique.FindVariable("DiffuseAddressV"), pass.GetSamplerStates()[1].variable);
    ASSERT_EQ(1u, pass.GetTransforms().size());
    EXPECT_EQ(D3DTS_TEXTURE0, pass.GetTransforms()[0].transform);
    ASSERT_EQ(1u, pass.GetRenderStates().size());
    EXPECT_EQ(D3DRS_TEXTUREFACTOR, pass.GetRenderStates()[0].state);
    // A reference in the text is enough to count the variable as accessed. The effect has no
    // separate declaration for it.
    EXPECT_TRUE(technique.IsVariableAccessed("TextureFactor"));
    EXPECT_EQ("BasicDiffuse", technique.FindVariable("TextureFactor")->GetEffectName());
}

namespace
{
struct MessageCase
{
    const char* children; // of the pass
    // Null means the test checks only how the message begins.
    const char* message;
};

// Names and values must match exactly apart from case: the trailing blank in "ColorOp " and the
// blanks in "Count2 | Projected" are not trimmed away. The accepted names are listed in
// alphabetical order, so a new table entry changes these texts at its sorted place. The two
// Transform messages end with a line break, which belongs to the comparison.
const MessageCase kMessageCases[] = {
    {R"(<Stage><TextureStageState State="ColorOp " Value="Modulate"/></Stage>)",
     "Error: Find: ColorOp ; expected: ALPHAARG0, ALPHAARG1, ALPHAARG2, ALPHAOP, BUMPENVLOFFSET, "
     "BUMPENVLSCALE, BUMPENVMAT00, BUMPENVMAT01, BUMPENVMAT10, BUMPENVMAT11, COLORARG0, "
     "COLORARG1, COLORARG2, COLOROP, RESULTARG, TEXCOORDINDEX, TEXTURETRANSFORMFLAGS."},
    {R"(<Stage><TextureStageState State="ColorArg1" Value="Constant"/></Stage>)",
     "Error: Find: Constant; expected: CURRENT, DIFFUSE, SELECTMASK, SPECULAR, TEMP, TEXTURE, "
     "TFACTOR."},
    {R"(<Stage><TextureStageState State="TextureTransformFlags" Value="Count2 | Projected"/>)"
     R"(</Stage>)",
     "Error: Find: Count2 | Projected; expected: COUNT1, COUNT1|PROJECTED, COUNT2, "
     "COUNT2|PROJECTED, COUNT3, COUNT3|PROJECTED, COUNT4, COUNT4|PROJECTED, DISABLE, PROJECTED."},
    {R"(<Stage><TextureStageState State="TexCoordIndex" Value="Sphere"/></Stage>)",
     "Error: Find: Sphere; expected: Dec or Hex number or CAMERASPACENORMAL, "
     "CAMERASPACEPOSITION, CAMERASPACEREFLECTIONVECTOR."},
    {R"(<Stage><TextureStageState State="BumpEnvMat00" Value="abc"/></Stage>)",
     "Error: Find: abc; expected: float number."},
    {R"(<Stage><TextureStageState State="Constant" Value="0"/></Stage>)",
     "Error: Find: Constant; expected: ALPHAARG0, ALPHAARG1, ALPHAARG2, ALPHAOP, BUMPENVLOFFSET, "
     "BUMPENVLSCALE, BUMPENVMAT00, BUMPENVMAT01, BUMPENVMAT10, BUMPENVMAT11, COLORARG0, "
     "COLORARG1, COLORARG2, COLOROP, RESULTARG, TEXCOORDINDEX, TEXTURETRANSFORMFLAGS."},
    {R"(<Stage><SamplerState State="MaxAnisotropy" Value="many"/></Stage>)",
     "Error: Find: many; expected: dec or hex number."},
    {R"(<Stage><SamplerState State="DMapOffset" Value="0"/></Stage>)",
     "Error: Find: DMapOffset; expected: ADDRESSU, ADDRESSV, ADDRESSW, BORDERCOLOR, MAGFILTER, "
     "MAXANISOTROPY, MAXMIPLEVEL, MINFILTER, MIPFILTER, MIPMAPLODBIAS."},
    {R"(<Stage><SamplerState State="MinFilter" Value="GaussianQuad"/></Stage>)",
     "Error: Find: GaussianQuad; expected: ANISOTROPIC, LINEAR, NONE, POINT."},
    {R"(<RenderState State="Lighting" Value="yes"/>)",
     "Error: Find: yes; expected: TRUE or FALSE."},
    {R"(<RenderState State="SrcBlend" Value="BlendFactor"/>)",
     "Error: Find: BlendFactor; expected: BOTHINVSRCALPHA, BOTHSRCALPHA, DESTALPHA, DESTCOLOR, "
     "INVDESTALPHA, INVDESTCOLOR, INVSRCALPHA, INVSRCCOLOR, ONE, SRCALPHA, SRCALPHASAT, "
     "SRCCOLOR, ZERO."},
    {R"(<RenderState State="PointSize_Min" Value="1"/>)", nullptr}, // checked by prefix below
    {R"(<RenderState State="AlphaRef" Value="half"/>)",
     "Error: Find: half; expected: dec or hex number."},
    {R"(<Transform State="World" Value="Variable:World"/>)",
     "Error: Find World; Expected: PROJECTION, TEXTURE0, TEXTURE1, TEXTURE2, TEXTURE3, TEXTURE4, "
     "TEXTURE5, TEXTURE6, TEXTURE7, VIEW\n"},
    {R"(<Transform State="Texture0" Value="1"/>)", "Transformation value must be variable\n"},
    {R"(<Stage><Texture Value="0"/></Stage>)", "Warning: Texture value is not a variable(\"0\")."},
    {R"(<RenderState State="Lighting"/>)",
     "Error: RenderState needs the attributes State and Value."},
    {R"(<Stage><TextureStageState Value="Add"/></Stage>)",
     "Error: TextureStageState needs the attributes State and Value."},
};
} // namespace

TEST(EffectParserTest, ABadElementGivesItsMessageAndAddsNothing)
{
    for (const MessageCase& c : kMessageCases)
    {
        SCOPED_TRACE(c.children);
        Parsed parsed = Parse(PassText(c.children));
        // A bad element must give exactly one message. This is an assertion because the next check
        // reads the first message, and a failure here ends the test with the remaining cases not
        // run.
        ASSERT_EQ(1u, parsed.messages.size());
        // The render state whose list of names is left out is compared by prefix: finding the text
        // at position 0 means that the message starts with it.
        if (c.message)
            EXPECT_EQ(c.message, parsed.messages[0]);
        else
            EXPECT_EQ(0u, parsed.messages[0].find("Error: Find: PointSize_Min; expected: "));
        ASSERT_EQ(1u, parsed.effect.GetTechniques().size());
        // The pass itself survives a bad element, it merely stays empty.
        ASSERT_EQ(1, parsed.effect.GetTechniques()[0].GetPassCount());
        EXPECT_EQ(0u, EntryCount(parsed.effect.GetTechniques()[0].GetPass(0)));
    }
}

namespace
{
// Selects which pair of name and value functions a case goes through. Transforms have a name
// function only.
enum StateKind
{
    kStageState,
    kSamplerState,
    kRenderState,
    kTransform,
};

struct NameCase
{
    StateKind kind;
    const char* state;
    const char* value;
    // The Direct3D constant the state name must resolve to.
    DWORD id;
    // The value as the device would receive it, so a float is given by its bit pattern. For
    // transforms it is 0, because no value is read.
    DWORD expected;
};

DWORD Bits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Numbers follow the C prefixes, so "010" is octal and gives 8, and "0x10000" is hexadecimal.
// Count2|Projected is 2 + 256 = 258. In "1|CameraSpaceNormal" the number decides and the value is
// 1. State names are written without underscores, such as PointSizeMin for D3DRS_POINTSIZE_MIN,
// and the spelling with an underscore is among the bad elements above.
const NameCase kNameCases[] = {
    {kStageState, "colorop", "modulate2x", D3DTSS_COLOROP, D3DTOP_MODULATE2X},
    {kStageState, "ALPHAOP", "ModulateInvColorAddAlpha", D3DTSS_ALPHAOP,
     D3DTOP_MODULATEINVCOLOR_ADDALPHA},
    {kStageState, "ColorArg1", "tfactor", D3DTSS_COLORARG1, D3DTA_TFACTOR},
    {kStageState, "ResultArg", "Temp", D3DTSS_RESULTARG, D3DTA_TEMP},
    {kStageState, "TexCoordIndex", "2", D3DTSS_TEXCOORDINDEX, 2},
    {kStageState, "TexCoordIndex", "0x10000", D3DTSS_TEXCOORDINDEX, 0x10000},
    {kStageState, "TexCoordIndex", "CameraSpacePosition", D3DTSS_TEXCOORDINDEX, 0x20000},
    {kStageState, "TexCoordIndex", "1|CameraSpaceNormal", D3DTSS_TEXCOORDINDEX, 1},
    {kStageState, "TextureTransformFlags", "Count2|Projected", D3DTSS_TEXTURETRANSFORMFLAGS, 258},
    {kStageState, "BumpEnvMat01", "0.5", D3DTSS_BUMPENVMAT01, Bits(0.5f)},
    {kSamplerState, "addressu", "mirroronce", D3DSAMP_ADDRESSU, D3DTADDRESS_MIRRORONCE},
    {kSamplerState, "MinFilter", "Anisotropic", D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC},
    {kSamplerState, "BorderColor", "0xFF00FF00", D3DSAMP_BORDERCOLOR, 0xFF00FF00},
    {kSamplerState, "MaxMipLevel", "010", D3DSAMP_MAXMIPLEVEL, 8},
    {kSamplerState, "MipMapLodBias", "-1.5", D3DSAMP_MIPMAPLODBIAS, Bits(-1.5f)},
    {kRenderState, "DepthBias", "-0.0001", D3DRS_DEPTHBIAS, Bits(-0.0001f)},
    {kRenderState, "TextureFactor", "0x80808080", D3DRS_TEXTUREFACTOR, 0x80808080},
    {kRenderState, "AlphaBlendEnable", "true", D3DRS_ALPHABLENDENABLE, 1},
    {kRenderState, "ZWriteEnable", "False", D3DRS_ZWRITEENABLE, 0},
    {kRenderState, "PointSizeMin", "2", D3DRS_POINTSIZE_MIN, Bits(2.0f)},
    {kRenderState, "PointScaleC", "1", D3DRS_POINTSCALE_C, Bits(1.0f)},
    {kRenderState, "VertexBlend", "0Weights", D3DRS_VERTEXBLEND, D3DVBF_0WEIGHTS},
    {kRenderState, "ZEnable", "UseW", D3DRS_ZENABLE, D3DZB_USEW},
    {kRenderState, "CullMode", "None", D3DRS_CULLMODE, D3DCULL_NONE},
    {kRenderState, "BlendOp", "RevSubtract", D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT},
    {kRenderState, "StencilPass", "IncrSat", D3DRS_STENCILPASS, D3DSTENCILOP_INCRSAT},
    {kRenderState, "FogTableMode", "Exp2", D3DRS_FOGTABLEMODE, D3DFOG_EXP2},
    {kRenderState, "ZFunc", "LessEqual", D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {kRenderState, "EmissiveMaterialSource", "Color2", D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR2},
    {kRenderState, "DebugMonitorToken", "Disable", D3DRS_DEBUGMONITORTOKEN, D3DDMT_DISABLE},
    {kRenderState, "ColorWriteEnable", "15", D3DRS_COLORWRITEENABLE, 15},
    {kTransform, "texture7", "", D3DTS_TEXTURE7, 0},
    {kTransform, "View", "", D3DTS_VIEW, 0},
};
} // namespace

TEST(EffectParserTest, StateNamesAndValuesReadCaseInsensitively)
{
    for (const NameCase& c : kNameCases)
    {
        SCOPED_TRACE(std::string(c.state) + " = " + c.value);
        // Stays empty as long as a name or value is recognised. Both calls of a case share it, so
        // a failure in either of them shows in the check below.
        std::string expected;
        // The zero start value is what a transform case compares with, since nothing assigns it
        // there.
        DWORD id = 0, value = 0;
        switch (c.kind)
        {
        case kStageState:
            id = EffectParser::TextureStageStateFromName(c.state, expected);
            // The state found first decides how the text is read: as an operation, an argument, a
            // number or a float.
            value = EffectParser::TextureStageStateValue(id, c.value, expected);
            break;
        case kSamplerState:
            id = EffectParser::SamplerStateFromName(c.state, expected);
            value = EffectParser::SamplerStateValue(id, c.value, expected);
            break;
        case kRenderState:
            id = EffectParser::RenderStateFromName(c.state, expected);
            value = EffectParser::RenderStateValue(id, c.value, expected);
            break;
        case kTransform:
            id = EffectParser::TransformFromName(c.state, expected);
            break;
        }
        EXPECT_EQ("", expected);
        EXPECT_EQ(c.id, id);
        EXPECT_EQ(c.expected, value);
    }
}

TEST(EffectParserTest, VariableReferencesNeedTheWholePrefixInAnyCase)
{
    // The prefix ignores case, but the name behind it keeps its own. A bare "Variable:" is still a
    // reference, to an empty name, while a missing colon or a leading blank makes the text an
    // ordinary value.
    const struct
    {
        const char* value;
        bool reference;
        const char* name;
    } cases[] = {
        {"Variable:Diffuse", true, "Diffuse"},
        {"variable:Diffuse", true, "Diffuse"},
        {"VARIABLE:Diffuse", true, "Diffuse"},
        {"Variable:", true, ""},
        {"Variable", false, ""},
        {"Var:Diffuse", false, ""},
        {" Variable:Diffuse", false, ""},
    };
    for (const auto& c : cases)
    {
        // A new string for each case, so that a name left by the case before cannot pass for a
        // result.
        std::string name;
        EXPECT_EQ(c.reference, EffectParser::ResolveVariable(c.value, name)) << c.value;
        EXPECT_EQ(c.name, name) << c.value;
    }
}

TEST(EffectParserTest, EveryStageElementTakesTheNextStageIndex)
{
    // The empty stage takes index 0 and the disabled one index 1, so the third stage is number 2.
    // If skipped stages took no index, every later stage would move to another texture unit.
    Parsed parsed =
        Parse(PassText(R"(<Stage/><Stage><Disabled/><Texture Value="Variable:Skipped"/></Stage>)"
                       R"(<Stage><TextureStageState State="ColorOp" Value="Add"/></Stage>)"));
    EXPECT_TRUE(parsed.messages.empty());
    const EffectPass& pass = parsed.effect.GetTechniques()[0].GetPass(0);
    ASSERT_EQ(1u, pass.GetTextureStageStates().size());
    EXPECT_EQ(2, pass.GetTextureStageStates()[0].stage);
    // The texture stands after Disabled in its stage and is dropped with it, without a message.
    EXPECT_TRUE(pass.GetTextures().empty());
}

TEST(EffectParserTest, DisabledDropsItsPassOrTechnique)
{
    // The second of the three passes is disabled. In the technique Dropped, Disabled stands behind
    // a pass and still removes the whole technique, so its position does not matter.
    Parsed parsed = Parse(R"(<Effect><Name>E</Name>
        <Technique><Name>Kept</Name>
          <Pass><RenderState State="Lighting" Value="False"/></Pass>
          <Pass><Disabled/><RenderState State="Lighting" Value="True"/></Pass>
          <Pass><RenderState State="Lighting" Value="True"/></Pass>
        </Technique>
        <Technique><Name>Dropped</Name><Pass/><Disabled/></Technique>
      </Effect>)");
    EXPECT_TRUE(parsed.found);
    ASSERT_EQ(1u, parsed.effect.GetTechniques().size());
    const Technique& kept = parsed.effect.GetTechniques()[0];
    EXPECT_EQ("Kept", kept.GetName());
    // The remaining passes close up: index 1 is now the third pass of the text, whose Lighting is
    // True and reads as 1.
    ASSERT_EQ(2, kept.GetPassCount());
    EXPECT_EQ(1u, kept.GetPass(1).GetRenderStates()[0].variable->dword);

    Parsed none = Parse("<Effect><Name>E</Name><Technique><Disabled/></Technique></Effect>");
    // The result tells whether an Effect element was found, not whether a technique was left in
    // it.
    EXPECT_TRUE(none.found);
    EXPECT_TRUE(none.effect.GetTechniques().empty());
}

TEST(EffectParserTest, APassWithMoreThanEightStagesIsDropped)
{
    std::string eight, nine;
    for (int i = 0; i < 8; ++i)
        eight += R"(<Stage><SamplerState State="AddressU" Value="Clamp"/></Stage>)";
    // One stage more than the limit, and otherwise the same text, so the count alone makes the
    // difference.
    nine = eight + R"(<Stage><SamplerState State="AddressU" Value="Clamp"/></Stage>)";

    Parsed fits = Parse(PassText(eight));
    EXPECT_TRUE(fits.messages.empty());
    ASSERT_EQ(1, fits.effect.GetTechniques()[0].GetPassCount());
    // Eight stages are numbered 0 to 7, so the last sampler entry belongs to 7.
    EXPECT_EQ(7, fits.effect.GetTechniques()[0].GetPass(0).GetSamplerStates().back().sampler);

    Parsed tooMany = Parse(PassText(nine));
    ASSERT_EQ(1u, tooMany.messages.size());
    EXPECT_EQ("Error: More than 8 stages in a pass of technique \"T\"; the pass is dropped.",
              tooMany.messages[0]);
    ASSERT_EQ(1u, tooMany.effect.GetTechniques().size());
    // The whole pass goes, not just its ninth stage, while the technique stays listed with no
    // pass.
    EXPECT_EQ(0, tooMany.effect.GetTechniques()[0].GetPassCount());
}

TEST(EffectParserTest, ATechniqueWhosePassesAreAllDroppedIsNoValidTechnique)
{
    Parsed parsed = Parse(R"(<Effect><Name>E</Name>
        <Technique><Name>Empty</Name><Pass><Disabled/></Pass></Technique></Effect>)");
    // Unlike a technique that is itself disabled, one that merely lost its passes stays in the
    // list. Callers must therefore check IsValid or ask for the first valid technique, which is
    // null here.
    ASSERT_EQ(1u, parsed.effect.GetTechniques().size());
    EXPECT_FALSE(parsed.effect.GetTechniques()[0].IsValid());
    EXPECT_EQ(nullptr, parsed.effect.GetFirstValidTechnique());
}

TEST(EffectParserTest, TopLevelEffectsFillOneEffect)
{
    // The root elements are matched in any case and all add to the same effect: techniques
    // accumulate, while a later Name replaces the earlier one. A technique keeps the name that was
    // current when it was read.
    Parsed parsed = Parse(R"(<effect><Name>First</Name><Technique><Name>A</Name></Technique>
        <Condition/></effect>
        <!-- a comment between them -->
        <EFFECT><Technique><Name>B</Name></Technique><Name>Second</Name>
        <Condition><Texture Type="Cube">Environment</Texture><Texture/></Condition></EFFECT>)");
    EXPECT_TRUE(parsed.found);
    EXPECT_EQ("Second", parsed.effect.GetName());
    ASSERT_EQ(2u, parsed.effect.GetTechniques().size());
    EXPECT_EQ("A", parsed.effect.GetTechniques()[0].GetName());
    EXPECT_EQ("First", parsed.effect.GetTechniques()[0].GetEffectName());
    // B began and ended before the second Name.
    EXPECT_EQ("First", parsed.effect.GetTechniques()[1].GetEffectName());
    // The empty Texture element adds nothing here. The header reader differs, as it keeps such an
    // element as an empty string.
    ASSERT_EQ(1u, parsed.effect.GetConditionTextures().size());
    EXPECT_EQ(Effect::ConditionTexture("Environment", "Cube"),
              parsed.effect.GetConditionTextures()[0]);
}

TEST(EffectParserTest, TextWithoutAnEffectLeavesTheEffectAsItWas)
{
    for (const char* text : {"", "not xml at all", "<Material><Name>M</Name></Material>"})
    {
        Effect effect;
        // The name serves as a mark: a reader that cleared the effect before finding an Effect
        // element would lose it.
        effect.SetName("Before");
        EffectParser parser;
        EXPECT_FALSE(parser.ParseText(text, strlen(text), effect)) << text;
        EXPECT_EQ("Before", effect.GetName());
        // A text without an effect is not an error to the parser. Only the return value tells the
        // caller.
        EXPECT_TRUE(parser.GetMessages().empty());
    }
    // Only the given length is read.
    Effect effect;
    EffectParser parser;
    EXPECT_FALSE(parser.ParseText(kBasicDiffuse, 0, effect));
}

TEST(EffectParserTest, ATextNestedTooDeeplyIsRefusedUnread)
{
    // None of these elements is ever closed, but the depth is what gets reported: 100000 levels
    // against the limit of 256.
    std::string deep = "<Effect><Name>Deep</Name><Technique>";
    for (int i = 0; i < 100000; ++i)
        deep += "<Pass>";
    Parsed parsed = Parse(deep);
    EXPECT_FALSE(parsed.found);
    // The Name stands well within the limit and is still not taken over, so the depth is checked
    // before anything is stored in the effect.
    EXPECT_EQ("", parsed.effect.GetName());
    ASSERT_EQ(1u, parsed.messages.size());
    EXPECT_EQ("Error: the effect text nests its elements deeper than 256 levels; it is not read.",
              parsed.messages[0]);
}

TEST(EffectParserTest, ADamagedEffectKeepsWhatCameBeforeTheDamageAndSaysWhere)
{
    Parsed parsed = Parse("<Effect><Name>Cut</Name>\n<Technique><Name>T</Name><Pass><Stage "
                          "State=\"unterminated");
    // What was read before the damage counts as a result, so the caller gets true together with a
    // warning. The header reader is stricter and returns an empty name for a broken text.
    EXPECT_TRUE(parsed.found);
    EXPECT_EQ("Cut", parsed.effect.GetName());
    ASSERT_EQ(1u, parsed.messages.size());
    // Only the start of the message is compared, which leaves the column open.
    EXPECT_EQ(0u, parsed.messages[0].find("Warning: the effect text is damaged at line 2, column "))
        << parsed.messages[0];
}
