// Tests of Scene: loading packs into one tree (parents across packs, the root, duplicates,
// loops), lookups, materials, cameras, lights, ambient colours, progress, the texture directory
// beside a pack, and the per-frame update's prepare, order and draw of the render queue.
#include "Scene/Scene.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Graphics/MaterialImages.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/PackFileFixture.h"
#include "Scene/SceneFixture.h"
#include "Support/TestDevice.h"

#include <cmath>
#include <limits>
#include <memory>

namespace
{
using namespace PackMessages;

// The newline at the end makes a match cover the line to its end, so Count finds complete
// messages.
const char* const kDuplicateLine = "ERROR: object \"%s\" already exists in the scene!\n";

std::string DuplicateLine(const std::string& name)
{
    // snprintf cuts the line at 255 characters, so a very long name would yield a text that no
    // longer matches the log.
    char line[256];
    snprintf(line, sizeof(line), kDuplicateLine, name.c_str());
    return line;
}

class SceneLoadTest : public SceneTest
{
protected:
    // Writes the pack and loads it into the test's scene.
    void Load(const std::string& name, const ScenePack::Scene& pack)
    {
        WritePack(name, pack);
        scene->Load(name, nullptr);
    }

    // ObjectType::Object matches objects of any kind, so this finds lights, cameras and nodes
    // alike, and gives null for an unknown name.
    Object* Get(const std::string& name) const
    {
        return scene->GetObject(name, ObjectType::Object);
    }
};

TEST_F(SceneLoadTest, ParentsAreFoundInThisPackThenInEarlierOnesElseTheRootTakesThem)
{
    ScenePack::Scene first;
    AddLight(first, "Street");
    Load("First.SSS", first);

    ScenePack::Scene second;
    AddLight(second, "Lamp", "Street");
    // Tower comes later in the same pack, so a parent cannot be looked up while the objects are
    // still being read; the whole pack has to be known first.
    AddCamera(second, "Cam", "Tower");
    AddLight(second, "Tower");
    // No pack holds this parent. The object goes to the root without a message, as the empty log
    // at the end confirms.
    AddLight(second, "Stray", "Nowhere");
    AddLight(second, "Loose");
    Load("Second.SSS", second);

    struct Case
    {
        const char* name;
        Object* parent;
    };
    const Case cases[] = {
        {"Street", scene->GetRoot()}, {"Lamp", Get("Street")},     {"Cam", Get("Tower")},
        {"Stray", scene->GetRoot()},  {"Loose", scene->GetRoot()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(nullptr, Get(c.name));
        EXPECT_EQ(c.parent, Get(c.name)->parent);
    }
    EXPECT_EQ("", NewLog());
}

TEST_F(SceneLoadTest, ADuplicateNameIsRefusedAndTheFirstObjectStays)
{
    ScenePack::Scene pack;
    // The camera is added to the pack before the light, yet the light gets the name: the order of
    // linking decides, not the order of these calls.
    AddCamera(pack, "Pole");
    AddLight(pack, "Pole");
    AddLight(pack, "Sign", "Pole");
    Load("Pole.SSS", pack);

    // The light is linked first, so it is the object of the name and the parent of Sign.
    Object* pole = Get("Pole");
    ASSERT_NE(nullptr, pole);
    EXPECT_EQ(ObjectType::Light, pole->GetType());
    EXPECT_EQ(pole, Get("Sign")->parent);
    EXPECT_EQ(1u, Count(NewLog(), DuplicateLine("Pole")));
    // The refused camera stays attached to the root; the scene frees it.
    ASSERT_NE(nullptr, scene->GetCurrentCamera());
    EXPECT_EQ(scene->GetRoot(), scene->GetCurrentCamera()->parent);
}

TEST_F(SceneLoadTest, APackLoadedTwiceRegistersNothingNewAndReplacesItsMaterials)
{
    ScenePack::Scene pack;
    AddMaterial(pack, "Brick");
    AddLight(pack, "Lamp");
    AddCamera(pack, "Cam");
    WritePack("Twice.SSS", pack);
    scene->Load("Twice.SSS", nullptr);
    // The second load replaces this material, so the pointer serves only for comparison afterwards
    // and must not be followed.
    Material* first = scene->GetMaterial("Brick");
    Object* lamp = Get("Lamp");
    Camera* camera = scene->GetCurrentCamera();

    scene->Load("Twice.SSS", nullptr);
    const std::string log = NewLog();
    EXPECT_EQ(1u, Count(log, DuplicateLine("Lamp")));
    EXPECT_EQ(1u, Count(log, DuplicateLine("Cam")));
    EXPECT_EQ(lamp, Get("Lamp"));
    EXPECT_EQ(camera, scene->GetCurrentCamera());
    // The refused second lamp must not end up in the light list either.
    EXPECT_EQ(1u, scene->GetLights().size());
    ASSERT_NE(nullptr, scene->GetMaterial("Brick"));
    EXPECT_NE(first, scene->GetMaterial("Brick"));
}

// A is linked first and goes under B. Putting B under A would then close the loop, so B goes to
// the root instead; Self, its own parent, goes there too.
TEST_F(SceneLoadTest, ALoopOfParentsIsBrokenAtTheRoot)
{
    ScenePack::Scene pack;
    AddLight(pack, "A", "B");
    AddLight(pack, "B", "A");
    AddLight(pack, "Self", "Self");
    Load("Loop.SSS", pack);

    EXPECT_EQ(Get("B"), Get("A")->parent);
    EXPECT_EQ(scene->GetRoot(), Get("B")->parent);
    EXPECT_EQ(scene->GetRoot(), Get("Self")->parent);
    const std::string log = NewLog();
    EXPECT_NE(std::string::npos, log.find("\"B\""));
    EXPECT_NE(std::string::npos, log.find("\"Self\""));
    // The search includes the word after the name, because a plain "A" could also turn up as the
    // parent named in B's line.
    EXPECT_EQ(std::string::npos, log.find("\"A\" cannot"));
    // The tree can be walked: no loop.
    size_t count = 0;
    scene->GetRoot()->ForEachDescendant([&count](Object*) { ++count; });
    // A, B and Self; the root itself is not visited. With a loop left in the tree the walk would
    // not end.
    EXPECT_EQ(3u, count);
}

TEST_F(SceneLoadTest, AMissingPackFailsOnceAndIsNotAskedForAgain)
{
    scene->Load("Absent.SSS", nullptr);
    EXPECT_EQ(1u, Count(NewLog(), "FAILED to load scene file: Absent.SSS\n"));
    // The file appearing later changes nothing: the empty entry answers.
    ScenePack::Scene pack;
    AddLight(pack, "Lamp");
    Load("Absent.SSS", pack);
    // The count covers the log since the test began: each of the two loads adds a line, although
    // the file exists by the second.
    EXPECT_EQ(2u, Count(NewLog(), "FAILED to load scene file: Absent.SSS\n"));
    EXPECT_EQ(nullptr, Get("Lamp"));
}

TEST_F(SceneLoadTest, TheFirstCameraBecomesCurrentAndAPackWithoutOneKeepsIt)
{
    ScenePack::Scene cameras;
    AddCamera(cameras, "Cam1");
    AddCamera(cameras, "Cam2");
    Load("Cameras.SSS", cameras);
    Object* first = Get("Cam1");
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, scene->GetCurrentCamera());

    // Loading a pack without a camera must not clear the current one.
    ScenePack::Scene none;
    AddLight(none, "Lamp");
    Load("NoCamera.SSS", none);
    EXPECT_EQ(first, scene->GetCurrentCamera());
}

TEST_F(SceneLoadTest, GetObjectFiltersByKind)
{
    ScenePack::Scene pack;
    AddLight(pack, "Lamp");
    AddCamera(pack, "Cam");
    Load("Kinds.SSS", pack);
    struct Case
    {
        const char* name;
        ObjectType type;
        bool found;
    };
    // Lamp is a light, so it is found as Light and as Object but not as GeomObject. A name of
    // another kind gives null just as an unknown name does.
    const Case cases[] = {
        {"Lamp", ObjectType::GeomObject, false}, {"Lamp", ObjectType::Light, true},
        {"Lamp", ObjectType::Object, true},      {"Cam", ObjectType::Camera, true},
        {"Cam", ObjectType::Light, false},       {"Nobody", ObjectType::Object, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(static_cast<int>(c.type)));
        EXPECT_EQ(c.found, scene->GetObject(c.name, c.type) != nullptr);
    }
    EXPECT_EQ(nullptr, scene->GetGeomObject("Lamp"));
}

TEST_F(SceneLoadTest, LightsAreSwitchedOnWithTheDeviceAndListedAsTheyAreLinked)
{
    ScenePack::Scene pack;
    // Added out of alphabetical order, so the list below shows whether linking sorts them.
    for (const char* name : {"Zed", "Alpha", "Mid"})
        AddLight(pack, name);
    Load("Lights.SSS", pack);
    ASSERT_EQ(3u, scene->GetLights().size());
    // Linking registers a pack's objects in name order.
    const char* order[] = {"Alpha", "Mid", "Zed"};
    for (int i = 0; i < 3; ++i)
    {
        Light* light = scene->GetLights()[i];
        EXPECT_EQ(order[i], light->name);
        EXPECT_TRUE(light->switchedOn);
        EXPECT_EQ(device, light->device);
        // The index of a light equals its position in the list.
        EXPECT_EQ(i, light->lightIndex);
    }
    EXPECT_EQ(scene->GetLights(), scene->GetLightList().GetLights());
}

TEST_F(SceneLoadTest, AmbientChannelsArePackedOpaque)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float r, g, b;
        D3DCOLOR expected;
    };
    // Channels are clamped to 0..1, scaled by 255 and rounded: 0.5 gives 127.5 and becomes 80, 0.2
    // gives 51 or 33 in hex, 0.998 gives 254.49 and becomes FE, 0.003 gives 0.765 and becomes 01.
    // NaN counts as 0, and alpha is FF throughout.
    const Case cases[] = {
        {1, 1.5f, 0, 0xFFFFFF00},
        {-0.5f, nan, 0, 0xFF000000},
        {0.5f, 0.2f, 0.001f, 0xFF803300},
        {0.998f, 0.003f, 1, 0xFFFE01FF},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, Scene::PackAmbientColor(c.r, c.g, c.b)) << c.r << " " << c.g;
}

