// Tests of the render-state dump: state names and value texts, and the files and images a dump
// of the test device writes into a scratch directory.
#include "Graphics/GraphicsTest.h"
#include "Graphics/RenderStateDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Copies the float's bytes instead of converting its value, because the state setters take floats
// as raw DWORD bits. A cast would turn 10.0f into the integer 10.
DWORD Bits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// One row of a table: a state with its raw value, then the name and the text expected for them. An
// empty text means the formatter has to return an empty string.
template <class State> struct TextCase
{
    State state;
    DWORD value;
    const char* name;
    const char* text;
};

// Runs one table through a pair of functions, so that render states and texture stage states share
// the same checks. The array is taken by reference so that N is deduced from the table.
template <class State, size_t N>
void ExpectTexts(const TextCase<State> (&cases)[N], std::string (*name)(State),
                 std::string (*format)(State, DWORD))
{
    for (const TextCase<State>& c : cases)
    {
        // The functions are the same for every row, so the trace says which state and value a
        // failure belongs to.
        SCOPED_TRACE(testing::Message() << "state " << c.state << ", value " << c.value);
        EXPECT_EQ(c.name, name(c.state));
        EXPECT_EQ(c.text, format(c.state, c.value));
    }
}

TEST(RenderStateTextTest, NamesAndValueTextsOfRenderStates)
{
    // The rows cover each kind of text: enumerator names, floats with six decimals, eight-digit
    // hexadecimal and booleans. D3DZB_USEW is 2 and still gives "True", so any non-zero value
    // tested here counts as true. An unlisted value keeps its name with an empty text, while an
    // unlisted state is named by its decimal number, as in "Undefined: 174".
    const TextCase<D3DRENDERSTATETYPE> cases[] = {
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA, "SrcBlend", "SrcAlpha"},
        {D3DRS_DESTBLEND, D3DBLEND_BOTHINVSRCALPHA, "DestBlend", "BothInvSrcAlpha"},
        {D3DRS_FOGSTART, Bits(10.0f), "FogStart", "10.000000"},
        {D3DRS_TWEENFACTOR, Bits(-0.25f), "TweenFactor", "-0.250000"},
        {D3DRS_FOGCOLOR, 0x000A0B0C, "FogColor", "0x000a0b0c"},
        {D3DRS_DEPTHBIAS, 0xFFFFFFFF, "DepthBias", "0xffffffff"},
        {D3DRS_MULTISAMPLEMASK, 1, "MustisampleMask", "0x00000001"},
        {D3DRS_CULLMODE, D3DCULL_CCW, "CullMode", "Back"},
        {D3DRS_CULLMODE, D3DCULL_CW, "CullMode", "Front"},
        {D3DRS_ZENABLE, D3DZB_USEW, "ZEnable", "True"},
        {D3DRS_COLORWRITEENABLE, 0, "ColorWriteEnable", "False"},
        {D3DRS_STENCILFUNC, D3DCMP_GREATEREQUAL, "StencilFunc", "GreaterEqual"},
        {D3DRS_STENCILZFAIL, D3DSTENCILOP_DECR, "StencilZFail", "Decr"},
        {D3DRS_FOGVERTEXMODE, D3DFOG_LINEAR, "FogVertexMode", "Linear"},
        {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_COLOR2, "EmissiveMaterialSource", "Specular"},
        {D3DRS_VERTEXBLEND, D3DVBF_0WEIGHTS, "VertexBlend", "0Weights"},
        {D3DRS_VERTEXBLEND, D3DVBF_TWEENING, "VertexBlend", "Tweening"},
        {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_CONTINUOUS, "PatchEdgeStyle", "Continuous"},
        {D3DRS_BLENDOP, D3DBLENDOP_REVSUBTRACT, "BlendOp", "RevSubtract"},
        {D3DRS_SHADEMODE, D3DSHADE_PHONG, "ShadeMode", "Phong"},
        // Values the state's table does not list, and states the dump does not list.
        {D3DRS_FILLMODE, 7, "FillMode", ""},
        {D3DRS_BLENDOP, 0, "BlendOp", ""},
        {D3DRS_SCISSORTESTENABLE, 1, "Undefined: 174", ""},
        {D3DRENDERSTATETYPE(0), 0, "Undefined: 0", ""},
    };
    ExpectTexts(cases, GetRenderStateName, FormatRenderStateValue);
}

