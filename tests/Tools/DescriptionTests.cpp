// Scene descriptions built into packs: key frames as the renderer times them, and the test
// scene that the build ships as the renderer's main pack.
#include "SceneBuilder.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <set>
#include <sstream>

using namespace scenepack;

namespace
{
ScenePack::Scene Build(const std::string& text)
{
    std::vector<std::string> warnings;
    return BuildScene(ParseDescription(text), ".", &warnings);
}

float Translation(const ScenePack::MatrixFrame& frame, int axis)
{
    return frame.matrix().values(12 + axis);
}

TEST(KeyFrames, ResampledKeysLieOnTheRenderersThirtyASecondSlots)
{
    const ScenePack::Scene scene = Build(R"({"objects": [{"name": "Mover", "keyFrameRate": 30,
        "keyFrames": [{"time": 0, "position": [0, 0, 0]}, {"time": 1000, "position": [30, 0, 0]},
                      {"time": 1100, "position": [30, 10, 0]}]}]})");
    const ScenePack::ObjectProperties& object = scene.geomobject(0).object();
    ASSERT_EQ(34, object.matrixframe_size());
    const int expected[] = {0, 33, 67, 100, 133, 167, 200};
    for (int k = 0; k < 7; ++k)
    {
        EXPECT_EQ(expected[k], object.matrixframe(k).time()) << "key " << k;
    }
    // Key 15 at 500 ms lies halfway along the first stretch; the given keys are kept.
    EXPECT_EQ(500, object.matrixframe(15).time());
    EXPECT_NEAR(15, Translation(object.matrixframe(15), 0), 1e-4);
    EXPECT_EQ(1000, object.matrixframe(30).time());
    EXPECT_NEAR(30, Translation(object.matrixframe(30), 0), 1e-4);
    EXPECT_EQ(1067, object.matrixframe(32).time());
    EXPECT_EQ(1100, object.matrixframe(33).time());
    EXPECT_NEAR(10, Translation(object.matrixframe(33), 1), 1e-4);
    // Without an end time the renderer would hold the last key from the start.
    EXPECT_EQ(0, object.animtimestart());
    EXPECT_EQ(1100, object.animtimeend());
}

TEST(KeyFrames, ResampledTargetKeysStayRotations)
{
    const ScenePack::Scene scene = Build(R"({"objects": [{"name": "Camera_01_01", "camera": {},
        "keyFrameRate": 10, "keyFrames": [
            {"time": 0, "position": [10, 0, 0], "target": [0, 0, 0]},
            {"time": 1000, "position": [0, 10, 0], "target": [0, 0, 0]}]}]})");
    const ScenePack::MatrixFrame& middle = scene.camera(0).object().matrixframe(5);
    for (int row = 0; row < 3; ++row)
    {
        float length = 0;
        for (int col = 0; col < 3; ++col)
        {
            length += middle.matrix().values(row * 4 + col) * middle.matrix().values(row * 4 + col);
        }
        EXPECT_NEAR(1, length, 1e-5) << "row " << row;
    }
}

TEST(KeyFrames, AStaticTransformIsOneKeyWithoutAnimationTimes)
{
    const ScenePack::Scene scene =
        Build(R"({"objects": [{"name": "Still", "position": [1, 2, 3]}, {"name": "Bare"}]})");
    const ScenePack::ObjectProperties& still = scene.geomobject(0).object();
    ASSERT_EQ(1, still.matrixframe_size());
    EXPECT_EQ(0, still.matrixframe(0).time());
    EXPECT_EQ(3, Translation(still.matrixframe(0), 2));
    EXPECT_FALSE(still.has_animtimeend());
    EXPECT_EQ(0, scene.geomobject(1).object().matrixframe_size());
}

class TestScene : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string dir = std::string(COPPERGLEN_REPO) + "/resources/scenes";
        std::ifstream file(dir + "/TestScene.json");
        std::stringstream text;
        text << file.rdbuf();
        std::vector<std::string> warnings;
        const ScenePack::Scene built = BuildScene(ParseDescription(text.str()), dir, &warnings);
        EXPECT_TRUE(warnings.empty()) << warnings.front();
        // What the renderer gets: the bytes parsed back, every required field present.
        ASSERT_TRUE(scene.ParseFromString(built.SerializeAsString()));
    }

    static const ScenePack::Material* Material(const std::string& name)
    {
        for (const ScenePack::Material& material : scene.material())
        {
            if (material.name() == name)
            {
                return &material;
            }
        }
        return nullptr;
    }

    static bool Embedded(const std::string& name)
    {
        for (const ScenePack::TextureImage& image : scene.textureimage())
        {
            if (image.name() == name && !image.data().empty())
            {
                return true;
            }
        }
        return false;
    }

    static ScenePack::Scene scene;
};

ScenePack::Scene TestScene::scene;