// Records each call; declines the item at stopAt.
class Progress : public Scene::CLoadingProgressHandler
{
public:
    bool OnProgress(int32_t index, int32_t total) override
    {
        calls.emplace_back(index, total);
        return index != stopAt;
    }
    std::vector<std::pair<int32_t, int32_t>> calls;
    // Item indices start at 0, so -1 matches none of them and the handler lets the load run to its
    // end.
    int32_t stopAt = -1;
};

TEST_F(SceneLoadTest, EachItemReportsProgressAgainstTheItemTotal)
{
    ScenePack::Scene pack;
    for (const char* name : {"a.png", "b.png"})
    {
        ScenePack::TextureImage* image = pack.add_textureimage();
        image->set_name(name);
        // Bytes that cannot be decoded still count as an item and do not make Load return false.
        image->set_data("not an image");
    }
    AddMaterial(pack, "Plain");
    AddNode(pack, "Node");
    AddLight(pack, "Lamp");
    AddCamera(pack, "Cam");
    WritePack("Items.SSS", pack);

    // Two images, one material, one node, one light and one camera make six. Preloading returns
    // the same total that the handler later receives with each call.
    EXPECT_EQ(6, scene->PreloadSceneFile("Items.SSS"));
    Progress progress;
    EXPECT_TRUE(scene->Load("Items.SSS", &progress));
    ASSERT_EQ(6u, progress.calls.size());
    for (int32_t i = 0; i < 6; ++i)
        EXPECT_EQ(std::make_pair(i, 6), progress.calls[i]);
}

