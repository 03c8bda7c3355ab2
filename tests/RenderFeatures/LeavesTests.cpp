// Tests of the swaying leaves and their manager: adding foliage by name, the wind's strength, the
// queue key, the wave values reaching a material's effect or the assembled programs' constants,
// the programs chosen by fog mode with the log lines of missing or broken files, and the tuning
// links of a foliage group and of the scene's fog.
#include "RenderFeatures/LeavesManager.h"

#include "Graphics/Material.h"
#include "Graphics/MaterialEffectFiles.h"
#include "Scene/Camera.h"
#include "Scene/GeomObjectFixture.h"
#include "Scene/Mesh.h"
#include "Support/ShippedEffects.h"
#include "Support/TempDirectory.h"
#include "Utils/PerlinNoise.h"
#include "Utils/Storage.h"
#include "Utils/TuningControl.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
using namespace GeomObjectFixture;

// The smallest program of the leaves' declaration: position through c4-c7.
const char* const kPlainProgram = "vs_1_1\n"
                                  "dcl_position v0\n"
                                  "dp4 oPos.x, v0, c4\n"
                                  "dp4 oPos.y, v0, c5\n"
                                  "dp4 oPos.z, v0, c6\n"
                                  "dp4 oPos.w, v0, c7\n";

// An effect without maps whose pass sends the six wave variables to c30-c35 (waveDiry left
// out when asked, to show the missing variable's log line).
std::string WaveEffect(const std::string& name, bool withDirY)
{
    const char* names[] = {"waveDistortx", "waveDistorty", "waveDistortz",
                           "waveDirx",     "waveDiry",     "waveSpeed"};
    std::string pass = MaterialEffectFiles::LitPass();
    for (int i = 0; i < 6; ++i)
    {
        // The register follows from the index, not from a running count: without waveDiry (index
        // 4) c34 is left out and waveSpeed still goes to c35.
        if (i == 4 && !withDirY)
            continue;
        pass += "<VertexShaderConstant Type=\"Float4\" Register=\"" + std::to_string(30 + i) +
                "\" Value=\"Variable:" + names[i] + "\"/>";
    }
    return MaterialEffectFiles::Text(name, {}, {pass});
}

// A change as the tuning editor makes it: the value, then its links.
void Set(TuningControl& tuning, const std::string& path, float value)
{
    tuning.GetValueRef(path) = value;
    tuning.CallLinks(path);
}

// The value a variable of the material's technique holds for its passes.
D3DXVECTOR4 WaveVariable(Material& material, const std::string& name)
{
    Technique* technique = material.GetTechnique();
    // A missing technique or variable gives -99 in all four components, a value no test expects,
    // so the comparison fails instead of a null pointer being followed.
    EffectVariablePtr variable = technique ? technique->FindVariable(name) : EffectVariablePtr();
    return variable ? variable->vector : D3DXVECTOR4(-99, -99, -99, -99);
}

D3DXVECTOR4 Vec(float x, float y, float z, float w)
{
    return D3DXVECTOR4(x, y, z, w);
}

// Takes the actual value as a pointer to four floats, so a D3DXVECTOR4 can be passed directly
// through its own conversion, even a temporary one, which lives until the call is over.
void ExpectVec4(const D3DXVECTOR4& expected, const float* actual, const std::string& what)
{
    EXPECT_FLOAT_EQ(expected.x, actual[0]) << what;
    EXPECT_FLOAT_EQ(expected.y, actual[1]) << what;
    EXPECT_FLOAT_EQ(expected.z, actual[2]) << what;
    EXPECT_FLOAT_EQ(expected.w, actual[3]) << what;
}

