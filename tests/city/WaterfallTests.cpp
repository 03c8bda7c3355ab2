// Tests of the city class: the waterfall, the water's set-up and the spray's emitters.
#include "city/CityTestApp.h"
#include "city/CitySceneTest.h"

#include "Graphics/DeviceObjectRegistry.h"
#include "Graphics/Material.h"
#include "RenderFeatures/WaterParticleSystem.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
// Builds small towns of boxes and empty markers, starts the city on them and checks how the water,
// the waterfall and the spray are set up and drawn. A test writes its town first, then makes a
// WaterfallApp, sets what start-up has to read and calls InitScene. The results are read from the
// app's lists, materials and render queue and from the log. Where a frame matters, DrawWaterSteps
// runs the drawing steps on the test device; the first of them also brings new target textures and
// pending tuning values to the materials.
class WaterfallApp : public CityTestApp
{
public:
    using CopperGlen::BlurWaterTextures;
    using CopperGlen::m_bWaterfallLinksPending;
    using CopperGlen::m_FoamMaterials;
    using CopperGlen::m_FoamObjects;
    using CopperGlen::m_pMainScene;
    using CopperGlen::m_ProjectionScale;
    using CopperGlen::m_UnderwaterHighObjects;
    using CopperGlen::m_Water;
    using CopperGlen::m_WaterfallDepthTarget;
    using CopperGlen::m_WaterfallMaterials;
    using CopperGlen::m_WaterfallObjects;
    using CopperGlen::m_WaterfallTarget;
    using CopperGlen::m_WaterFogObject;
    using CopperGlen::m_WaterParticleSystems;
    using CopperGlen::RenderWaterfall;
    using CopperGlen::RenderWaterfallTextures;
    using CopperGlen::RenderWaterFog;
    using CopperGlen::RenderWaterTextures;

    // The object must be in the scene and have a mesh, as nothing is checked here. Only the first
    // mesh's material is given.
    Material* MaterialOf(const std::string& object) const
    {
        return m_pMainScene->GetGeomObject(object)->meshes[0]->GetMaterial();
    }
    // Looks for the object's first part. The object must still be in the scene under this name;
    // the water surface leaves it, so its test searches the queue through the water instead.
    bool InQueue(const std::string& name) const
    {
        GeomObject* object = m_pMainScene->GetGeomObject(name);
        const RenderQueue& queue = m_pMainScene->GetRenderQueue();
        return std::find(queue.begin(), queue.end(), object->GetPart(0)) != queue.end();
    }
    // The steps of the frame that draw the water and the waterfall, in the frame's order.
    void DrawWaterSteps()
    {
        IDirect3DDevice9* device = TestDevice::Get().Device();
        // Direct3D 9 expects draw calls between BeginScene and EndScene. A failed assertion here
        // ends only this method, and the calling test goes on.
        ASSERT_TRUE(SUCCEEDED(device->BeginScene()));
        // The waterfall's targets are filled first, because the fall and its foam sample them when
        // RenderWaterfall draws at the end.
        RenderWaterfallTextures();
        RenderWaterTextures();
        BlurWaterTextures();
        RenderWaterFog();
        RenderWaterfall();
        device->EndScene();
    }
};

// One object of a town: its node name, the material of all its meshes and how many boxes are put
// on the node.
struct Box
{
    const char* name;
    const char* material;
    int meshes;
};

// A town of the objects asked for, each a box of its own material; the other packs and the lists
// the set-up reads are there and empty unless a test writes them.
class WaterfallTest : public CitySceneTest
{
protected:
    // No town is written here: each test calls WriteTown with its own objects before InitScene.
    void SetUp() override
    {
        SceneTest::SetUp();
        WriteCityFiles();
    }

    // Each call replaces CopperGlen.SSS, so a test can loop over several towns, with a new app for
    // each.
    void WriteTown(const std::vector<Box>& boxes, const std::vector<const char*>& markers = {})
    {
        ScenePack::Scene main;
        std::vector<std::string> materials;
        for (const Box& box : boxes)
        {
            // A material goes into the pack once even if several boxes share it, as four objects
            // share "Stone" in the water test. The list holds strings, so the text is compared and
            // not the pointers.
            if (std::find(materials.begin(), materials.end(), box.material) == materials.end())
            {
                PackMessages::AddMaterial(main, box.material);
                materials.push_back(box.material);
            }
            ScenePack::GeomObject* node = PackMessages::AddNode(main, box.name);
            for (int mesh = 0; mesh < box.meshes; ++mesh)
                PackMessages::AddBoxMesh(node, {0, 0, 0}, {1, 1, 1}, box.material);
        }
        // Markers are nodes without a mesh: they give a name and a place but nothing to draw.
        for (const char* marker : markers)
            PackMessages::AddNode(main, marker);
        WritePack("CopperGlen.SSS", main);
    }