TEST(RenderStateTextTest, NamesAndValueTextsOfTextureStageStates)
{
    // Arguments and transform flags are looked up as whole values, not split into bits.
    // D3DTTFF_COUNT3 and D3DTTFF_PROJECTED each have a text, but the two combined have none. The
    // texture coordinate index is printed in hexadecimal instead, so its generation flag and its
    // index both stay visible: 0x00010000 | 1 gives 0x00010001.
    const TextCase<D3DTEXTURESTAGESTATETYPE> cases[] = {
        {D3DTSS_COLOROP, D3DTOP_MODULATE, "ColorOp", "Modulate"},
        {D3DTSS_ALPHAOP, D3DTOP_LERP, "AlphaOp", "Lerp"},
        {D3DTSS_ALPHAOP, 0, "AlphaOp", ""},
        {D3DTSS_COLORARG1, D3DTA_TEXTURE, "ColorArg1", "Texture"},
        {D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT, "ColorArg1", ""},
        {D3DTSS_RESULTARG, D3DTA_TEMP, "ResultArg", "Temp"},
        {D3DTSS_ALPHAARG0, D3DTA_ALPHAREPLICATE, "AlphaArg0", "AlphaReplicate"},
        {D3DTSS_BUMPENVMAT01, Bits(0.5f), "BumpenvMat01", "0.500000"},
        {D3DTSS_BUMPENVLOFFSET, Bits(2.0f), "BumpenvLoffSet", "2.000000"},
        {D3DTSS_BUMPENVLSCALE, Bits(1.0f), "BumpenvScale", "1.000000"},
        {D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACENORMAL | 1, "TexcoordIndex", "0x00010001"},
        {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3, "TextureTransformFlags", "Count3"},
        {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_PROJECTED, "TextureTransformFlags", "Projected"},
        {D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3 | D3DTTFF_PROJECTED, "TextureTransformFlags",
         ""},
        {D3DTEXTURESTAGESTATETYPE(12), 0, "Undefined: 12", ""},
        {D3DTSS_CONSTANT, 0, "Undefined: 32", ""},
    };
    ExpectTexts(cases, GetTextureStageStateName, FormatTextureStageStateValue);
}

// Binary mode keeps the "\r\n" pairs as they are on disk, which the tests compare. A file that
// cannot be opened reads as an empty string, so a missing file shows up as a failed comparison.
std::string ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

// Splits at "\n" only, so each line keeps its "\r" and the expected strings end in one. A final
// line break adds no empty line to the count.
std::vector<std::string> Lines(const std::string& bytes)
{
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The text before " = " of every line: what must stay the same from dump to dump.
std::vector<std::string> Names(const std::vector<std::string>& lines)
{
    std::vector<std::string> names;
    // Without " = " in the line, find gives npos and substr keeps the whole line, so headers such
    // as "Stage: 0" are compared too.
    for (const std::string& line : lines)
        names.push_back(line.substr(0, line.find(" = ")));
    return names;
}

std::vector<std::string> FilesIn(const fs::path& directory)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    // The directory iterator has no defined order, so the names are sorted before they are
    // compared with a list.
    std::sort(names.begin(), names.end());
    return names;
}

// Gives each test an empty scratch root and keeps the textures it creates alive until the end. The
// dump's own directory below the root is only named here, not created, so the first dump has to
// make it.
class RenderStateDumpTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test runs that go on at the same time out of each other's files.
        root = fs::path(temp) / ("copperglen_dump_" + std::to_string(GetCurrentProcessId()));
        // Removes what an earlier run with the same id may have left, because some tests compare
        // the exact set of files.
        fs::remove_all(root);
        fs::create_directories(root);
        directory = (root / "House_Mesh00_Pass00").string();
    }

    void TearDown() override
    {
        // The device holds a reference to each bound texture, so all eight stages are cleared
        // before the fixture drops its own references. Both steps need the device and therefore
        // come before the base class's TearDown.
        for (DWORD stage = 0; stage < 8; ++stage)
            device->SetTexture(stage, nullptr);
        for (IDirect3DBaseTexture9* texture : textures)
            texture->Release();
        // With an error code remove_all reports a failure instead of throwing, so a file still in
        // use cannot keep the base class's TearDown from running.
        std::error_code ignored;
        fs::remove_all(root, ignored);
        GraphicsTest::TearDown();
    }

    // The fixture owns the returned texture and releases it in TearDown, so a test must not
    // release it. Zero levels asks for the full mip chain. A failed creation is reported and gives
    // null.
    IDirect3DTexture9* Texture(UINT size, UINT levels)
    {
        IDirect3DTexture9* texture = nullptr;
        EXPECT_EQ(D3D_OK, device->CreateTexture(size, size, levels, 0, D3DFMT_A8R8G8B8,
                                                D3DPOOL_MANAGED, &texture, nullptr));
        if (texture)
            textures.push_back(texture);
        return texture;
    }

    std::string File(const char* name) const { return ReadBytes(fs::path(directory) / name); }

    fs::path root;
    std::string directory;
    // One owned reference for each entry, including textures that a test creates itself and adds
    // here.
    std::vector<IDirect3DBaseTexture9*> textures;
};