// A two-box foliage object and an object without meshes, shader files in a scratch directory in
// front of the main storage, and a manager over the scene.
class LeavesTest : public GeomObjectTest
{
protected:
    // The base comes first because it provides the scene that the objects and the manager need.
    // The effect file and the scratch storage are in place before any test can ask for a
    // material's effect or a program.
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        files.reset(new MaterialEffectFiles());
        files->Write("Lit.xml",
                     MaterialEffectFiles::Text("BasicLit", {}, {MaterialEffectFiles::LitPass()}));
        disk.SetRootDirectory(directory.Path());
        // The main storage is shared by the whole process and is given the address of a fixture
        // member, so TearDown has to remove it before the fixture is destroyed.
        Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
        foliage = AddBoxes("Tree_01_leaves", {BoxMesh({-1, -1, 2}, {1, 1, 4}, "Leaf"),
                                              BoxMesh({-1, -1, 4}, {1, 1, 5}, "Leaf")});
        for (uint32_t i = 0; i < foliage->GetNumMeshes(); ++i)
            foliage->GetMesh(i)->culling = false;
        // Has a name that can be found but no meshes, for the test in which the leaves fail to
        // initialize.
        scene->AddObject(new GeomObject("Empty_leaves"));
        manager.reset(new LeavesManager(scene.get()));
        // Every mesh in view, whatever camera an earlier test applied.
        std::copy(std::begin(g_FrustumPlanes), std::end(g_FrustumPlanes), savedPlanes);
        // With a zero normal the distance to the plane is its last component alone, here 1 for
        // every point, so nothing can lie behind it.
        std::fill(std::begin(g_FrustumPlanes), std::end(g_FrustumPlanes), D3DXPLANE(0, 0, 0, 1));
    }
    // The planes are global, so they are put back for the tests that follow. The manager goes
    // before the base's TearDown because it was built on the raw pointer of the base's scene.
    void TearDown() override
    {
        std::copy(std::begin(savedPlanes), std::end(savedPlanes), g_FrustumPlanes);
        manager.reset();
        GeomObjectTest::TearDown();
        Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
        files.reset();
    }

    // Writes into the scratch directory, which is the root of the storage. A file has to be there
    // before SelectShaders asks for its fog mode, or the leaves get a null program.
    void WriteProgram(const std::string& name, const std::string& text = kPlainProgram)
    {
        directory.Write(name, text);
    }
    // Every plain and projected file of the three fog modes, all the same program.
    void WriteAllPrograms()
    {
        // Each kind has three files: plain with lighting, plain without it, and projected, which
        // has no variant for lighting.
        for (int kind = 0; kind < LeavesManager::kFogKinds; ++kind)
        {
            const auto k = LeavesManager::FogKind(kind);
            WriteProgram(LeavesManager::PlainShaderFile(k, true));
            WriteProgram(LeavesManager::PlainShaderFile(k, false));
            WriteProgram(LeavesManager::ProjectedShaderFile(k));
        }
    }
    // Only looks for the address and does not follow it, so it can also be asked about leaves that
    // have already been freed.
    bool InQueue(RenderQueueObjectPart* part) const
    {
        const RenderQueue& queue = scene->GetRenderQueue();
        return std::find(queue.begin(), queue.end(), part) != queue.end();
    }
    // Asks the device itself, not the state cache, so it shows what the draw really left in the
    // register. The zeros are what remains if the call fails.
    D3DXVECTOR4 DeviceConstant(UINT reg) const
    {
        D3DXVECTOR4 value(0, 0, 0, 0);
        device->GetVertexShaderConstantF(reg, value, 1);
        return value;
    }
    // Calls Draw directly, without the scene's render queue. Direct3D 9 wants its draw calls
    // between BeginScene and EndScene.
    void DrawFrame(Leaves& leaves)
    {
        device->BeginScene();
        leaves.Draw();
        device->EndScene();
    }

    std::unique_ptr<MaterialEffectFiles> files;
    // Members are destroyed in reverse order, so the storage declared after the directory goes
    // before the folder it points to.
    TempDirectory directory;
    Storage::CDiskStorage disk;
    GeomObject* foliage = nullptr;
    std::unique_ptr<LeavesManager> manager;
    D3DXPLANE savedPlanes[kFrustumPlaneCount];
};

TEST_F(LeavesTest, AddingTakesTheObjectOutOfTheScenesDrawingAndQueuesTheLeaves)
{
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    EXPECT_EQ(foliage, leaves->GetObject());
    EXPECT_EQ("Tree_01_leaves", leaves->GetName());
    // Both meshes of the object leave the queue and a single entry, the leaves, takes their place;
    // otherwise the foliage would be drawn twice, once without the sway.
    EXPECT_FALSE(InQueue(foliage->GetPart(0)));
    EXPECT_FALSE(InQueue(foliage->GetPart(1)));
    EXPECT_TRUE(InQueue(leaves));
    EXPECT_EQ(Leaves::kPriority, leaves->priority);
    // Still the scene's: found by name and destroyed with it.
    EXPECT_EQ(foliage, scene->GetGeomObject("Tree_01_leaves"));
    EXPECT_EQ(1u, manager->GetLeaves().size());
    EXPECT_EQ("", NewLog());
    // The second try is refused with the same log line as an unknown name, although the scene can
    // still find the object. The leaves of the first try stay as they are.
    EXPECT_EQ(nullptr, manager->AddLeaves("Tree_01_leaves")) << "an object sways once";
    EXPECT_NE(std::string::npos,
              NewLog().find("Error while adding leaves. No object with name \"Tree_01_leaves\"\n"));
    EXPECT_EQ(1u, manager->GetLeaves().size());

    // Frees the leaves, which must be out of the queue by then. From here on the pointer serves
    // only as an address to look for.
    manager.reset();
    EXPECT_FALSE(InQueue(leaves)) << "the queue must not keep the freed leaves";
}