    // The fall with its two-mesh foam, the low foam, rocks behind the fall and a wall.
    void WriteWaterfallTown()
    {
        WriteTown({{"Waterfall_01", "Fall", 1},
                   {"Waterfall_foam_01", "Foam", 2},
                   {"Water_low_foam_01", "LowFoam", 1},
                   {"Underwater_high_rocks_01", "Rock", 1},
                   {"Wall_01", "Plain", 1}});
    }
};

// A slot with no texture gives null. The map itself is taken to exist even for a slot the effect
// does not use, as the low foam's projection slot shows.
IDirect3DBaseTexture9* FirstTexture(Material* material, int slot)
{
    Map* map = material->GetMap(slot);
    return map->textures.empty() ? nullptr : map->textures[0];
}
} // namespace

// The fall refracts the colour and depth targets; its foam reads the depth; the low foam, which
// has no fall, draws plainly. A foam object with two foam meshes is listed twice in both lists.
TEST_F(WaterfallTest, TheFallAndBothFoamsTakeTheirEffectsTargetsAndDrawLists)
{
    WriteWaterfallTown();
    WaterfallApp app;
    app.InitScene();
    ASSERT_TRUE(app.m_WaterfallTarget.IsCreated()) << NewLog();
    ASSERT_TRUE(app.m_WaterfallDepthTarget.IsCreated());
    // The depth target holds one 16-bit float channel instead of a colour.
    EXPECT_EQ(D3DFMT_R16F, app.m_WaterfallDepthTarget.GetFormat());
    IDirect3DTexture9* colour = app.m_WaterfallTarget.GetTexture();
    IDirect3DTexture9* depth = app.m_WaterfallDepthTarget.GetTexture();

    Material* fall = app.MaterialOf("Waterfall_01");
    Material* foam = app.MaterialOf("Waterfall_foam_01");
    Material* low = app.MaterialOf("Water_low_foam_01");
    EXPECT_EQ(std::vector<Material*>({fall}), app.m_WaterfallMaterials);
    // The foam's two meshes share one material, which is listed once. The object lists below count
    // by mesh instead.
    EXPECT_EQ(std::vector<Material*>({foam, low}), app.m_FoamMaterials);

    EXPECT_EQ("Waterfall.*", fall->technique.GetEffectNameTemplate());
    const MaterialMaps& maps = fall->technique.GetMaps();
    EXPECT_EQ(std::vector<std::string>({"Bump", "Environment", "EnvironmentAlpha", "Projection"}),
              maps.GetPresentSlotNames());
    // The slot names do not tell what is bound: the fall has the colour target in its projection
    // slot and the depth in the environment alpha slot, while the foam takes the depth in its
    // projection slot.
    EXPECT_EQ(colour, FirstTexture(fall, kMapProjection));
    EXPECT_EQ(depth, FirstTexture(fall, kMapEnvAlpha));
    EXPECT_EQ("WaterfallFoam", foam->technique.GetEffectNameTemplate());
    EXPECT_EQ(depth, FirstTexture(foam, kMapProjection));
    EXPECT_EQ("WaterfallFoamSimple", low->technique.GetEffectNameTemplate());
    EXPECT_FALSE(low->technique.GetMaps().IsPresent(kMapProjection));
    EXPECT_EQ(nullptr, FirstTexture(low, kMapProjection));

    Scene& scene = *app.m_pMainScene;
    GeomObject* fallObject = scene.GetGeomObject("Waterfall_01");
    GeomObject* foamObject = scene.GetGeomObject("Waterfall_foam_01");
    GeomObject* lowObject = scene.GetGeomObject("Water_low_foam_01");
    // One entry for the fall, two for the two-mesh foam and one for the low foam make four, in the
    // order of set-up. The foam list is the same without the fall, so three.
    EXPECT_EQ(std::vector<GeomObject*>({fallObject, foamObject, foamObject, lowObject}),
              app.m_WaterfallObjects);
    EXPECT_EQ(std::vector<GeomObject*>({foamObject, foamObject, lowObject}), app.m_FoamObjects);

    // The rocks are drawn only into the targets; the projection is widened by the tuning.
    EXPECT_EQ(std::vector<GeomObject*>({scene.GetGeomObject("Underwater_high_rocks_01")}),
              app.m_UnderwaterHighObjects);
    EXPECT_FALSE(app.InQueue("Underwater_high_rocks_01"));
    // This test sets no scale itself. The reload test below counts on the same 0.9 as its starting
    // value for x.
    EXPECT_EQ(D3DXVECTOR3(0.9f, 0.85f, 1.0f), app.m_ProjectionScale);

    // Drawn by the waterfall's step, the objects stay hidden from the scene's own drawing.
    app.DrawWaterSteps();
    for (GeomObject* object : {fallObject, foamObject, lowObject})
        EXPECT_FALSE(object->visible) << object->name;
    // The wall shows that only the waterfall's own objects are hidden.
    EXPECT_TRUE(scene.GetGeomObject("Wall_01")->visible);
}

