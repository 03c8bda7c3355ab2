// The shipped lit effects' fog on the test device: CG.Basic's fog factor, read back through the
// device's vertex fog, matches the exponential height fog worked out on the CPU for level rays,
// falloff 0, eyes and vertices above and below the fog's top, every fog mode and the waves.
#include "Graphics/EffectParser.h"
#include "GraphicsTest.h"
#include "ShippedEffectFile.h"

#include <algorithm>
#include <cmath>

namespace
{
struct Fog
{
    D3DXVECTOR3 eye, vertex;
    float mode = 1, density = 0;          // the ordinary fog: FogParams.x, .y
    float opacity = 1, heightDensity = 0; // FogParams2.x, .y
    float heightMin = 0, heightMax = 7;   // FogParams2.z, .w
    float falloff = 0.5f;                 // FogParams3.y
    D3DXVECTOR4 wave1 = {0, 0, 0, 0}, wave2 = {0, 0, 0, 0};
};

double Factor(double amount, double mode)
{
    if (mode <= 0.01)
        return 1;
    if (mode <= 1.01)
        return std::exp(-amount);
    if (mode <= 2.01)
        return std::exp(-amount * amount);
    return 1 - std::min(1.0, std::max(0.0, amount));
}

// The fog factor the device should be given: the ordinary factor times one less the height
// fog's blend, with the fog's top at top.
double Reference(const Fog& f, double top)
{
    const double dx = f.vertex.x - f.eye.x, dy = f.vertex.y - f.eye.y, dz = f.vertex.z - f.eye.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    const double x = f.falloff * dz / d;
    // Level rays and falloff 0 take the limit of (1 - exp(-x d)) / x, which is d.
    const double path = std::fabs(x * d) < 1e-4 ? d : (1 - std::exp(-x * d)) / x;
    const double height = f.heightDensity * std::exp(-f.falloff * (f.eye.z - top)) * path;
    const double blend =
        std::min(1 - Factor(height, f.mode), std::min(1.0, std::max(0.0, double(f.opacity))));
    return Factor(f.density * d, f.mode) * (1 - blend);
}

class HeightFogEffectTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        const std::string text = ReadShippedEffect("CG.Basic.XML");
        EffectParser parser;
        ASSERT_TRUE(parser.ParseText(text.c_str(), text.size(), effect));
        ASSERT_TRUE(parser.GetMessages().empty()) << parser.GetMessages()[0];
        technique = effect.GetFirstValidTechnique();
        ASSERT_NE(nullptr, technique);
        // Black everywhere: the lights' entries are those of missing lights.
        const float distant = 3.402823e38f;
        for (int i = 0; i < 8; ++i)
        {
            distantEntries[i] = D3DXVECTOR4(distant, distant, distant, 0);
            emptyEntries[i] = D3DXVECTOR4(0, 0, 0, 0);
        }
        for (const char* name : {"LightPosition", "LightRangeValues"})
            technique->GetVariable(name)->SetFloat4Array(distantEntries, 8);
        for (const char* name : {"LightMaterialDiffuse", "LightRange", "LightDirection"})
            technique->GetVariable(name)->SetFloat4Array(emptyEntries, 8);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        technique->GetVariable("WorldViewProjectionMatrix")->SetMatrix(identity);
        technique->GetVariable("InverseTransposeWorldMatrix")->SetMatrix(identity);
        technique->GetVariable("AmbientColor")->SetVector(D3DXVECTOR4(0, 0, 0, 1));
        technique->GetVariable("MaterialDiffuse")->SetVector(D3DXVECTOR4(0, 0, 0, 1));
        technique->GetVariable("TextureFactor")->SetDword(0xFFFFFFFF);
        technique->GetVariable("Time")->SetVector(D3DXVECTOR4(2.5f, 2.5f, 2.5f, 2.5f));
        technique->GetVariable("SceneSizeFog")->SetVector(D3DXVECTOR4(0, 0, 0, 0));
    }
    void TearDown() override
    {
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        cache->SetRenderState(D3DRS_FOGENABLE, FALSE);
    }

    // The fog factor of the case's vertex: the whole target shows the black lit colour fogged
    // towards white by it, every corner being placed at the vertex for the fog.
    double Measure(const Fog& f)
    {
        // Rows that take every corner to the vertex.
        const D3DXMATRIX world(0, 0, 0, f.vertex.x, 0, 0, 0, f.vertex.y, 0, 0, 0, f.vertex.z, 0, 0,
                               0, 1);
        technique->GetVariable("WorldMatrix")->SetMatrix(world);
        technique->GetVariable("EyePosition")->SetVector(D3DXVECTOR4(f.eye.x, f.eye.y, f.eye.z, 1));
        technique->GetVariable("FogParams")->SetVector(D3DXVECTOR4(f.mode, f.density, 0, 0));
        technique->GetVariable("FogParams2")
            ->SetVector(D3DXVECTOR4(f.opacity, f.heightDensity, f.heightMin, f.heightMax));
        technique->GetVariable("FogParams3")->SetVector(D3DXVECTOR4(0, f.falloff, 0, 0));
        technique->GetVariable("Wave1Params")->SetVector(f.wave1);
        technique->GetVariable("Wave2Params")->SetVector(f.wave2);
        struct Vertex
        {
            float x, y, z, nx, ny, nz, u, v;
        };
        const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                                {1, 1, 0.5f, 0, 0, -1, 1, 0},
                                {-1, -1, 0.5f, 0, 0, -1, 0, 1},
                                {1, -1, 0.5f, 0, 0, -1, 1, 1}};
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        technique->ApplyPass(0);
        cache->SetRenderState(D3DRS_FOGENABLE, TRUE);
        cache->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
        cache->SetRenderState(D3DRS_FOGCOLOR, 0xFFFFFFFF);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        device->EndScene();
        SurfacePixels pixels;
        EXPECT_TRUE(SUCCEEDED(TestDevice::ReadRenderTarget(device, pixels)));
        const D3DCOLOR centre = pixels.RgbAt(pixels.width / 2, pixels.height / 2);
        return 1 - ((centre >> 16) & 0xFF) / 255.0;
    }

    Effect effect;
    Technique* technique = nullptr;
    D3DXVECTOR4 distantEntries[8], emptyEntries[8];
};