TEST_F(LeavesTest, AnUnknownOrEmptyObjectIsRefusedWithItsLogLines)
{
    EXPECT_EQ(nullptr, manager->AddLeaves("Tree_99_leaves"));
    EXPECT_NE(std::string::npos,
              NewLog().find("Error while adding leaves. No object with name \"Tree_99_leaves\"\n"));
    // Counted between the two refusals, so that the comparison below shows whether the failed
    // initialization left an entry behind or took one away.
    const size_t queued = scene->GetRenderQueue().size();
    EXPECT_EQ(nullptr, manager->AddLeaves("Empty_leaves"));
    // This failure writes two lines, the first about the missing meshes and the second with the
    // object's name. An unknown name gets only the manager's line.
    EXPECT_NE(std::string::npos,
              NewLog().find("Error while initializing leaves. Leaves object contain 0 meshes. \n"));
    EXPECT_NE(std::string::npos, NewLog().find("Error while adding leaves. Failed to init leaves "
                                               "based on object \"Empty_leaves\"\n"));
    EXPECT_NE(nullptr, scene->GetGeomObject("Empty_leaves"));
    EXPECT_EQ(queued, scene->GetRenderQueue().size());
    EXPECT_TRUE(manager->GetLeaves().empty());
}

TEST_F(LeavesTest, TheKeyIsMinusTheCameraDistance)
{
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    // Prepare is called before any camera exists and must leave the key at FLT_MAX, the value it
    // starts with.
    leaves->Prepare();
    EXPECT_EQ(FLT_MAX, leaves->key) << "no camera: the key stays";
    Camera* camera = new Camera("Camera_01");
    camera->world = Translation(3, 4, 0);
    scene->AddObject(camera);
    foliage->world = Translation(0, 0, 0);
    scene->SetCurrentCamera(camera);
    leaves->Prepare();
    // The camera at (3, 4, 0) is sqrt(9 + 16) = 5 from the object's origin. The distance is taken
    // to that origin, not to the middle of the boxes, which lie between z = 2 and z = 5.
    EXPECT_FLOAT_EQ(-5.0f, leaves->key);
    EXPECT_EQ(Leaves::kPriority, leaves->priority);
    // Takes the camera out of use again before the fixture tears the scene down.
    scene->SetCurrentCamera(nullptr);
}

// The wind scales the three distortion rows by noise x (max - min) + min.
TEST_F(LeavesTest, TheWindScalesTheDistortionRows)
{
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    struct Case
    {
        float changeFrequency, minScale, maxScale, time;
    } cases[] = {
        {3.7f, 1, 1, 0.61f},   // the defaults: the weights whatever the noise
        {0.9f, 0.5f, 0.5f, 2}, // a fixed half
        {0.37f, 0, 2, 1.3f},   // full swing
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.maxScale);
        LeavesWaves& waves = leaves->GetWaves();
        // The rows differ in sign and in their fourth component, so a wrong row, or a w left out
        // of the scaling, shows in the comparison.
        waves.distortX = Vec(1, 2, 3, 4);
        waves.distortY = Vec(-1, 0, 0.5f, 0);
        waves.distortZ = Vec(0, 0, 0, 8);
        waves.windChangeFrequency = c.changeFrequency;
        waves.windMinScale = c.minScale;
        waves.windMaxScale = c.maxScale;
        leaves->GetClock().SetTime(c.time);
        DrawFrame(*leaves);
        // Noise is sampled at time x change frequency, the same on all three axes: the last case
        // reads it at 1.3 x 0.37 = 0.481. The time is read back from the clock, as the draw does
        // not get c.time directly.
        const float f = float(leaves->GetClock().GetTime()) * c.changeFrequency;
        // With equal limits the noise drops out, so the expected scale is the limit itself. With
        // limits 0 and 2 a noise of 0.25 would give 0.25 x 2 + 0 = 0.5.
        const float s = c.minScale == c.maxScale
                            ? c.minScale
                            : PerlinNoise3(f, f, f) * (c.maxScale - c.minScale) + c.minScale;
        ExpectVec4(waves.distortX * s, leaves->GetCurrentDistort(0), "x");
        ExpectVec4(waves.distortY * s, leaves->GetCurrentDistort(1), "y");
        ExpectVec4(waves.distortZ * s, leaves->GetCurrentDistort(2), "z");
    }
}