TEST_F(WaterfallTest, AMissingObjectIsLoggedAndOnlyItsOwnPartIsLeftOut)
{
    // The full text with its line end is compared, so a change of wording in the set-up has to be
    // made here too.
    const char* const lines[] = {"FAILED to find Waterfall_01 object.\n",
                                 "FAILED to find waterfall foam object: Waterfall_foam_01.\n",
                                 "FAILED to find waterfall foam object: Water_low_foam_01.\n"};
    // Each town lacks one of the three objects, and line is the index of the message for it. The
    // two counts are the materials still set up: without the fall, for example, there are 0 fall
    // materials and 1 foam material, that of the low foam.
    const struct
    {
        std::vector<Box> town;
        int line;
        size_t waterfallMaterials;
        size_t foamMaterials;
    } cases[] = {
        // Without its fall the row's foam is not looked at.
        {{{"Waterfall_foam_01", "Foam", 1}, {"Water_low_foam_01", "LowFoam", 1}}, 0, 0, 1},
        {{{"Waterfall_01", "Fall", 1}, {"Water_low_foam_01", "LowFoam", 1}}, 1, 1, 1},
        {{{"Waterfall_01", "Fall", 1}, {"Waterfall_foam_01", "Foam", 1}}, 2, 1, 1},
    };
    for (const auto& c : cases)
    {
        WriteTown(c.town);
        // The log grows from case to case. Its length before the start is kept, so that only this
        // app's lines are counted.
        const size_t from = NewLog().size();
        WaterfallApp app;
        app.InitScene();
        const std::string log = NewLog().substr(from);
        // The expected line must appear once and the other two not at all. Without the fall, its
        // foam must therefore not be reported as missing.
        for (int line = 0; line < 3; ++line)
            EXPECT_EQ(line == c.line ? 1u : 0u, Count(log, lines[line])) << lines[c.line] << log;
        EXPECT_EQ(c.waterfallMaterials, app.m_WaterfallMaterials.size()) << lines[c.line];
        EXPECT_EQ(c.foamMaterials, app.m_FoamMaterials.size()) << lines[c.line];
        if (c.line == 0)
        {
            // The foam was passed over together with its fall, so it still has its ordinary
            // effect.
            EXPECT_EQ("Basic.*",
                      app.MaterialOf("Waterfall_foam_01")->technique.GetEffectNameTemplate());
        }
    }
}

