// Pictures drawn with shipped effect files: the fixed-function BasicDiffuse shows its texture,
// the lit CG.BasicDiffuse shows the texture times ambient plus a directional light and
// CG.BasicDiffuseLight adds its light map's light on the second coordinates, the water's
// CG.WaterDepth writes how far the view ray runs under the water, and the skinned figures'
// CG.DiffuseSkin puts its vertices where their bones take them; the cars' effects take their
// tuned values from the shipped tuning text.
#include "Graphics/EffectParser.h"
#include "GraphicsTest.h"
#include "ShippedEffectFile.h"
#include "Utils/TuningControl.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

namespace
{
int Channel(D3DCOLOR colour, int shift)
{
    return static_cast<int>((colour >> shift) & 0xFF);
}
} // namespace

class ShippedEffectsTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        ASSERT_TRUE(SUCCEEDED(device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                                    &texture, nullptr)));
        D3DLOCKED_RECT locked;
        ASSERT_TRUE(SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0)));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] = kTexel;
        texture->UnlockRect(0);
    }

    void TearDown() override
    {
        device->SetTexture(0, nullptr);
        device->SetVertexShader(nullptr);
        device->SetPixelShader(nullptr);
        if (texture)
            texture->Release();
    }

    Technique& Load(const std::string& fileName)
    {
        const std::string text = ReadShippedEffect(fileName);
        EffectParser parser;
        EXPECT_TRUE(parser.ParseText(text.c_str(), text.size(), effect)) << fileName;
        EXPECT_TRUE(parser.GetMessages().empty()) << parser.GetMessages()[0];
        EXPECT_EQ(1u, effect.GetTechniques().size());
        return effect.GetTechniques().at(0);
    }

    // The map variables a material writes for a still diffuse map.
    void SetDiffuseVariables(Technique& technique)
    {
        technique.GetVariable("Diffuse")->SetPointer(texture);
        technique.GetVariable("DiffuseTexCoordIndex")->SetDword(0);
        technique.GetVariable("DiffuseTransformFlags")->SetDword(D3DTTFF_DISABLE);
        technique.GetVariable("DiffuseAddressU")->SetDword(D3DTADDRESS_WRAP);
        technique.GetVariable("DiffuseAddressV")->SetDword(D3DTADDRESS_WRAP);
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        technique.GetVariable("DiffuseTransformMatrix")->SetMatrix(identity);
        technique.GetVariable("TextureFactor")->SetDword(0xFF000000);
    }

    // The scene of the lit effects: untransformed, ambient 0.2, and light 0 of 0.5 shining along
    // +z onto a quad that faces -z; the other seven entries are what the material writes for
    // missing lights.
    void SetLitVariables(Technique& technique)
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        for (const char* name :
             {"WorldViewProjectionMatrix", "WorldMatrix", "InverseTransposeWorldMatrix"})
            technique.GetVariable(name)->SetMatrix(identity);
        technique.GetVariable("EyePosition")->SetVector(D3DXVECTOR4(0, 0, -1, 0));
        technique.GetVariable("AmbientColor")->SetVector(D3DXVECTOR4(0.2f, 0.2f, 0.2f, 1));
        technique.GetVariable("MaterialDiffuse")->SetVector(D3DXVECTOR4(1, 1, 1, 1));
        technique.GetVariable("FogParams")->SetVector(D3DXVECTOR4(0, 0, 0, 0));

        // The variables point into the arrays, which the fixture keeps.
        const float distant = 3.402823e38f;
        for (int i = 0; i < 8; ++i)
        {
            positions[i] = rangeValues[i] = D3DXVECTOR4(distant, distant, distant, 0);
            colours[i] = ranges[i] = directions[i] = D3DXVECTOR4(0, 0, 0, 0);
        }
        positions[0] = D3DXVECTOR4(0, 0, -10, 1);
        rangeValues[0] = D3DXVECTOR4(0, 0, 0, 0);
        colours[0] = D3DXVECTOR4(0.5f, 0.5f, 0.5f, 1);
        directions[0] = D3DXVECTOR4(0, 0, 1, 0);
        technique.GetVariable("LightPosition")->SetFloat4Array(positions, 8);
        technique.GetVariable("LightMaterialDiffuse")->SetFloat4Array(colours, 8);
        technique.GetVariable("LightRangeValues")->SetFloat4Array(rangeValues, 8);
        technique.GetVariable("LightRange")->SetFloat4Array(ranges, 8);
        technique.GetVariable("LightDirection")->SetFloat4Array(directions, 8);
    }

    D3DCOLOR DrawCentre(Technique& technique, const void* vertices, UINT stride)
    {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
        device->BeginScene();
        technique.ApplyPass(0);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, vertices, stride);
        device->EndScene();
        SurfacePixels pixels;
        EXPECT_TRUE(SUCCEEDED(TestDevice::ReadRenderTarget(device, pixels)));
        return pixels.RgbAt(pixels.width / 2, pixels.height / 2);
    }

    D3DXVECTOR4 positions[8], colours[8], ranges[8], rangeValues[8], directions[8];
    static constexpr D3DCOLOR kTexel = 0xFFC86432; // 200, 100, 50
    IDirect3DTexture9* texture = nullptr;
    Effect effect;
};