TEST_F(LeavesTest, TheMaterialEffectGetsTheWaveVariables)
{
    // The effect file is written before the material is given the effect's name, so that it is
    // there when the name is looked up.
    files->Write("Waves.xml", WaveEffect("WavesTest", true));
    Material* leaf = new Material();
    leaf->name = "Leaf";
    scene->AddMaterial(leaf);
    leaf->SetEffectNameTemplate("WavesTest");
    // Both meshes share one material, so there is a single set of variables to read after the
    // draw.
    for (uint32_t i = 0; i < foliage->GetNumMeshes(); ++i)
        foliage->GetMesh(i)->SetMaterial(leaf);
    // Set before AddLeaves, because new leaves take the flag over from the manager.
    manager->SetUseMaterialEffect(true);
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    EXPECT_TRUE(leaves->GetUseMaterialEffect());
    LeavesWaves& waves = leaves->GetWaves();
    waves.distortX = Vec(1, 2, 3, 4);
    waves.distortY = Vec(5, 6, 7, 8);
    waves.distortZ = Vec(9, 10, 11, 12);
    waves.dirX = Vec(0.5f, 1, 1.5f, 2);
    waves.dirY = Vec(-1, -2, -3, -4);
    waves.speed = Vec(0.1f, 0.2f, 0.3f, 0.4f);
    // A frequency of 2 must double the two direction rows only: dirX (0.5, 1, 1.5, 2) arrives as
    // (1, 2, 3, 4), while the speed stays as set. The wind is at its default scales of 1, so the
    // distortion rows arrive unchanged.
    waves.frequency = 2;
    DrawFrame(*leaves);

    ExpectVec4(waves.distortX, WaveVariable(*leaf, "waveDistortx"), "waveDistortx");
    ExpectVec4(waves.distortY, WaveVariable(*leaf, "waveDistorty"), "waveDistorty");
    ExpectVec4(waves.distortZ, WaveVariable(*leaf, "waveDistortz"), "waveDistortz");
    ExpectVec4(waves.dirX * 2, WaveVariable(*leaf, "waveDirx"),
               "waveDirx is scaled by the frequency");
    ExpectVec4(waves.dirY * 2, WaveVariable(*leaf, "waveDiry"), "waveDiry");
    ExpectVec4(waves.speed, WaveVariable(*leaf, "waveSpeed"), "waveSpeed");
    // The draw must leave the meshes' flag as it was, and the cache at level 0, meaning that every
    // state level it opened is closed again.
    for (uint32_t i = 0; i < foliage->GetNumMeshes(); ++i)
        EXPECT_TRUE(foliage->GetMesh(i)->fixedFunction);
    EXPECT_EQ("", NewLog());
    EXPECT_EQ(0u, cache->GetLevel());
}

TEST_F(LeavesTest, AVariableTheEffectLacksIsLoggedAndTheRestStillArrive)
{
    files->Write("Waves.xml", WaveEffect("WavesTest", false));
    Material* leaf = new Material();
    leaf->name = "Leaf";
    scene->AddMaterial(leaf);
    leaf->SetEffectNameTemplate("WavesTest");
    foliage->GetMesh(0)->SetMaterial(leaf);
    foliage->GetMesh(1)->SetMaterial(leaf);
    manager->SetUseMaterialEffect(true);
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    // A value of its own for each component, so that the check after the draw cannot pass on a
    // variable that was never set.
    leaves->GetWaves().speed = Vec(4, 3, 2, 1);
    DrawFrame(*leaves);
    EXPECT_NE(std::string::npos,
              NewLog().find("Error: Can't find variable \"waveDiry\" in effect \"WavesTest\"\n"));
    ExpectVec4(Vec(4, 3, 2, 1), WaveVariable(*leaf, "waveSpeed"), "waveSpeed");
}