// The device takes the first eight lights; the city keeps lights named after a light group,
// and uses the sun by its name.
TEST_F(TestScene, HasTenLightsNamedForTheCitySunFirst)
{
    ASSERT_EQ(10, scene.light_size());
    EXPECT_EQ("Starlight Sun", scene.light(0).object().name());
    EXPECT_EQ(ScenePack::Light::DIRECTIONAL, scene.light(0).type());
    const std::regex group("Light_(\\w+)_\\d+");
    for (int i = 1; i < scene.light_size(); ++i)
    {
        EXPECT_TRUE(std::regex_match(scene.light(i).object().name(), group))
            << scene.light(i).object().name();
        EXPECT_GT(scene.light(i).range(), 0);
    }
}

// The city's camera selector takes cameras named by group and index and times their paths.
TEST_F(TestScene, CameraFollowsAPathAtThirtyKeysASecond)
{
    ASSERT_GE(scene.camera_size(), 1);
    const ScenePack::ObjectProperties& camera = scene.camera(0).object();
    EXPECT_TRUE(std::regex_match(camera.name(), std::regex("Camera_(\\d+)_(\\d+)")));
    ASSERT_GT(camera.matrixframe_size(), 2);
    EXPECT_EQ(33, camera.matrixframe(1).time() - camera.matrixframe(0).time());
    EXPECT_EQ(camera.matrixframe(camera.matrixframe_size() - 1).time(), camera.animtimeend());
    EXPECT_EQ(16, scene.camera(0).projectionmatrix().values_size());
}

// The city gives these two dummies their sway and drift; what they carry moves with them.
TEST_F(TestScene, HasTwoYachtDummiesEachCarryingAHullAndASail)
{
    for (const std::string dummy : {"Dummy_Yacht01", "Dummy_Yacht02"})
    {
        SCOPED_TRACE(dummy);
        int dummies = 0, carried = 0;
        for (const ScenePack::GeomObject& object : scene.geomobject())
        {
            if (object.object().name() == dummy)
                ++dummies;
            if (object.object().parentname() == dummy && object.meshframe_size() > 0)
                ++carried;
        }
        EXPECT_EQ(1, dummies);
        EXPECT_EQ(2, carried);
    }
}

// The sound device takes metres per scene unit from these two markers: half a unit apart, the
// test scene hears at two metres a unit.
TEST_F(TestScene, HasTwoMeterMarkersHalfAUnitApart)
{
    std::vector<const ScenePack::ObjectProperties*> markers;
    for (const std::string name : {"Dummy_meter01", "Dummy_meter02"})
    {
        for (const ScenePack::GeomObject& object : scene.geomobject())
        {
            if (object.object().name() == name)
                markers.push_back(&object.object());
        }
    }
    ASSERT_EQ(2u, markers.size());
    float squared = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float d = Translation(markers[0]->matrixframe(0), axis) -
                        Translation(markers[1]->matrixframe(0), axis);
        squared += d * d;
    }
    EXPECT_FLOAT_EQ(0.5f, std::sqrt(squared));
}

// An occluder is a geometry object named "...Occluder..." whose first mesh is flat in its own
// x-y plane.
TEST_F(TestScene, HasAFlatOccluder)
{
    int occluders = 0;
    for (const ScenePack::GeomObject& object : scene.geomobject())
    {
        if (object.object().name().find("Occluder") == std::string::npos)
        {
            continue;
        }
        ++occluders;
        ASSERT_GT(object.meshframe_size(), 0);
        const ScenePack::Mesh& mesh = object.meshframe(0).mesh(0);
        const size_t stride = mesh.vertices().size() / mesh.numvertices();
        for (int v = 0; v < mesh.numvertices(); ++v)
        {
            float z;
            std::memcpy(&z, mesh.vertices().data() + v * stride + 8, sizeof(z));
            EXPECT_EQ(0, z) << "vertex " << v;
        }
    }
    EXPECT_EQ(1, occluders);
}

// A mesh is transparent when its material has a diffuse-alpha or alpha map with textures.
TEST_F(TestScene, MeshesUseDefinedMaterialsWithEmbeddedMaps)
{
    std::set<std::string> transparent;
    for (const ScenePack::GeomObject& object : scene.geomobject())
    {
        for (const ScenePack::MeshFrame& frame : object.meshframe())
        {
            for (const ScenePack::Mesh& mesh : frame.mesh())
            {
                if (!mesh.has_materialname())
                {
                    continue;
                }
                const ScenePack::Material* material = Material(mesh.materialname());
                ASSERT_NE(nullptr, material) << mesh.materialname();
                for (const ScenePack::TextureMap& map : material->texturemap())
                {
                    EXPECT_TRUE(Embedded(map.texture(0))) << map.texture(0);
                    if (map.typename_() == "DiffuseAlpha" || map.typename_() == "Alpha")
                        transparent.insert(material->name());
                }
            }
        }
    }
    // The see-through pane and the alpha-tested lattice.
    EXPECT_EQ((std::set<std::string>{"Crate_Green", "Glass"}), transparent);
}
} // namespace