// A case with the ordinary fog thin and the height fog thick near the ground.
Fog Case(D3DXVECTOR3 eye, D3DXVECTOR3 vertex, float mode = 1, float falloff = 0.5f)
{
    Fog f;
    f.eye = eye;
    f.vertex = vertex;
    f.mode = mode;
    f.density = 0.004f;
    f.heightDensity = 0.03f;
    f.falloff = falloff;
    return f;
}
} // namespace

TEST_F(HeightFogEffectTest, TheFogFactorFollowsTheHeightFogOfTheEyeAndTheVertex)
{
    const D3DXVECTOR3 low(0, 0, 1.5f), mid(30, 20, 3);
    Fog thinBlend = Case(low, mid);
    thinBlend.opacity = 0.3f;
    Fog lowTop = Case(low, mid);
    lowTop.heightMin = 2; // no fog map: its alpha is 1, so the top is HeightMax
    const struct
    {
        const char* what;
        Fog fog;
    } cases[] = {
        {"level ray", Case(low, {60, 0, 1.5f})},
        {"falloff 0", Case({0, 0, 30}, {25, 0, 0}, 1, 0)},
        {"both below the top", Case(low, mid)},
        {"eye above the top, looking down", Case({0, 0, 40}, {30, 10, 0}, 1, 0.1f)},
        {"vertex above the top", Case(low, {10, 0, 30})},
        {"far down a street", Case({0, 0, 2}, {150, 5, 0})},
        {"mode 0: no fog", Case(low, mid, 0)},
        {"mode 0.01: no fog", Case(low, mid, 0.01f)},
        {"mode 1.01: exp", Case(low, mid, 1.01f)},
        {"mode 1.02: exp2", Case(low, mid, 1.02f)},
        {"mode 2.01: exp2", Case(low, mid, 2.01f)},
        {"mode 3.01: linear", Case(low, mid, 3.01f)},
        {"opacity limits the blend", thinBlend},
        {"HeightMin without a fog map", lowTop},
    };
    for (const auto& c : cases)
    {
        const double expected = Reference(c.fog, c.fog.heightMax);
        EXPECT_NEAR(expected, Measure(c.fog), 0.012) << c.what;
    }
}

TEST_F(HeightFogEffectTest, AWaveMovesTheTopByAtMostItsHeightAndNotAtAllAtTheCut)
{
    // Only the height fog: its factor spreads widely over the wave's range of tops.
    Fog f = Case({0, 0, 1}, {40, 15, 2});
    f.density = 0;
    f.heightDensity = 0.001f;
    const double flat = Reference(f, f.heightMax);
    f.wave1 = D3DXVECTOR4(0.4f, 0.2f, 0.00001f, 0.37f);
    f.wave2 = D3DXVECTOR4(-0.3f, 0.1f, 0.00001f, 0.11f);
    EXPECT_NEAR(flat, Measure(f), 0.012) << "a wave of Height 0.00001 adds nothing";

    f.wave1.z = 2;
    f.wave2.z = 1;
    bool moved = false;
    for (float x : {40.0f, 41.3f, 43.7f, 47.9f, 52.1f})
    {
        f.vertex.x = x;
        const double lowest = Reference(f, f.heightMax - 3),
                     highest = Reference(f, f.heightMax + 3);
        const double flatHere = Reference(f, f.heightMax);
        const double measured = Measure(f);
        EXPECT_LE(measured, lowest + 0.012) << x;
        EXPECT_GE(measured, highest - 0.012) << x;
        moved = moved || std::fabs(measured - flatHere) > 0.03;
    }
    EXPECT_TRUE(moved) << "the waves change the fog somewhere along the street";
}