TEST_F(SceneLoadTest, AHandlerThatDeclinesStopsTheLoadAfterThatItemAndLinksNothing)
{
    ScenePack::Scene first;
    AddLight(first, "Street");
    Load("First.SSS", first);

    // Linked, the second Street would be refused with a logged line.
    ScenePack::Scene pack;
    AddLight(pack, "Lamp");
    AddLight(pack, "Street");
    AddNode(pack, "Node");
    AddCamera(pack, "Cam");
    AddCamera(pack, "Later");
    AddCamera(pack, "Last");
    WritePack("Stopped.SSS", pack);
    Progress progress;
    // Cam has become the current camera by then.
    progress.stopAt = 4;

    EXPECT_FALSE(scene->Load("Stopped.SSS", &progress));

    // The pack has six items: two lights, one node and three cameras. Declining index 4 ends the
    // load after five calls, so index 5 is not reported.
    EXPECT_EQ(5u, progress.calls.size());
    // Street is left out of this list because the object of that name from the first pack is still
    // registered.
    for (const char* name : {"Lamp", "Node", "Cam", "Later", "Last"})
        EXPECT_EQ(nullptr, Get(name)) << name;
    // The camera of a stopped load must not remain current, since its objects are not linked into
    // the scene.
    EXPECT_EQ(nullptr, scene->GetCurrentCamera());
    EXPECT_EQ("", NewLog());
}