// Objects listed in the two files stay in the main view; the named ones leave it for the water.
TEST_F(WaterfallTest, TheWaterTakesListedObjectsBesideTheViewAndNamedOnesOutOfIt)
{
    WriteTown({{"Water_01", "River", 1},
               {"Bridge_01", "Stone", 1},
               {"Underwater_Bed_01", "Stone", 1},
               {"Abovewater_Tower_01", "Stone", 1},
               {"Rock_high_01", "Stone", 1},
               {"Wall_01", "Plain", 1}},
              {"Marker_01"});
    // Each line is a pattern for object names. Marker_ fits a node without meshes, which must not
    // turn up in the lists expected below.
    WriteBytes("UnderwaterObjects.txt", "Bridge_.*\nMarker_.*");
    WriteBytes("AbovewaterObjects.txt", "Bridge_.*\nMarker_.*");
    WriteBytes("Underwater_high.txt", "Rock_high_.*");
    WaterfallApp app;
    // Without the refraction the water needs no depth texture of its pond.
    app.m_Water.SetRefractionEnabled(false);
    app.InitScene();
    ShallowWater& water = app.m_Water;
    ASSERT_EQ(ShallowWater::kFullMode, water.GetMode()) << NewLog();
    Scene& scene = *app.m_pMainScene;

    // The water owns the surface's drawing: the object has left the scene.
    ASSERT_NE(nullptr, water.GetWaterObject());
    EXPECT_EQ(nullptr, scene.GetGeomObject("Water_01"));
    // InQueue would look the surface up in the scene, where it no longer is, so the search starts
    // from the water's own pointer.
    const RenderQueue& queue = scene.GetRenderQueue();
    EXPECT_EQ(queue.end(),
              std::find(queue.begin(), queue.end(), water.GetWaterObject()->GetPart(0)));

    GeomObject* bridge = scene.GetGeomObject("Bridge_01");
    // The records are reduced to their objects, so that the content and the order can be compared
    // in one step.
    std::vector<GeomObject*> underwater;
    for (const CloneRecord& record : water.GetUnderwaterRecords())
        underwater.push_back(record.object);
    // The bridge comes first, from the list file, then the bed, which is taken for its name.
    EXPECT_EQ(std::vector<GeomObject*>({bridge, scene.GetGeomObject("Underwater_Bed_01")}),
              underwater);
    // No sky box: the reflection holds the listed bridge, then the named tower.
    EXPECT_EQ(std::vector<RenderQueueObjectPart*>(
                  {bridge->GetPart(0), scene.GetGeomObject("Abovewater_Tower_01")->GetPart(0)}),
              water.GetReflectedParts());
    // The bridge is under water, in the reflection and in the main view at once; the bed and the
    // tower have given up their place in the queue.
    EXPECT_TRUE(app.InQueue("Bridge_01"));
    EXPECT_TRUE(app.InQueue("Wall_01"));
    EXPECT_FALSE(app.InQueue("Underwater_Bed_01"));
    EXPECT_FALSE(app.InQueue("Abovewater_Tower_01"));

    // A listed object stays in the view beside the waterfall's targets.
    EXPECT_EQ(std::vector<GeomObject*>({scene.GetGeomObject("Rock_high_01")}),
              app.m_UnderwaterHighObjects);
    EXPECT_TRUE(app.InQueue("Rock_high_01"));

    // The fog clone of the surface draws in the frame, not in the queue.
    ASSERT_NE(nullptr, app.m_WaterFogObject);
    // The clone's name is the surface's name with "Fog" added, and it can be found in the scene
    // although the surface itself cannot.
    EXPECT_EQ(app.m_WaterFogObject, scene.GetGeomObject("Water_01Fog"));
    EXPECT_FALSE(app.InQueue("Water_01Fog"));
    Material* fog = app.m_WaterFogObject->meshes[0]->GetMaterial();
    EXPECT_EQ("WaterFog", fog->technique.GetEffectNameTemplate());
    EXPECT_FALSE(fog->dirty);
    // The fog needs a material of its own: giving its effect to River would change the water
    // surface as well.
    EXPECT_NE(scene.GetMaterial("River"), fog);
    // One callback runs before the reflection and one after it. Without a water object there must
    // be none before it, as the next test checks.
    EXPECT_EQ(1u, water.GetBeforeReflectionCallbacks().size());
    EXPECT_EQ(1u, water.GetAfterReflectionCallbacks().size());
}

TEST_F(WaterfallTest, WithoutWaterNothingOfItIsSetUpAndTheFrameGoesOn)
{
    // This town has a waterfall but no Water_01.
    WriteWaterfallTown();
    WaterfallApp app;
    app.InitScene();
    EXPECT_EQ(ShallowWater::kSimpleMode, app.m_Water.GetMode());
    EXPECT_EQ(nullptr, app.m_Water.GetWaterObject());
    EXPECT_EQ(nullptr, app.m_WaterFogObject);
    EXPECT_EQ(nullptr, app.m_pMainScene->GetGeomObject("Water_01Fog"));
    EXPECT_TRUE(app.m_Water.GetUnderwaterRecords().empty());
    EXPECT_TRUE(app.m_Water.GetBeforeReflectionCallbacks().empty());
    EXPECT_EQ(1u, Count(NewLog(), "FAILED to find water object: Water_01\n"));
    // The steps run here with neither a water object nor a fog clone, and drawing must not change
    // the mode.
    app.DrawWaterSteps();
    EXPECT_EQ(ShallowWater::kSimpleMode, app.m_Water.GetMode());
}

