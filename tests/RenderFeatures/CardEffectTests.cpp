// Tests of what the card effects get before a draw: the fog density alone when the effect reads
// it, else the fog mode with the density and the clock's time.
#include "RenderFeatures/CardEffect.h"

#include "CardsFixture.h"

namespace
{
using namespace CardsFixture;

// A pass whose vertex shader reads the given float4 variables from c0 on.
std::string EffectReading(const std::vector<std::string>& variables)
{
    std::string pass;
    for (size_t i = 0; i < variables.size(); ++i)
        pass += "<VertexShaderConstant Type=\"Float4\" Register=\"" + std::to_string(i) +
                "\" Value=\"Variable:" + variables[i] + "\"/>";
    pass += "<VertexShader><Declaration><Stream><Register Number=\"0\" Type=\"Float3\" "
            "Semantics=\"Position\"/></Stream></Declaration><Code><![CDATA[vs_2_0\n"
            "dcl_position v0\nmov oPos, v0\n]]></Code></VertexShader>";
    return MaterialEffectFiles::Text("Cards", {}, {pass});
}

class CardEffectTest : public CardsTest
{
};

TEST_F(CardEffectTest, TheFogDensityAloneWhenTheEffectReadsItElseModeDensityAndTime)
{
    const struct
    {
        const char* what;
        std::vector<std::string> variables;
        D3DXVECTOR4 density, params;
        bool timed;
    } cases[] = {
        {"reads FogDensity",
         {"FogDensity", "FogParams", "Time"},
         {0.25f, 0, 0, 0},
         {0, 0, 0, 0},
         false},
        {"reads FogParams and Time", {"FogParams", "Time"}, {0, 0, 0, 0}, {2, 0.25f, 0, 0}, true},
    };
    cache->SetRenderState(D3DRS_FOGDENSITY, FloatBits(0.25f));
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        effects = std::make_unique<MaterialEffectFiles>();
        effects->Write("Cards.xml", EffectReading(c.variables));
        CardEffect effect;
        ASSERT_TRUE(effect.Acquire("Cards"));
        effect.SetFogMode(2);
        effect.GetClock().SetTime(3);
        effect.Begin(nullptr, D3DXVECTOR3(1, 2, 3), false);
        effect.End();
        Technique& technique = *effect.GetTechnique();
        const auto value = [&technique](const char* name)
        {
            EffectVariablePtr variable = technique.FindVariable(name);
            return variable ? variable->vector : D3DXVECTOR4(0, 0, 0, 0);
        };
        EXPECT_EQ(c.density, value("FogDensity"));
        EXPECT_EQ(c.params, value("FogParams"));
        EXPECT_EQ(c.timed, value("Time").x >= 3) << value("Time").x;
    }
}
} // namespace