TEST_F(LeavesTest, ThePlainProgramGetsItsConstantsAndTheBlendStates)
{
    WriteAllPrograms();
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    LeavesFogSettings fog;
    fog.mode = 3;
    fog.start = 40;
    // The equal start and end make the range 40 - 40 = 0, whose reciprocal is infinite; the draw
    // must hand that on without a special case.
    fog.end = 40; // 1 / 0: passed on as it is
    fog.density = 0.25f;
    // The program files are written earlier, since this call loads them, and the leaves are added
    // earlier, since it gives them the chosen programs.
    manager->SelectShaders(fog);
    ASSERT_NE(nullptr, leaves->GetPlainShaders().shader) << NewLog();
    LeavesWaves& waves = leaves->GetWaves();
    waves.distortX = Vec(1, 2, 3, 4);
    waves.dirX = Vec(5, 6, 7, 8);
    waves.dirY = Vec(9, 8, 7, 6);
    waves.speed = Vec(0.5f, 0.25f, 2, 1);
    waves.lightingWaveScale = Vec(0.1f, 0.2f, 0.3f, 0.4f);
    waves.lightingScaleBias = Vec(0.5f, 0.6f, 0.7f, 0.8f);
    waves.frequency = 3;
    leaves->SetCustomAmbient(Vec(0.2f, 0.4f, 0.6f, 1));
    foliage->world = Translation(1, 2, 3);
    D3DXMATRIX view = Translation(0, 0, 10), projection;
    D3DXMatrixPerspectiveFovLH(&projection, 1, 1, 1, 100);
    cache->SetTransform(D3DTS_VIEW, view);
    cache->SetTransform(D3DTS_PROJECTION, projection);
    leaves->GetClock().SetTime(1.5f);
    DrawFrame(*leaves);

    const float t = float(leaves->GetClock().GetTime());
    ExpectVec4(Vec(0, 0.5f, 1, 2), DeviceConstant(0), "c0");
    // The time has a tolerance, unlike the other constants, since the value is read separately
    // from the one the draw used.
    EXPECT_NEAR(t, DeviceConstant(1).x, 0.05f) << "c1: the clock's time";
    const D3DXMATRIX world = foliage->world;
    const D3DXMATRIX worldViewProjection = world * view * projection, worldView = world * view;
    D3DXMATRIX wvp, wv;
    // Direct3D matrices multiply row vectors, while the program forms each output component with
    // one dp4. Transposing puts a column of the product in each register, so that dp4 of the
    // position with c4 gives x.
    D3DXMatrixTranspose(&wvp, &worldViewProjection);
    D3DXMatrixTranspose(&wv, &worldView);
    for (UINT row = 0; row < 4; ++row)
    {
        ExpectVec4(Vec(wvp.m[row][0], wvp.m[row][1], wvp.m[row][2], wvp.m[row][3]),
                   DeviceConstant(4 + row), "c4-c7");
        ExpectVec4(Vec(wv.m[row][0], wv.m[row][1], wv.m[row][2], wv.m[row][3]),
                   DeviceConstant(21 + row), "c21-c24");
    }
    ExpectVec4(Vec(-0.16161616f, 0.0083333002f, -0.00019841f, 2.7557310e-06f), DeviceConstant(8),
               "c8");
    EXPECT_FLOAT_EQ(1.07f, DeviceConstant(10).x);
    ExpectVec4(waves.distortX, DeviceConstant(11), "c11");
    // The directions reach the program as they were set, although the frequency is 3. On the
    // material effect's path they are multiplied by it before they are passed.
    ExpectVec4(waves.dirX, DeviceConstant(14), "c14: unscaled");
    ExpectVec4(waves.dirY, DeviceConstant(15), "c15");
    ExpectVec4(waves.speed, DeviceConstant(16), "c16");
    ExpectVec4(Vec(4, 1.5707964f, 3.1415927f, 6.2831855f), DeviceConstant(17), "c17");
    ExpectVec4(waves.lightingWaveScale, DeviceConstant(18), "c18");
    ExpectVec4(waves.lightingScaleBias, DeviceConstant(19), "c19");
    const D3DXVECTOR4 c20 = DeviceConstant(20);
    EXPECT_FLOAT_EQ(40, c20.x);
    EXPECT_FLOAT_EQ(40, c20.y);
    // Checked apart from the others because of the infinity; isinf accepts it with either sign.
    EXPECT_TRUE(std::isinf(c20.z)) << c20.z;
    EXPECT_FLOAT_EQ(0.25f, c20.w);
    ExpectVec4(Vec(3, 0.01f, 0.001f, 0.0001f), DeviceConstant(25), "c25");
    ExpectVec4(Vec(0.2f, 0.4f, 0.6f, 1), DeviceConstant(26), "c26");

    // GetVertexShader adds a reference, so the pointer has to be released. It shows that the
    // leaves' own program is still set when the draw is over.
    IDirect3DVertexShader9* shader = nullptr;
    device->GetVertexShader(&shader);
    EXPECT_EQ(leaves->GetPlainShaders().shader, shader);
    if (shader)
        shader->Release();
    // Takes the program off the device, which would otherwise keep a reference to it beyond this
    // test.
    device->SetVertexShader(nullptr);
    for (uint32_t i = 0; i < foliage->GetNumMeshes(); ++i)
        EXPECT_TRUE(foliage->GetMesh(i)->fixedFunction) << "the flag is put back after the draw";
    EXPECT_EQ(0u, cache->GetLevel());
    EXPECT_EQ(DWORD(FALSE), cache->GetRenderState(D3DRS_ALPHABLENDENABLE))
        << "the blend states go with the leaves' draws";
    EXPECT_EQ("", NewLog());
}