// After a reset the targets hold new textures; the next frame hands them to the materials.
TEST_F(WaterfallTest, AfterADeviceResetTheMaterialsTakeTheNewTargetsNextFrame)
{
    WriteWaterfallTown();
    WaterfallApp app;
    app.InitScene();
    ASSERT_TRUE(app.m_WaterfallTarget.IsCreated()) << NewLog();
    // The first frame draws with the old textures, so the materials hold something that the reset
    // makes stale.
    app.DrawWaterSteps();
    // A copy is passed on, because Direct3D may write to the presentation parameters during a
    // reset.
    D3DPRESENT_PARAMETERS pp = TestDevice::Get().PresentParameters();
    // The reset goes through the registry and not straight to the device: Direct3D 9 refuses a
    // reset while textures in the default pool, such as render targets, are still held.
    ASSERT_EQ(D3D_OK,
              DeviceObjectRegistry::Instance()->ResetDevice(TestDevice::Get().Device(), &pp))
        << NewLog();
    app.DrawWaterSteps();
    // The pointers are fetched after the second frame, since those from before the reset no longer
    // count.
    IDirect3DTexture9* colour = app.m_WaterfallTarget.GetTexture();
    IDirect3DTexture9* depth = app.m_WaterfallDepthTarget.GetTexture();
    ASSERT_NE(nullptr, colour);
    ASSERT_NE(nullptr, depth);
    Material* fall = app.MaterialOf("Waterfall_01");
    EXPECT_EQ(colour, FirstTexture(fall, kMapProjection));
    EXPECT_EQ(depth, FirstTexture(fall, kMapEnvAlpha));
    // The new texture must replace the old one in the slot, not be added behind it.
    EXPECT_EQ(1u, fall->GetMap(kMapProjection)->textures.size());
    EXPECT_EQ(depth, FirstTexture(app.MaterialOf("Waterfall_foam_01"), kMapProjection));
    EXPECT_EQ(nullptr, FirstTexture(app.MaterialOf("Water_low_foam_01"), kMapProjection));
}

// After a waterfall effect was reloaded the next texture pass calls every link once.
TEST_F(WaterfallTest, AReloadedWaterfallEffectHasTheNextTexturePassCallEveryLinkOnce)
{
    WriteWaterfallTown();
    WaterfallApp app;
    app.InitScene();
    TuningControl& tuning = app.GetTuningControl();
    // The first frame has nothing pending, so 0.5 is ignored and x stays 0.9. The second takes
    // 0.6. The third ignores 0.7 and keeps 0.6, which shows that the pending call was used up.
    const struct
    {
        bool pending;
        float value;
        float taken;
    } frames[] = {{false, 0.5f, 0.9f}, {true, 0.6f, 0.6f}, {false, 0.7f, 0.6f}};
    for (const auto& frame : frames)
    {
        // The value is only stored and no link is called, so it can reach the scale only through
        // the pending flag.
        tuning.GetValueRef("Waterfall.ProjectionScale.x") = frame.value;
        // Setting the flag by hand takes the place of a real effect reload.
        app.m_bWaterfallLinksPending = frame.pending;
        app.DrawWaterSteps();
        EXPECT_EQ(frame.taken, app.m_ProjectionScale.x) << frame.value;
        EXPECT_FALSE(app.m_bWaterfallLinksPending);
    }
}