TEST_F(RenderStateDumpTest, RenderStatesAreWrittenInTheirOrderWithTheDevicesValues)
{
    cache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    cache->SetRenderState(D3DRS_FOGSTART, FloatBits(10.0f));
    cache->SetRenderState(D3DRS_FOGCOLOR, 0x00012345);
    cache->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    cache->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE | D3DTA_COMPLEMENT);
    DumpRenderState(directory);

    const std::string states = File("RenderStates.txt");
    EXPECT_NE(std::string::npos, states.find("\r\n")) << "text mode";
    const std::vector<std::string> lines = Lines(states);
    ASSERT_EQ(69u, lines.size());
    EXPECT_EQ("ZEnable = True\r", lines.front());
    EXPECT_EQ("BlendOp = Add\r", lines.back());
    for (const char* line : {"SrcBlend = SrcAlpha\r", "FogStart = 10.000000\r",
                             "FogColor = 0x00012345\r", "CullMode = Back\r"})
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << line;
    const std::vector<std::string> names = Names(lines);
    // Gives the position of a name, or the number of names if it is absent. An absent name
    // therefore cannot satisfy both of the neighbour checks below.
    const auto at = [&names](const char* name)
    { return std::find(names.begin(), names.end(), name) - names.begin(); };
    // DepthBias has a much higher enumerator value than its two neighbours, so this pins the
    // dump's own order, which is not the numeric one.
    EXPECT_EQ(at("FogDensity") + 1, at("DepthBias"));
    EXPECT_EQ(at("DepthBias") + 1, at("RangeFogEnable"));

    const std::vector<std::string> stages = Lines(File("TextureStageStates.txt"));
    // Each of the eight stages takes 18 lines, a header and 17 states, so stage n starts at line n
    // * 18. Stage 7 starts at 126 and the last line is 143.
    ASSERT_EQ(8u * 18u, stages.size());
    EXPECT_EQ("Stage: 0\r", stages[0]);
    EXPECT_EQ("\tColorOp = Modulate\r", stages[1]);
    EXPECT_EQ("\tColorArg1 = \r", stages[2]);
    EXPECT_EQ("Stage: 7\r", stages[7 * 18]);
    EXPECT_EQ("\tResultArg = Current\r", stages.back());
    EXPECT_EQ("", NewLog());
}

// The names stay and only the values change; an existing directory and its files are reused.
TEST_F(RenderStateDumpTest, ASecondDumpReplacesTheValuesUnderTheSameNames)
{
    DumpRenderState(directory);
    const std::vector<std::string> first = Lines(File("RenderStates.txt"));
    const std::vector<std::string> firstStages = Lines(File("TextureStageStates.txt"));
    cache->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    cache->SetRenderState(D3DRS_FILLMODE, D3DFILL_WIREFRAME);
    cache->SetTextureStageState(3, D3DTSS_COLOROP, D3DTOP_ADD);
    DumpRenderState(directory);
    const std::vector<std::string> second = Lines(File("RenderStates.txt"));
    const std::vector<std::string> secondStages = Lines(File("TextureStageStates.txt"));

    // Comparing the full lists also checks their length and order, so a dump that appended to the
    // old files would fail here.
    EXPECT_EQ(Names(first), Names(second));
    EXPECT_EQ(Names(firstStages), Names(secondStages));
    EXPECT_EQ("ZEnable = False\r", second[0]);
    EXPECT_EQ("FillMode = WireFrame\r", second[1]);
    EXPECT_EQ("\tColorOp = Add\r", secondStages[3 * 18 + 1]);
}