TEST_F(ShippedEffectsTest, BasicDiffuseShowsTheTextureColour)
{
    Technique& technique = Load("BasicDiffuse.XML");
    SetDiffuseVariables(technique);
    struct Vertex
    {
        float x, y, z, rhw, u, v;
    };
    const float w = static_cast<float>(TestDevice::kWidth);
    const float h = static_cast<float>(TestDevice::kHeight);
    const Vertex quad[4] = {
        {0, 0, 0.5f, 1, 0, 0}, {w, 0, 0.5f, 1, 1, 0}, {0, h, 0.5f, 1, 0, 1}, {w, h, 0.5f, 1, 1, 1}};
    device->SetVertexShader(nullptr);
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    EXPECT_EQ(kTexel & 0xFFFFFF, DrawCentre(technique, quad, sizeof(Vertex)));
}

TEST_F(ShippedEffectsTest, LitDiffuseAddsAmbientAndADirectionalLight)
{
    Technique& technique = Load("CG.BasicDiffuse.XML");
    SetDiffuseVariables(technique);
    SetLitVariables(technique);

    struct Vertex
    {
        float x, y, z, nx, ny, nz, u, v;
    };
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0},
                            {1, 1, 0.5f, 0, 0, -1, 1, 0},
                            {-1, -1, 0.5f, 0, 0, -1, 0, 1},
                            {1, -1, 0.5f, 0, 0, -1, 1, 1}};
    const D3DCOLOR centre = DrawCentre(technique, quad, sizeof(Vertex));
    // The texture times (0.2 ambient + 0.5 light).
    EXPECT_NEAR(140, Channel(centre, 16), 3) << std::hex << centre;
    EXPECT_NEAR(70, Channel(centre, 8), 3) << std::hex << centre;
    EXPECT_NEAR(35, Channel(centre, 0), 3) << std::hex << centre;
}

// A light map on the second coordinate set adds its light to the lit colour before the diffuse
// texture takes it: the texture times (0.2 ambient + 0.5 light + 0.25 light map).
TEST_F(ShippedEffectsTest, LightMapOnTheSecondCoordinatesAddsItsLight)
{
    Technique& technique = Load("CG.BasicDiffuseLight.XML");
    SetDiffuseVariables(technique);
    SetLitVariables(technique);
    IDirect3DTexture9* light = nullptr;
    ASSERT_TRUE(SUCCEEDED(
        device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &light, nullptr)));
    D3DLOCKED_RECT locked;
    ASSERT_TRUE(SUCCEEDED(light->LockRect(0, &locked, nullptr, 0)));
    // Lit only in its top-left texel, where the second coordinates point.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            static_cast<D3DCOLOR*>(locked.pBits)[y * locked.Pitch / 4 + x] =
                x == 0 && y == 0 ? 0xFF404040 : 0xFF000000;
    light->UnlockRect(0);
    technique.GetVariable("Light")->SetPointer(light);
    technique.GetVariable("LightTexCoordIndex")->SetDword(1);
    technique.GetVariable("LightAddressU")->SetDword(D3DTADDRESS_CLAMP);
    technique.GetVariable("LightAddressV")->SetDword(D3DTADDRESS_CLAMP);

    struct Vertex
    {
        float x, y, z, nx, ny, nz, u, v, lu, lv;
    };
    const float texel = 0.125f;
    const Vertex quad[4] = {{-1, 1, 0.5f, 0, 0, -1, 0, 0, texel, texel},
                            {1, 1, 0.5f, 0, 0, -1, 1, 0, texel, texel},
                            {-1, -1, 0.5f, 0, 0, -1, 0, 1, texel, texel},
                            {1, -1, 0.5f, 0, 0, -1, 1, 1, texel, texel}};
    const D3DCOLOR centre = DrawCentre(technique, quad, sizeof(Vertex));
    device->SetTexture(1, nullptr);
    light->Release();
    EXPECT_NEAR(190, Channel(centre, 16), 4) << std::hex << centre;
    EXPECT_NEAR(95, Channel(centre, 8), 4) << std::hex << centre;
    EXPECT_NEAR(48, Channel(centre, 0), 4) << std::hex << centre;
}