// A system is the emitter sets from the first one on; its points end at the first incomplete
// marker triple.
TEST_F(WaterfallTest, TheSprayFollowsItsMarkerSeries)
{
    // Gives the three marker names of point k in set n. For n = 3 and k = 4 they are
    // Emitter03_main04, Emitter03_vector01_04 and Emitter03_vector02_04. The longest has 21
    // characters, so 32 bytes are enough.
    const auto triple = [](int n, int k)
    {
        char main[32], first[32], second[32];
        std::snprintf(main, sizeof(main), "Emitter%02i_main%02i", n, k);
        std::snprintf(first, sizeof(first), "Emitter%02i_vector01_%02i", n, k);
        std::snprintf(second, sizeof(second), "Emitter%02i_vector02_%02i", n, k);
        return std::vector<std::string>({main, first, second});
    };
    // Three sets of four points with three markers each, 36 names. The marker pointers made below
    // point into these strings, so the list must outlive them and stay unchanged.
    std::vector<std::string> full;
    for (int n = 1; n <= 3; ++n)
        for (int k = 1; k <= 4; ++k)
            for (const std::string& name : triple(n, k))
                full.push_back(name);
    // Without the very first marker there is no system at all, although sets 2 and 3 are complete.
    // Without the last marker of set 3, only its fourth point is lost: 4, 4 and 3.
    const struct
    {
        const char* missing;
        std::vector<size_t> points;
    } cases[] = {
        {"Emitter01_main01", {}},
        {"Emitter03_vector02_04", {4, 4, 3}},
    };
    for (const auto& c : cases)
    {
        std::vector<const char*> markers;
        for (const std::string& name : full)
            if (name != c.missing)
                markers.push_back(name.c_str());
        WriteTown({{"Wall_01", "Plain", 1}}, markers);
        WaterfallApp app;
        app.InitScene();
        std::vector<size_t> points;
        for (const auto& system : app.m_WaterParticleSystems)
        {
            const CWaterParticleEmitter& emitter = system->GetEmitter();
            // A point is taken only as a whole triple, so the main path and the two target paths
            // have the same length.
            EXPECT_EQ(emitter.mainPath.points.size(), emitter.targetPath1.points.size());
            EXPECT_EQ(emitter.mainPath.points.size(), emitter.targetPath2.points.size());
            points.push_back(emitter.mainPath.points.size());
        }
        EXPECT_EQ(c.points, points) << c.missing;
    }
}

// The quality divides the spray by 5 - GraphicsQuality; a step of no length runs no warm-up.
TEST_F(WaterfallTest, TheSprayTakesItsQualityAndWarmsUpOnlyWithAStep)
{
    // Two complete triples of one set: one system with two points.
    WriteTown({{"Wall_01", "Plain", 1}},
              {"Emitter01_main01", "Emitter01_vector01_01", "Emitter01_vector02_01",
               "Emitter01_main02", "Emitter01_vector01_02", "Emitter01_vector02_02"});
    // Quality 3 gives 5 - 3 = 2 and quality 4 gives 1; with no setting the divisor is 5, as for
    // quality 0. The step is kept as text because the log line repeats it. Both 0 and -1 count as
    // no step.
    const struct
    {
        int quality; // -1: no setting
        const char* step;
        float divisor;
        bool warmedUp;
    } cases[] = {
        {-1, "0.01", 5, true},
        {3, "0.01", 2, true},
        {4, "0", 1, false},
        {4, "-1", 1, false},
    };
    for (const auto& c : cases)
    {
        WaterfallApp app;
        // The quality and the step are both set before InitScene, which builds the spray from
        // them.
        if (c.quality >= 0)
            app.SetIntDefault("GraphicsQuality", c.quality);
        ASSERT_TRUE(app.GetTuningControl().LoadControlText(
            std::string("WaterParticles01.FixedUpdateTime ") + c.step + "\n"));
        const size_t from = NewLog().size();
        app.InitScene();
        ASSERT_EQ(1u, app.m_WaterParticleSystems.size());
        CWaterParticleSystem& system = *app.m_WaterParticleSystems[0];
        EXPECT_EQ(c.divisor, system.GetSettings().qualityDivisor) << c.quality;
        // The test runs no frame, so particles that exist now can only come from the warm-up.
        EXPECT_EQ(c.warmedUp, system.GetParticles().GetNumParticles() > 0) << c.step;
        const std::string line = std::string("WaterParticles01.FixedUpdateTime is ") + c.step +
                                 ": the spray starts without its warm-up\n";
        EXPECT_EQ(c.warmedUp ? 0u : 1u, Count(NewLog().substr(from), line)) << c.step;
        // This test never writes the key itself; it must be 1 whether or not the warm-up ran.
        EXPECT_EQ(1.0f, app.GetTuningControl().GetValueRef("WaterParticles01.ThreadedUpdate"));
    }
}