// Opens, during the load, a file that only the texture directory holds.
class TextureDirectoryProbe : public Scene::CLoadingProgressHandler
{
public:
    bool OnProgress(int32_t, int32_t) override
    {
        Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
        Storage::IStorageFile* file = storage.Open("OnlyBeside.txt");
        // Keeps the result once it is true: OnProgress runs for each item, and one successful open
        // is enough.
        opened = opened || file;
        if (file)
            storage.Close(file);
        return true;
    }
    bool opened = false;
};

TEST_F(SceneLoadTest, TheTextureDirectoryServesOnlyWhileItsPackLoads)
{
    // The directory beside a pack is looked for relative to the working directory.
    struct WorkingDirectory
    {
        // The destructor restores the directory even when an ASSERT leaves the test early. It also
        // runs before the fixture goes, which matters because Windows does not remove a directory
        // that is a process's current one.
        char previous[MAX_PATH] = {};
        WorkingDirectory() { GetCurrentDirectoryA(MAX_PATH, previous); }
        ~WorkingDirectory() { SetCurrentDirectoryA(previous); }
    } restore;
    ASSERT_TRUE(SetCurrentDirectoryA(m_Directory.Path().c_str()));
    for (const char* name : {"Town.SSS", "ab"})
    {
        SCOPED_TRACE(name);
        // Town.SSS loses its four-character extension and gives Town.textures. "ab" is shorter
        // than an extension, so it is used whole and gives ab.textures.
        const std::string base = std::string(name).size() < 4 ? name : "Town";
        const std::string directory = m_Directory.Path() + "\\" + base + ".textures";
        const std::string file = directory + "\\OnlyBeside.txt";
        CreateDirectoryA(directory.c_str(), nullptr);
        FILE* f = fopen(file.c_str(), "wb");
        ASSERT_NE(nullptr, f);
        fputs("texture", f);
        fclose(f);

        ScenePack::Scene pack;
        // The light gives the load an item to report, without which the probe would not be called.
        // Both packs go into the same scene, so each needs a name of its own.
        AddLight(pack, std::string("Lamp_") + name);
        WritePack(name, pack);
        TextureDirectoryProbe probe;
        scene->Load(name, &probe);
        EXPECT_TRUE(probe.opened);
        // Once Load has returned, the same name must no longer be found through the main storage.
        Storage::IStorageFile* after = Storage::CMainStorage::GetInstance().Open("OnlyBeside.txt");
        EXPECT_EQ(nullptr, after);

        // The file goes first, because RemoveDirectoryA only removes an empty directory.
        DeleteFileA(file.c_str());
        RemoveDirectoryA(directory.c_str());
    }
}