TEST_F(LeavesTest, TheFogModeChoosesTheProgramFiles)
{
    struct Case
    {
        int32_t mode;
        bool lighting;
        const char* plain;
        const char* projected;
    } cases[] = {
        {1, true, "LeavesFogExp.vsh", "LeavesProjShadowsFogExp.vsh"},
        {2, true, "LeavesFogExp2.vsh", "LeavesProjShadowsFogExp2.vsh"},
        {3, true, "LeavesFogLinear.vsh", "LeavesProjShadowsFogLinear.vsh"},
        {0, true, "LeavesFogLinear.vsh", "LeavesProjShadowsFogLinear.vsh"},
        {7, false, "LeavesNoLightingFogLinear.vsh", "LeavesProjShadowsFogLinear.vsh"},
        {2, false, "LeavesNoLightingFogExp2.vsh", "LeavesProjShadowsFogExp2.vsh"},
    };
    // Modes 1 and 2 have files of their own; 3, 0 and the unknown 7 all use the linear ones.
    // Lighting changes the plain name only, so mode 2 without it still takes
    // LeavesProjShadowsFogExp2.vsh.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.plain);
        const LeavesManager::FogKind kind = LeavesManager::KindOfMode(c.mode);
        EXPECT_EQ(c.plain, LeavesManager::PlainShaderFile(kind, c.lighting));
        EXPECT_EQ(c.projected, LeavesManager::ProjectedShaderFile(kind));
    }

    // Only the exp2 files exist: that mode's pairs load, the others' do not.
    WriteProgram("LeavesFogExp2.vsh");
    WriteProgram("LeavesProjShadowsFogExp2.vsh");
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    LeavesFogSettings fog;
    fog.mode = 2;
    manager->SelectShaders(fog);
    // The empty log shows that only the files of the chosen mode are looked for, as those of the
    // other modes do not exist here.
    EXPECT_EQ("", NewLog());
    EXPECT_NE(nullptr, leaves->GetPlainShaders().shader);
    EXPECT_NE(nullptr, leaves->GetProjectedShaders().shader);
    // The leaves use the very program the manager holds for that mode, not one of their own.
    EXPECT_EQ(manager->GetPlainShaders(LeavesManager::kFogExp2).shader,
              leaves->GetPlainShaders().shader);
    // A mode without files must clear both programs, not leave those of mode 2 in use with the
    // wrong fog.
    fog.mode = 1;
    manager->SelectShaders(fog);
    EXPECT_EQ(nullptr, leaves->GetPlainShaders().shader);
    EXPECT_EQ(nullptr, leaves->GetProjectedShaders().shader);
    fog.mode = 2;
    manager->SelectShaders(fog);
    EXPECT_NE(nullptr, leaves->GetPlainShaders().shader) << "loaded once, kept";
}

TEST_F(LeavesTest, MissingOrBrokenProgramFilesAreLoggedAndTheMaterialsDraw)
{
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    LeavesFogSettings fog;
    fog.mode = 1;
    // No program file exists yet, so both the plain and the projected program fail, each with its
    // own line.
    manager->SelectShaders(fog);
    const std::string missing = NewLog();
    EXPECT_NE(std::string::npos,
              missing.find("Error while initializing leafs. No file with shader.\n"));
    EXPECT_NE(std::string::npos, missing.find("Error while initializing leafs. No file with "
                                              "shader LeavesProjShadows.vsh.\n"));

    // The second line is no instruction, so the assembler rejects the text. The projected file is
    // good and must load all the same: one broken program of a mode does not stop the other.
    WriteProgram("LeavesFogExp2.vsh", "vs_1_1\nbogus r0, v0\n");
    WriteProgram("LeavesProjShadowsFogExp2.vsh");
    fog.mode = 2;
    manager->SelectShaders(fog);
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos,
              log.find("Error while initializing leafs. Failed to assemble shader from file "
                       "'LeavesFogExp2.vsh': "))
        << log;
    EXPECT_EQ(nullptr, leaves->GetPlainShaders().shader);
    EXPECT_NE(nullptr, leaves->GetProjectedShaders().shader);
    // Without a plain program the draw falls back to the meshes' materials, and it must still put
    // their flag back.
    DrawFrame(*leaves);
    for (uint32_t i = 0; i < foliage->GetNumMeshes(); ++i)
        EXPECT_TRUE(foliage->GetMesh(i)->fixedFunction);
}