// The water's depth effect, seen straight down from 10 above a water plane at height 5 that keeps
// what lies below height 6: red is the length of the view ray beyond the plane times the factor.
TEST_F(ShippedEffectsTest, WaterDepthWritesTheRayLengthBeyondTheWaterPlane)
{
    Technique& technique = Load("CG.WaterDepth.XML");
    D3DXMATRIX identity, view, projection, viewProjection;
    D3DXMatrixIdentity(&identity);
    const D3DXVECTOR3 eye(0, 0, 10), at(0, 0, 0), up(0, 1, 0);
    D3DXMatrixLookAtLH(&view, &eye, &at, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
    const D3DXMATRIX product = view * projection;
    D3DXMatrixTranspose(&viewProjection, &product);
    technique.GetVariable("ViewProjectionMatrix")->SetMatrix(viewProjection);
    technique.GetVariable("WorldMatrix")->SetMatrix(identity);
    technique.GetVariable("EyePosition")->SetVector(D3DXVECTOR4(eye.x, eye.y, eye.z, 0));
    technique.GetVariable("DepthFactor")->SetVector(D3DXVECTOR4(0.05f, 0, 0, 0));
    technique.GetVariable("WaterPosition")->SetVector(D3DXVECTOR4(0, 0, 5, 0));
    technique.GetVariable("ClipPlane")->SetVector(D3DXVECTOR4(0, 0, -1, 6));
    technique.GetVariable("Diffuse")->SetPointer(texture);

    const struct
    {
        float height;
        int red; // -1: cut away, the clear colour stays
    } cases[] = {{0, 64}, {-10, 191}, {5.5f, 6}, {7, -1}};
    struct Vertex
    {
        float x, y, z, nx, ny, nz, u, v;
    };
    for (const auto& c : cases)
    {
        const float z = c.height;
        const Vertex quad[4] = {{-30, 30, z, 0, 0, 1, 0, 0},
                                {30, 30, z, 0, 0, 1, 1, 0},
                                {-30, -30, z, 0, 0, 1, 0, 1},
                                {30, -30, z, 0, 0, 1, 1, 1}};
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0);
        device->BeginScene();
        technique.ApplyPass(0);
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex));
        device->EndScene();
        SurfacePixels pixels;
        ASSERT_TRUE(SUCCEEDED(TestDevice::ReadRenderTarget(device, pixels)));
        const D3DCOLOR centre = pixels.RgbAt(pixels.width / 2, pixels.height / 2);
        const D3DCOLOR expected = c.red < 0 ? 0x0000FF : static_cast<D3DCOLOR>(c.red) << 16;
        EXPECT_NEAR(Channel(expected, 16), Channel(centre, 16), 3) << z << std::hex << centre;
        EXPECT_EQ(expected & 0xFFFF, centre & 0xFFFF) << z << std::hex << centre;
    }
}