// Parts that record when they are prepared and drawn; prepare sets the key.
class RecordingPart : public RenderQueueObjectPart
{
public:
    // The journal is held by reference and has to outlive the part. The key stays in m_Key until
    // Prepare publishes it.
    RecordingPart(std::vector<std::string>& journal, std::string name, int32_t p, float k)
        : m_Journal(journal), m_Name(std::move(name)), m_Key(k)
    {
        priority = p;
    }
    void Prepare() override
    {
        // Setting the key here instead of in the constructor means that a sort made before the
        // parts are prepared would work with the wrong keys.
        key = m_Key;
        m_Journal.push_back("prepare " + m_Name);
    }
    void Draw() override { m_Journal.push_back("draw " + m_Name); }

private:
    std::vector<std::string>& m_Journal;
    std::string m_Name;
    float m_Key;
};

TEST_F(SceneLoadTest, UpdatePreparesEverythingThenDrawsInQueueOrder)
{
    std::vector<std::string> journal;
    // Opaque keys are distances, transparent ones negated: farthest first.
    std::vector<std::unique_ptr<RecordingPart>> parts;
    // The parts are queued out of order, so neither the order of adding nor its reverse matches
    // the expected drawing order.
    parts.emplace_back(new RecordingPart(journal, "glass near", 200000, -5));
    parts.emplace_back(new RecordingPart(journal, "wall far, buffer 1", 100001, 90));
    parts.emplace_back(new RecordingPart(journal, "glass far", 200000, -80));
    parts.emplace_back(new RecordingPart(journal, "wall far, buffer 0", 100000, 70));
    parts.emplace_back(new RecordingPart(journal, "wall near, buffer 1", 100001, 3));
    parts.emplace_back(new RecordingPart(journal, "wall near, buffer 0", 100000, 10));
    // The queue holds plain pointers while parts owns the objects. The queue is therefore emptied
    // at the end of the test, before parts is destroyed.
    for (auto& part : parts)
        scene->GetRenderQueue().push_back(part.get());

    scene->Update();
    // All the prepare lines come first, in the order of queueing, because sorting needs every key.
    // Then priority decides: "wall far, buffer 0" with key 70 draws before "wall near, buffer 1"
    // with key 3, since 100000 is less than 100001. Within the glass, -80 comes before -5.
    const std::vector<std::string> expected = {
        "prepare glass near",
        "prepare wall far, buffer 1",
        "prepare glass far",
        "prepare wall far, buffer 0",
        "prepare wall near, buffer 1",
        "prepare wall near, buffer 0",
        "draw wall near, buffer 0",
        "draw wall far, buffer 0",
        "draw wall near, buffer 1",
        "draw wall far, buffer 1",
        "draw glass far",
        "draw glass near",
    };
    EXPECT_EQ(expected, journal);
    // The sorted order is the next frame's start.
    EXPECT_EQ(parts[5].get(), scene->GetRenderQueue()[0]);
    scene->GetRenderQueue().clear();
}

TEST_F(SceneLoadTest, UpdateAppliesTheCameraAndTheLights)
{
    ScenePack::Scene pack;
    AddLight(pack, "Lamp");
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 0, -100, 0);
    SetMatrix(AddCamera(pack, "Cam")->mutable_object(), at);
    Load("Frame.SSS", pack);
    scene->Update();
    EXPECT_EQ(scene->GetCurrentCamera(), g_CurrentCamera);
    EXPECT_EQ(&scene->GetLightList(), LightList::GetCurrent());
    // This is the switched-on list, while the state cache checked below holds the lights that were
    // actually applied.
    EXPECT_EQ(1u, scene->GetLightList().GetSwitchedOnLights().size());
    ASSERT_NE(nullptr, DeviceStateCache::Instance()->GetCurrentLights());
    EXPECT_EQ(1u, DeviceStateCache::Instance()->GetCurrentLights()->switchedOn.size());
    const D3DXMATRIX& view = DeviceStateCache::Instance()->GetTransform(D3DTS_VIEW);
    // The view matrix has to reach the state cache as well as the camera.
    EXPECT_EQ(scene->GetCurrentCamera()->view, view);
    EXPECT_EQ(scene->GetCurrentCamera(), GetBillboardCamera());

    // Nothing process-wide points at the cameras of a destroyed scene.
    scene.reset();
    // The scene was destroyed early, inside the test, to check these globals. The fixture resets
    // the pointer again in TearDown, which does nothing on an empty one.
    EXPECT_EQ(nullptr, g_CurrentCamera);
    EXPECT_EQ(nullptr, GetBillboardCamera());
}