// The nine shipped programs, read from the source tree through Wine's Z: drive, assemble and
// become programs.
TEST_F(LeavesTest, TheShippedProgramsAssembleForEveryFogMode)
{
    Storage::CDiskStorage shipped;
    shipped.SetRootDirectory(ShippedEffectsFolder());
    // The storage is a local object, so it has to be taken out of the shared main storage before
    // the test returns.
    Storage::CMainStorage::GetInstance().AddStorage(&shipped, true);
    for (bool lighting : {true, false})
    {
        // A new manager for each round lets the same object be added again, since the one before
        // it is destroyed at the end of the loop. Two rounds of three modes load six plain and
        // three projected files, nine in all.
        LeavesManager programs(scene.get());
        programs.SetEnableLighting(lighting);
        Leaves* leaves = programs.AddLeaves("Tree_01_leaves");
        ASSERT_NE(nullptr, leaves);
        for (int32_t mode : {1, 2, 3})
        {
            SCOPED_TRACE(mode);
            LeavesFogSettings fog;
            fog.mode = mode;
            programs.SelectShaders(fog);
            EXPECT_NE(nullptr, leaves->GetPlainShaders().shader);
            EXPECT_NE(nullptr, leaves->GetProjectedShaders().shader);
        }
    }
    Storage::CMainStorage::GetInstance().RemoveStorage(&shipped);
    EXPECT_EQ("", NewLog());
}

TEST_F(LeavesTest, NothingDrawsUntilAddedOrWhileTheObjectIsOutOfView)
{
    // Pretends to be added: the object is set but drawing is not switched on.
    Leaves loose(manager.get());
    // Draw copies the scaled rows into the current distortion only when it goes ahead, so a row
    // that is still zero afterwards proves that nothing was drawn.
    loose.GetWaves().distortX = Vec(1, 1, 1, 1);
    DrawFrame(loose);
    ExpectVec4(Vec(0, 0, 0, 0), loose.GetCurrentDistort(0), "no object");

    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    leaves->GetWaves().distortX = Vec(1, 1, 1, 1);
    // Planes that nothing lies in front of, then planes that everything does.
    std::fill(std::begin(g_FrustumPlanes), std::end(g_FrustumPlanes), D3DXPLANE(0, 0, 0, -1));
    DrawFrame(*leaves);
    ExpectVec4(Vec(0, 0, 0, 0), leaves->GetCurrentDistort(0), "out of view");
    std::fill(std::begin(g_FrustumPlanes), std::end(g_FrustumPlanes), D3DXPLANE(0, 0, 0, 1));
    DrawFrame(*leaves);
    ExpectVec4(Vec(1, 1, 1, 1), leaves->GetCurrentDistort(0), "in view");
}