// A skinned square drawn with the figures' effect, the view-projection left out: half of it
// follows bone 5 (first bone slot) and half bone 9 (last slot, its weight being what the other
// three leave), so it appears between their two places in the lit colour, and goes where the
// bones go. Every other bone of the 70 throws its vertices off the picture.
class DiffuseSkinTest : public ShippedEffectsTest
{
protected:
    void SetSceneVariables(Technique& technique)
    {
        D3DXMATRIX identity;
        D3DXMatrixIdentity(&identity);
        technique.GetVariable("ViewProjectionMatrix")->SetMatrix(identity);
        technique.GetVariable("EyePosition")->SetVector(D3DXVECTOR4(0, 0, -1, 0));
        technique.GetVariable("AmbientColor")->SetVector(D3DXVECTOR4(0.2f, 0.2f, 0.2f, 1));
        technique.GetVariable("MaterialDiffuse")->SetVector(D3DXVECTOR4(0.8f, 0.4f, 0.2f, 1));
        technique.GetVariable("FogParams")->SetVector(D3DXVECTOR4(0, 0, 0, 0));
        technique.GetVariable("TextureFactor")->SetDword(0xFFFFFFFF);
        // One light along +z (the material writes its colour times the material's), then the
        // entries of missing lights; the effect has room for fewer than the eight of the list.
        const float distant = 3.402823e38f;
        for (int i = 0; i < 8; ++i)
        {
            positions[i] = rangeValues[i] = D3DXVECTOR4(distant, distant, distant, 0);
            colours[i] = ranges[i] = directions[i] = D3DXVECTOR4(0, 0, 0, 0);
        }
        positions[0] = D3DXVECTOR4(0, 0, -10, 1);
        rangeValues[0] = D3DXVECTOR4(0, 0, 0, 0);
        colours[0] = D3DXVECTOR4(0.4f, 0.2f, 0.1f, 1);
        directions[0] = D3DXVECTOR4(0, 0, 1, 0);
        technique.GetVariable("LightPosition")->SetFloat4Array(positions, 8);
        technique.GetVariable("LightMaterialDiffuse")->SetFloat4Array(colours, 8);
        technique.GetVariable("LightRangeValues")->SetFloat4Array(rangeValues, 8);
        technique.GetVariable("LightRange")->SetFloat4Array(ranges, 8);
        technique.GetVariable("LightDirection")->SetFloat4Array(directions, 8);
    }

    // Draws the square for two placings of the bones; expected is its colour.
    void ExpectTheSquareWhereItsBonesPutIt(Technique& technique, int red, int green, int blue)
    {
        struct Vertex
        {
            float x, y, z, nx, ny, nz, u, v;
        };
        struct BoneInfo
        {
            float weights[3];
            BYTE bones[4];
        };
        const Vertex square[4] = {{-0.2f, 0.2f, 0.5f, 0, 0, -1, 0, 0},
                                  {0.2f, 0.2f, 0.5f, 0, 0, -1, 1, 0},
                                  {-0.2f, -0.2f, 0.5f, 0, 0, -1, 0, 1},
                                  {0.2f, -0.2f, 0.5f, 0, 0, -1, 1, 1}};
        const BoneInfo skin = {{0.5f, 0, 0}, {5, 0, 0, 9}};
        const BoneInfo skins[4] = {skin, skin, skin, skin};
        const void* data[2] = {square, skins};
        const UINT sizes[2] = {sizeof(square), sizeof(skins)};
        for (int b = 0; b < 2; ++b)
        {
            ASSERT_TRUE(SUCCEEDED(
                device->CreateVertexBuffer(sizes[b], 0, 0, D3DPOOL_MANAGED, &buffers[b], nullptr)));
            void* bytes = nullptr;
            ASSERT_TRUE(SUCCEEDED(buffers[b]->Lock(0, 0, &bytes, 0)));
            std::memcpy(bytes, data[b], sizes[b]);
            buffers[b]->Unlock();
        }

        // Rows (m11, m21, m31, m41), (m12, ...), (m13, ...) of a translation by (x, y, 0).
        auto place = [this](int bone, float x, float y)
        {
            palette[bone * 3] = D3DXVECTOR4(1, 0, 0, x);
            palette[bone * 3 + 1] = D3DXVECTOR4(0, 1, 0, y);
            palette[bone * 3 + 2] = D3DXVECTOR4(0, 0, 1, 0);
        };
        for (int bone = 0; bone < 70; ++bone)
            place(bone, 10, 10);
        const UINT w = TestDevice::kWidth, h = TestDevice::kHeight;
        const struct
        {
            float x5, x9; // the two bones' shifts along x
            UINT figureX, emptyX;
        } cases[] = {{-0.4f, -0.6f, w / 4, 3 * w / 4}, {0.7f, 0.3f, 3 * w / 4, w / 4}};
        for (const auto& c : cases)
        {
            place(5, c.x5, 0);
            place(9, c.x9, 0);
            technique.GetVariable("BoneMatrices")->SetFloat4Array(palette, 70 * 3);
            device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000, 1.0f, 0);
            device->BeginScene();
            technique.ApplyPass(0);
            device->SetStreamSource(0, buffers[0], 0, sizeof(Vertex));
            device->SetStreamSource(1, buffers[1], 0, sizeof(BoneInfo));
            device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
            device->EndScene();
            SurfacePixels pixels;
            ASSERT_TRUE(SUCCEEDED(TestDevice::ReadRenderTarget(device, pixels)));
            const D3DCOLOR figure = pixels.RgbAt(c.figureX, h / 2);
            EXPECT_NEAR(red, Channel(figure, 16), 3) << c.x5 << std::hex << figure;
            EXPECT_NEAR(green, Channel(figure, 8), 3) << c.x5 << std::hex << figure;
            EXPECT_NEAR(blue, Channel(figure, 0), 3) << c.x5 << std::hex << figure;
            EXPECT_EQ(0u, pixels.RgbAt(c.emptyX, h / 2)) << c.x5;
            EXPECT_EQ(0u, pixels.RgbAt(w / 2, h / 2)) << c.x5;
        }
    }

    void TearDown() override
    {
        device->SetStreamSource(0, nullptr, 0, 0);
        device->SetStreamSource(1, nullptr, 0, 0);
        for (IDirect3DVertexBuffer9* buffer : buffers)
            if (buffer)
                buffer->Release();
        ShippedEffectsTest::TearDown();
    }

    D3DXVECTOR4 positions[8], colours[8], ranges[8], rangeValues[8], directions[8];
    D3DXVECTOR4 palette[70 * 3];
    IDirect3DVertexBuffer9* buffers[2] = {};
};