TEST_F(SceneLoadTest, TheUpdateStepMovesAndViewsTheSceneAndTheDrawStepLightsAndDraws)
{
    ScenePack::Scene pack;
    AddLight(pack, "Lamp");
    D3DXMATRIX at;
    D3DXMatrixTranslation(&at, 0, -100, 0);
    SetMatrix(AddCamera(pack, "Cam")->mutable_object(), at);
    AddNode(pack, "Buoy");
    Load("Frame.SSS", pack);
    Object* buoy = scene->GetObject("Buoy", ObjectType::GeomObject);
    // Only the local matrix is changed. The node has no parent but the root, so its world matrix
    // should show the same 7 in _43, the z translation, once the objects are updated.
    D3DXMatrixTranslation(&buoy->local, 0, 0, 7);
    std::vector<std::string> journal;
    RecordingPart part(journal, "buoy", 100000, 1);
    scene->GetRenderQueue().push_back(&part);
    // Cleared first, so that the check after UpdateObjects can only pass if that call sets the
    // camera.
    g_CurrentCamera = nullptr;

    // Between the steps a caller draws passes of its own with the moved objects and the camera.
    scene->UpdateObjects();
    EXPECT_FLOAT_EQ(7, buoy->world._43);
    EXPECT_EQ(scene->GetCurrentCamera(), g_CurrentCamera);
    EXPECT_TRUE(journal.empty());
    // The lights are applied only by DrawQueue, so the scene's list is not yet the current one.
    EXPECT_NE(&scene->GetLightList(), LightList::GetCurrent());

    scene->DrawQueue();
    EXPECT_EQ(&scene->GetLightList(), LightList::GetCurrent());
    const std::vector<std::string> expected = {"prepare buoy", "draw buoy"};
    EXPECT_EQ(expected, journal);
    // The part is a local of this test while the scene lives on until TearDown, so the queue must
    // let go of it here.
    scene->GetRenderQueue().clear();
}

// Geometry objects with meshes: what registration does with them.