TEST_F(LeavesTest, TheGroupKeysDriveTheWaves)
{
    Leaves* leaves = manager->AddLeaves("Tree_01_leaves");
    ASSERT_NE(nullptr, leaves);
    TuningControl tuning;
    // Binding also writes the keys' values into the waves at once, so a missing key replaces the
    // default with 0. The reference taken below then follows each later change.
    leaves->BindTuning(tuning, "Leaves.Trees");
    const LeavesWaves& waves = leaves->GetWaves();
    EXPECT_EQ(0.0f, waves.frequency) << "keys the text lacks start at 0";
    const char* const rows[] = {"WaveDistortX",      "WaveDistortY",     "WaveDistortZ",
                                "WaveDirX",          "WaveDirY",         "WaveSpeed",
                                "LightingWaveScale", "LightingScaleBias"};
    // The pointers stand in the order of the names above; the loop pairs them by index, so both
    // lists must change together.
    const D3DXVECTOR4* fields[] = {
        &waves.distortX, &waves.distortY, &waves.distortZ,          &waves.dirX,
        &waves.dirY,     &waves.speed,    &waves.lightingWaveScale, &waves.lightingScaleBias};
    for (int r = 0; r < 8; ++r)
    {
        const std::string base = std::string("Leaves.Trees.") + rows[r];
        // Every component gets a number of its own, so a key linked to the wrong field is noticed:
        // WaveDirX, row 3, must end as (3.1, 3.2, 3.3, 3.4).
        Set(tuning, base + ".X", float(r) + 0.1f);
        Set(tuning, base + ".Y", float(r) + 0.2f);
        Set(tuning, base + ".Z", float(r) + 0.3f);
        Set(tuning, base + ".W", float(r) + 0.4f);
        ExpectVec4(Vec(r + 0.1f, r + 0.2f, r + 0.3f, r + 0.4f), *fields[r], base);
    }
    Set(tuning, "Leaves.Trees.WaveFrequency", 2.5f);
    Set(tuning, "Leaves.Trees.Wind.ChangeFrequency", 0.3f);
    Set(tuning, "Leaves.Trees.Wind.MaxScale", 1.4f);
    Set(tuning, "Leaves.Trees.Wind.MinScale", 0.6f);
    EXPECT_EQ(2.5f, waves.frequency);
    EXPECT_EQ(0.3f, waves.windChangeFrequency);
    EXPECT_EQ(1.4f, waves.windMaxScale);
    EXPECT_EQ(0.6f, waves.windMinScale);

    for (float value : {0.0001f, 0.0f, std::nanf(""), -1.0f})
    {
        Set(tuning, "Leaves.Trees.EnableLighting", value);
        // The switch is a float key: anything but 0 turns lighting on, even 0.0001 or -1. NaN must
        // turn it off and needs its own test, because NaN != 0 is true.
        EXPECT_EQ(!std::isnan(value) && value != 0, leaves->GetEnableLighting()) << value;
    }
}

TEST_F(LeavesTest, TheFogKeysGiveTheMaterialLeavesTheirFogOverrides)
{
    // Set before the leaves are added, as they take the flag over then.
    manager->SetUseMaterialEffect(true);
    ASSERT_NE(nullptr, manager->AddLeaves("Tree_01_leaves"));
    TuningControl tuning;
    manager->BindFogTuning(tuning);
    struct Case
    {
        float r, g, b, mode;
        D3DCOLOR color;
        int32_t fogMode;
    } cases[] = {
        {1.0f, 0.5f, 0.0f, 1, 0xFFFF7F00, 1},
        {1.5f, -0.2f, 0.25f, 2.9f, 0xFFFF003F, 2}, // channels clamped; the mode truncated
        {0, 0, 0, 0, 0xFF000000, 0},
    };
    // A reference to the object's own record, so each check sees what the links wrote last.
    const RenderStateOverrides& overrides = foliage->renderStateOverrides;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        // Each key runs its links at once, so the colour passes through mixed values; it is
        // compared only after all the keys are set.
        Set(tuning, "Fog.ColorR", c.r);
        Set(tuning, "Fog.ColorG", c.g);
        Set(tuning, "Fog.ColorB", c.b);
        Set(tuning, "Fog.Mode", c.mode);
        // Channels are clamped to 0..1, multiplied by 255 and truncated, under a fixed alpha of
        // FF: 0.5 gives 127.5, so 7F, and 0.25 gives 63.75, so 3F.
        EXPECT_EQ(c.color, manager->GetFog().color);
        EXPECT_EQ(c.fogMode, manager->GetFog().mode);
        EXPECT_TRUE(overrides.fogColorSet);
        EXPECT_EQ(c.color, overrides.fogColor);
        EXPECT_TRUE(overrides.fogEnableSet);
        // Mode 0 does not drop the override: it stays set and switches the fog off for this
        // object, whatever the render state says.
        EXPECT_EQ(c.fogMode != 0, overrides.fogEnable);
    }
    Set(tuning, "Fog.Density", 0.007f);
    Set(tuning, "Fog.LinearStart", 10);
    Set(tuning, "Fog.LinearEnd", 90);
    EXPECT_EQ(0.007f, manager->GetFog().density);
    EXPECT_EQ(10.0f, manager->GetFog().start);
    EXPECT_EQ(90.0f, manager->GetFog().end);
    EXPECT_EQ(0xFF000000, manager->GetFog().color) << "a copy of the current record";
    EXPECT_TRUE(overrides.fogDensitySet);
    EXPECT_EQ(0.007f, overrides.fogDensity);
    // This test writes no program files, so any attempt to load them when Fog.Mode changes would
    // have left a line in the log.
    EXPECT_EQ("", NewLog()) << "the material leaves load no programs";
}
} // namespace