TEST_F(DiffuseSkinTest, WithoutMapsTheFigureHasItsMaterialColourWhereItsBonesPutIt)
{
    Technique& technique = Load("CG.DiffuseSkin.XML");
    SetSceneVariables(technique);
    // The material times (0.2 ambient + 0.5 light).
    ExpectTheSquareWhereItsBonesPutIt(technique, 143, 71, 36);
}

TEST_F(DiffuseSkinTest, WithADiffuseMapTheTextureTimesTheLitColour)
{
    Technique& technique = Load("CG.DiffuseSkinDiffuse.XML");
    SetDiffuseVariables(technique);
    SetSceneVariables(technique);
    ExpectTheSquareWhereItsBonesPutIt(technique, 112, 28, 7);
}

// The cars' effects read and assemble cleanly, and each value they take from the tuning tree is a
// key of the shipped tuning text under the branch the city binds the effect to, which it then
// holds.
TEST_F(ShippedEffectsTest, TheCarEffectsTakeEachTunedValueFromTheShippedTuningText)
{
    std::string path = "Z:" __FILE__;
    path = path.substr(0, path.rfind("tests/Graphics/")) + "resources/ControlFile.txt";
    std::ifstream file(path, std::ios::binary);
    ASSERT_TRUE(file) << path;
    TuningControl tuning;
    ASSERT_TRUE(tuning.LoadControlText(
        std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>())));
    const struct
    {
        const char* file;
        const char* branch;
        size_t tunedValues;
    } cases[] = {
        {"CG.CarBody.XML", "Car.Body.", 2},        {"CG.CarBodyDiffuse.XML", "Car.Body.", 2},
        {"CG.SpecularGlass.XML", "Car.Glass.", 6}, {"CG.SpecularGlassDiffuse.XML", "Car.Glass.", 6},
        {"CG.BlobShadow.XML", "Car.Shadows.", 1},  {"CG.CarBeam.XML", "Car.Beam.", 1}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.file);
        const std::string text = ReadShippedEffect(c.file);
        Effect car;
        EffectParser parser;
        ASSERT_TRUE(parser.ParseText(text.c_str(), text.size(), car));
        EXPECT_TRUE(parser.GetMessages().empty()) << parser.GetMessages()[0];
        ASSERT_EQ(1u, car.GetTechniques().size());
        Technique& technique = car.GetTechniques()[0];
        EXPECT_EQ(1, technique.GetPassCount());
        technique.BindTuningVariables(tuning, c.branch);
        size_t tuned = 0;
        for (const auto& entry : technique.GetVariables())
            for (int component = 0; component < 4; ++component)
            {
                const std::string& name = entry.second.tuning[component];
                if (name.empty())
                    continue;
                ++tuned;
                const std::string key = c.branch + name;
                EXPECT_TRUE(tuning.Exists(key)) << key;
                EXPECT_EQ(tuning.GetValueRef(key), (&entry.second.variable->vector.x)[component])
                    << key;
            }
        EXPECT_EQ(c.tunedValues, tuned);
    }
}