TEST_F(SceneLoadTest, GeometryTakesTheAmbientAndTheLightsThatExcludeIt)
{
    ScenePack::Scene pack;
    AddMaterial(pack, "Plain");
    // An alpha of 0 is passed on purpose: the colour expected below is still opaque. 0.25 scales
    // to 63.75 and rounds to 40 in hex, which gives FF8040FF.
    SetColor(pack.mutable_environment()->mutable_ambient(), 0.5f, 0.25f, 1, 0);
    pack.mutable_environment()->add_ambientexcludedobject("Dark");
    // The light, not the object, names what it leaves out; linking turns that into a list on the
    // object.
    AddLight(pack, "Sun")->add_excludedobject("Dark");
    AddLight(pack, "Moon");
    AddBoxMesh(AddNode(pack, "Lit"), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    AddBoxMesh(AddNode(pack, "Dark"), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    Load("Ambient.SSS", pack);

    GeomObject* lit = scene->GetGeomObject("Lit");
    GeomObject* dark = scene->GetGeomObject("Dark");
    ASSERT_NE(nullptr, lit);
    ASSERT_NE(nullptr, dark);
    EXPECT_TRUE(lit->ambientEnabled);
    EXPECT_EQ(0xFF8040FFu, lit->ambientColor);
    EXPECT_FALSE(lit->useExcludingLights);
    EXPECT_FALSE(dark->ambientEnabled);
    EXPECT_TRUE(dark->useExcludingLights);
    // Only Sun excludes Dark, so Moon must be missing from the list.
    ASSERT_EQ(1u, dark->excludingLights.size());
    EXPECT_EQ("Sun", dark->excludingLights[0]->name);
}

TEST_F(SceneLoadTest, MeshesEnterTheQueueAndOccludersTurnInvisible)
{
    ScenePack::Scene pack;
    AddMaterial(pack, "Plain");
    ScenePack::GeomObject* house = AddNode(pack, "House");
    AddBoxMesh(house, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    AddBoxMesh(house, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(2, 2, 2));
    // Flat in z, like a wall. Its name ends in Occluder, as does that of the node without a mesh
    // below.
    AddBoxMesh(AddNode(pack, "WallOccluder"), D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 0));
    AddNode(pack, "EmptyOccluder");
    Load("Queue.SSS", pack);

    ASSERT_NE(nullptr, scene->GetGeomObject("House"));
    ASSERT_NE(nullptr, scene->GetGeomObject("EmptyOccluder"));
    // Two meshes of House and one of WallOccluder. The occluder's mesh is queued although the
    // object is invisible, and EmptyOccluder has none to add.
    EXPECT_EQ(3u, scene->GetRenderQueue().size());
    GeomObject* wall = scene->GetGeomObject("WallOccluder");
    ASSERT_NE(nullptr, wall);
    EXPECT_FALSE(wall->visible);
    EXPECT_FALSE(wall->occludable);
    // Without a mesh the node gives no corners, so it does not become an occluder and keeps its
    // visibility.
    EXPECT_TRUE(scene->GetGeomObject("EmptyOccluder")->visible);
    EXPECT_TRUE(scene->GetOccluderManager().HasOccluders());
    // Checks the second mesh, so that a manager set on the first one only would be noticed.
    EXPECT_EQ(&scene->GetOccluderManager(),
              scene->GetGeomObject("House")->GetMesh(1)->occluderManager);

    scene->RemoveObject(scene->GetGeomObject("House"));
    // Removing House takes both of its meshes out and leaves the occluder's.
    EXPECT_EQ(1u, scene->GetRenderQueue().size());
}

TEST_F(SceneLoadTest, OpaqueGeometryDrawsNearestFirstThenTransparentFarthestFirst)
{
    ScenePack::Scene pack;
    AddMaterial(pack, "Plain");
    // Only a map that holds a texture makes the glass transparent.
    MaterialImages::AddMap(*AddMaterial(pack, "Glass"), "DiffuseAlpha", "glass.bmp");
    ScenePack::TextureImage* image = pack.add_textureimage();
    image->set_name("glass.bmp");
    image->set_data(MaterialImages::SolidBitmap(0x808080));
    struct Placed
    {
        const char* name;
        const char* material;
        float distance;
    };
    // Listed neither by distance nor by material, so the order in the queue has to come from the
    // sort.
    const Placed placed[] = {
        {"Glass0", "Glass", 10},
        {"Wall1", "Plain", 60},
        {"Glass1", "Glass", 80},
        {"Wall0", "Plain", 20},
    };
    D3DXMATRIX at;
    for (const Placed& p : placed)
    {
        ScenePack::GeomObject* object = AddNode(pack, p.name);
        AddBoxMesh(object, D3DXVECTOR3(-1, -1, -1), D3DXVECTOR3(1, 1, 1), p.material);
        // D3DXMatrixTranslation returns its first argument, so the result can be passed on
        // directly. SetMatrix copies the values, which lets one matrix serve all the objects.
        SetMatrix(object->mutable_object(), *D3DXMatrixTranslation(&at, 0, p.distance, 0));
    }
    SetMatrix(AddCamera(pack, "Cam")->mutable_object(), *D3DXMatrixIdentity(&at));
    Load("Blocks.SSS", pack);
    scene->Update();

    const RenderQueue& queue = scene->GetRenderQueue();
    ASSERT_EQ(4u, queue.size());
    // The cast holds because this scene's queue contains only the parts of its geometry objects.
    auto owner = [&queue](size_t i)
    { return static_cast<const GeomObjectPart*>(queue[i])->owner->name; };
    // The glass at distance 80 draws before the glass at 10, so that the nearer one blends over
    // the farther one.
    EXPECT_EQ("Glass1", owner(2));
    EXPECT_EQ("Glass0", owner(3));
    // Opaque meshes of one pooled buffer draw nearest first; another buffer forms its own group.
    if (queue[0]->priority == queue[1]->priority)
    {
        EXPECT_EQ("Wall0", owner(0));
    }
    // Whichever buffers the walls are in, both must come before the glass.
    EXPECT_LT(queue[1]->priority, queue[2]->priority);
}
} // namespace