TEST_F(RenderStateDumpTest, MatricesMaterialAndShadersAreWritten)
{
    D3DXMATRIX world, texture3;
    // Direct3D keeps the translation in the fourth row, so 1, 2, 3 are expected in the last line
    // of the world matrix.
    D3DXMatrixTranslation(&world, 1, 2, 3);
    D3DXMatrixScaling(&texture3, 2, 2, 1);
    cache->SetTransform(D3DTS_WORLD, world);
    cache->SetTransform(D3DTS_TEXTURE3, texture3);
    D3DMATERIAL9 material = {};
    material.Diffuse = {0.5f, 0.25f, 1, 1};
    material.Power = 8;
    device->SetMaterial(&material);
    DumpRenderState(directory);

    const std::vector<std::string> matrices = Lines(File("Matrices.txt"));
    // Eleven matrices, namely world, view, projection and eight texture matrices, each take a
    // title and four rows. Texture matrix n starts at line (3 + n) * 5, which puts Texture03 at 30
    // and Texture07 at 50.
    ASSERT_EQ(11u * 5u, matrices.size());
    const std::vector<std::string> expectedWorld = {
        "World:\r",
        "1.000000 0.000000 0.000000 0.000000 \r",
        "0.000000 1.000000 0.000000 0.000000 \r",
        "0.000000 0.000000 1.000000 0.000000 \r",
        "1.000000 2.000000 3.000000 1.000000 \r",
    };
    EXPECT_EQ(expectedWorld, std::vector<std::string>(matrices.begin(), matrices.begin() + 5));
    EXPECT_EQ("View:\r", matrices[5]);
    EXPECT_EQ("Projections:\r", matrices[10]);
    EXPECT_EQ("Texture00:\r", matrices[15]);
    EXPECT_EQ("Texture03:\r", matrices[30]);
    EXPECT_EQ("2.000000 0.000000 0.000000 0.000000 \r", matrices[31]);
    EXPECT_EQ("Texture07:\r", matrices[50]);

    // The material was zero-initialised, so the colours the test did not set are written as zeros,
    // alpha included.
    EXPECT_EQ("Ambient: R:0.000000 G:0.000000 B:0.000000 A:0.000000\r\n"
              "Diffuse: R:0.500000 G:0.250000 B:1.000000 A:1.000000\r\n"
              "Emissive: R:0.000000 G:0.000000 B:0.000000 A:0.000000\r\n"
              "Specular: R:0.000000 G:0.000000 B:0.000000 A:0.000000\r\n"
              "Power: 8.000000\r\n",
              File("Material.txt"));
    const std::vector<std::string> shaders = Lines(File("Shaders.txt"));
    ASSERT_EQ(2u, shaders.size());
    // A position of 0 means that the line starts with this text. The digits after it are not
    // compared.
    EXPECT_EQ(0u, shaders[0].find("VertexShader: 0x"));
    EXPECT_EQ(0u, shaders[1].find("PixelShader: 0x"));
}

// Stage 1 is empty, so stage 2's texture is not written; a full chain of 256 x 256 has nine
// levels.
TEST_F(RenderStateDumpTest, TexturesUpToTheFirstEmptyStageAreSavedLevelByLevel)
{
    device->SetTexture(0, Texture(256, 0));
    device->SetTexture(2, Texture(4, 1));
    DumpRenderState(directory);

    // The five text files are written whatever textures are bound. Comparing the whole directory
    // also proves that no file exists for stage 2.
    std::vector<std::string> expected = {"Material.txt", "Matrices.txt", "RenderStates.txt",
                                         "Shaders.txt", "TextureStageStates.txt"};
    for (int level = 0; level <= 8; ++level)
        expected.push_back("Texture_0_" + std::to_string(level) + ".bmp");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, FilesIn(directory));
    // Level 8 is the 1 x 1 end of the chain, so the smallest image is the one checked for a bitmap
    // signature.
    const std::string image = File("Texture_0_8.bmp");
    EXPECT_EQ(0u, image.find("BM")) << "a bitmap";
}

TEST_F(RenderStateDumpTest, CubeTexturesAreSavedFaceByFace)
{
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(D3D_OK,
              device->CreateCubeTexture(8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr));
    // Handed to the fixture, which unbinds and releases it in TearDown.
    textures.push_back(cube);
    device->SetTexture(0, cube);
    DumpRenderState(directory);

    for (const char* face : {"PosX", "NegX", "PosY", "NegY", "PosZ", "NegZ"})
        EXPECT_TRUE(fs::exists(fs::path(directory) / ("Texture_0_" + std::string(face) + "_0.bmp")))
            << face;
    // Five text files and one image for each of the six faces, as the cube has a single level.
    EXPECT_EQ(11u, FilesIn(directory).size());
}
} // namespace
