// The units' controller preparing its walk surface over objects built on the test device: the
// surface object named either way, the cache taken only when the scripts ask for it and it
// matches the object's hash, and the grid counts the scripts' globals give.
#include "ScriptTestSupport.h"
#include "WalkSurfaceCacheSupport.h"

#include "Scene/GeomObjectFixture.h"
#include "Scripting/UnitController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using namespace GeomObjectFixture;

// Each test sets Lua globals with a chunk, calls UnitController::InitRegularNet and checks its
// result, the exact log text and the surface left in m_Surface. The expected numbers rest on a
// quad 100 wide and 50 deep: its corner coordinates cancel in the hash, so a cache header can
// carry the bare start values, and its bounds give 10 by 5 cells unless the scripts say otherwise.
// Tables of script globals build a controller and a Lua state for each case, so nothing carries
// over. Taking the log empties it, so a check sees just the lines since the last one.
const char kGenerating[] = "Generating surface Walk.bin at UnitController::InitRegularNet.\n";

// Two triangles over x 0..100 and y 0..50, with the heights of the corners (0, 0), (100, 0),
// (100, 50) and (0, 50).
ScenePack::Mesh QuadMesh(const float (&heights)[4])
{
    // The corners run around the rectangle, so the triangles 0-1-2 and 0-2-3 share the diagonal
    // from (0, 0) to (100, 50). Each x and each y value stands twice, which is what makes them
    // cancel in the hash.
    const float corners[4][2] = {{0, 0}, {100, 0}, {100, 50}, {0, 50}};
    std::vector<Vertex> vertices;
    for (int i = 0; i < 4; ++i)
        vertices.push_back({{corners[i][0], corners[i][1], heights[i]}, {0, 0, 1}, 0.0f, 0.0f});
    return PackMesh(vertices, {0, 1, 2, 0, 2, 3});
}

class WalkSurfaceStartUpTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        // The base goes first, because the controller is then given the scene that the base
        // fixture holds.
        GeomObjectTest::SetUp();
        state = luaL_newstate();
        luaL_openlibs(state);
        controller.m_pScene = scene.get();
        controller.m_SurfaceCacheName = "Walk.bin";
    }
    void TearDown() override
    {
        lua_close(state);
        GeomObjectTest::TearDown();
    }

    // A slope rising with y, 100 x 50 wide: its box's corners cancel out of the hash.
    GeomObject* AddSlope(const std::string& name)
    {
        // The height is y / 25, from 0 at y 0 to 2 at y 50. The heights 0, 0, 2, 2 pair off just
        // as x and y do, so the hash stays at its start values.
        return AddBoxes(name, {QuadMesh({0.0f, 0.0f, 2.0f, 2.0f})});
    }

    // Runs the chunk in the fixture's state before the controller reads the globals; an empty
    // chunk sets none. A chunk that fails is reported, but the preparation still runs.
    bool Prepare(const std::string& globals)
    {
        EXPECT_EQ("", RunChunk(state, globals.c_str())) << globals;
        return controller.InitRegularNet(state);
    }

    lua_State* state = nullptr;
    UnitController controller;
    ScriptStorage storage;
    LogCapture log;
};

// The fold is an exclusive or of the coordinates' bits, so equal values in pairs leave no trace.
// With heights 0, 0, 0 and 2 a single 0x40000000 remains and turns 0xCCCCCCCC into 0x8CCCCCCC.
TEST_F(WalkSurfaceStartUpTest, HashFoldsTheVerticesOfTheOneMesh)
{
    const struct
    {
        const char* what;
        std::vector<ScenePack::Mesh> meshes;
        uint32_t x, y, z;
    } cases[] = {
        {"no mesh", {}, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC},
        // x and y cancel in pairs; 2.0 is 0x40000000.
        {"one mesh", {QuadMesh({0.0f, 0.0f, 0.0f, 2.0f})}, 0xAAAAAAAA, 0xBBBBBBBB, 0x8CCCCCCC},
        {"two meshes",
         {QuadMesh({0.0f, 0.0f, 0.0f, 2.0f}), QuadMesh({1.0f, 1.0f, 1.0f, 1.0f})},
         0,
         0,
         0},
    };
    // No surface object is set yet; the result is the bare start values, the same as for an object
    // without a mesh.
    const UnitController::SurfaceHash none = controller.ComputeSurfaceHash();
    EXPECT_EQ(0xAAAAAAAAu, none.x);
    EXPECT_EQ(0xBBBBBBBBu, none.y);
    EXPECT_EQ(0xCCCCCCCCu, none.z);
    for (const auto& test : cases)
    {
        controller.m_pSurfaceObject = AddBoxes(test.what, test.meshes);
        const UnitController::SurfaceHash hash = controller.ComputeSurfaceHash();
        EXPECT_EQ(test.x, hash.x) << test.what;
        EXPECT_EQ(test.y, hash.y) << test.what;
        EXPECT_EQ(test.z, hash.z) << test.what;
    }
}

TEST_F(WalkSurfaceStartUpTest, GeneratedGridFollowsTheObjectWithoutItsObstacles)
{
    GeomObject* slope = AddSlope("Walk");
    controller.m_pSurfaceObject = slope;
    // The obstacle has to be in the list before the preparation, since nodes under it are left out
    // while the grid is generated.
    controller.m_Surface.m_Obstacles.push_back(
        AddBoxes("Kiosk", {BoxMesh({45.0f, 15.0f, 0.0f}, {55.0f, 25.0f, 3.0f})}));
    ASSERT_TRUE(Prepare(""));
    EXPECT_EQ(kGenerating, log.Take());
    // The object was given to the controller directly, so its name is written back to the global.
    EXPECT_EQ("Walk", GlobalText(state, "UnitSurface"));
    EXPECT_FALSE(slope->visible);

    WalkSurface& surface = controller.m_Surface;
    EXPECT_TRUE(surface.m_Valid);
    EXPECT_EQ(slope, surface.m_pSurfaceObject);
    // Cells of 10 units: 100 / 10 across and 50 / 10 deep. Row 3, column 2 therefore stands at x
    // 20, y 30, with the height 30 / 25 = 1.2.
    EXPECT_EQ(10, surface.m_CountX);
    EXPECT_EQ(5, surface.m_CountY);
    const WalkNode* node = surface.GetEntry(3, 2);
    ASSERT_NE(nullptr, node);
    EXPECT_FLOAT_EQ(20.0f, node->x);
    EXPECT_FLOAT_EQ(30.0f, node->y);
    EXPECT_NEAR(1.2f, node->z, 1e-4f);
    // Row 2, column 5 is at (50, 20), inside the obstacle's 45..55 by 15..25; column 4, at x 40,
    // is clear of it.
    EXPECT_EQ(nullptr, surface.GetEntry(2, 5)) << "under the obstacle";
    EXPECT_NE(nullptr, surface.GetEntry(2, 4));
    D3DXVECTOR3 point;
    ASSERT_TRUE(surface.GetSurfacePoint(&point, 72.0f, 33.0f));
    // The slope is one plane, so the height is 33 / 25 = 1.32 whichever triangle of the cell holds
    // the point.
    EXPECT_NEAR(1.32f, point.z, 1e-4f);
}

// The scripts' counts are used only as a pair of numbers: 500 with 0, or the string '7' with 3,
// falls back to the bounds, while 4.9 is cut to 4. Otherwise the bounds are divided by CellSize,
// so 25 gives 100 / 25 = 4 by 50 / 25 = 2.
TEST_F(WalkSurfaceStartUpTest, CountsComeFromTheScriptsOrTheObjectsBounds)
{
    // 100 / 1e-30 and 50 / 1e-30 lie far beyond int, so both counts are held at its largest value.
    const std::string tooLarge = "Error while generating surface, grid 2147483647 x "
                                 "2147483647 too large.\n";
    const struct
    {
        const char* globals;
        bool generated;
        int countX, countY;
        std::string line;
    } cases[] = {
        {"", true, 10, 5, ""},
        {"WidthCells = 500 HeightCells = 0", true, 10, 5, ""},
        {"WidthCells = 4.9 HeightCells = 2", true, 4, 2, ""},
        {"WidthCells = '7' HeightCells = 3", true, 10, 5, ""},
        {"CellSize = 25", true, 4, 2, ""},
        {"CellSize = 0", true, 0, 0, ""},
        {"WidthCells = 3000 HeightCells = 3000", false, 0, 0,
         "Error while generating surface, grid 3000 x 3000 too large.\n"},
        {"WidthCells = 1e300 HeightCells = 1", false, 0, 0,
         "Error while generating surface, grid 2147483647 x 1 too large.\n"},
        {"CellSize = 1e-30", false, 0, 0, tooLarge},
    };
    GeomObject* slope = AddSlope("Walk");
    for (const auto& test : cases)
    {
        UnitController fresh;
        fresh.m_SurfaceCacheName = "Walk.bin";
        fresh.m_pSurfaceObject = slope;
        lua_State* own = luaL_newstate();
        ASSERT_EQ("", RunChunk(own, test.globals));
        EXPECT_EQ(test.generated, fresh.InitRegularNet(own)) << test.globals;
        lua_close(own);
        // The generating line is logged even when the grid is then refused; the error follows it.
        EXPECT_EQ(kGenerating + test.line, log.Take()) << test.globals;
        EXPECT_EQ(test.generated, fresh.m_Surface.m_Valid) << test.globals;
        if (!test.generated)
            continue;
        EXPECT_EQ(test.countX, fresh.m_Surface.m_CountX) << test.globals;
        EXPECT_EQ(test.countY, fresh.m_Surface.m_CountY) << test.globals;
    }
}

TEST_F(WalkSurfaceStartUpTest, SurfaceObjectNamedByTheScripts)
{
    GeomObject* slope = AddSlope("Walk");
    // The controller has no surface object here, so the name in UnitSurface is looked up in its
    // scene.
    ASSERT_TRUE(Prepare("UnitSurface = 'Walk'"));
    EXPECT_EQ(slope, controller.m_pSurfaceObject);
    EXPECT_EQ(kGenerating, log.Take());

    const std::string unset = "Error while initializing units. \"UnitSurface\" was not set.\n"
                              "\tSet value like UnitSurface = \"Plane01\";.\n";
    // An unset name and one the scene does not know end alike, before the generating line is
    // logged.
    for (const char* globals : {"UnitSurface = nil", "UnitSurface = 'Nothing'"})
    {
        UnitController fresh;
        fresh.m_pScene = scene.get();
        lua_State* own = luaL_newstate();
        ASSERT_EQ("", RunChunk(own, globals));
        EXPECT_FALSE(fresh.InitRegularNet(own)) << globals;
        lua_close(own);
        EXPECT_EQ(unset, log.Take()) << globals;
        EXPECT_FALSE(fresh.m_Surface.m_Valid) << globals;
    }
}

TEST_F(WalkSurfaceStartUpTest, CacheOnlyWhenAskedForAndMadeForTheObject)
{
    const char kOtherObject[] = "Warning trying to load surface, while object (to generate "
                                "surface from) is different from hashed. \n";
    const std::vector<WalkSurfaceFile::Record> records = {{0, 0, 0, 0, 1.0f}, {0, 1, 0, 0, 1.0f}};
    // The slope hashes to the start values, so this header matches it. Its 4 cells across tell a
    // loaded surface from a generated one, which has 10.
    const std::string matching =
        CacheFileBytes(CacheHeader(4, 3, 0xAAAAAAAA, 0xBBBBBBBB, 0xCCCCCCCC), records);
    // Only the boolean true asks for the cache; the string 'true' and the number 1 do not. A
    // missing file leads to generation without a warning, a different hash to generation with one.
    const struct
    {
        const char* globals;
        std::string cache;
        bool loaded;
        std::string lines;
    } cases[] = {
        {"LoadSurface = true", matching, true, ""},
        {"LoadSurface = 'true'", matching, false, kGenerating},
        {"LoadSurface = 1", matching, false, kGenerating},
        {"SaveSurface = true", matching, false, kGenerating},
        {"LoadSurface = true", "", false, kGenerating},
        {"LoadSurface = true", CacheFileBytes(CacheHeader(4, 3), records), false,
         kOtherObject + std::string(kGenerating)},
    };
    GeomObject* slope = AddSlope("Walk");
    for (const auto& test : cases)
    {
        // Each case has its own storage, so the case without a cache does not meet the file of the
        // case before.
        ScriptStorage files;
        if (!test.cache.empty())
            files.Add("Walk.bin", test.cache);
        UnitController fresh;
        fresh.m_SurfaceCacheName = "Walk.bin";
        fresh.m_pSurfaceObject = slope;
        lua_State* own = luaL_newstate();
        ASSERT_EQ("", RunChunk(own, test.globals));
        EXPECT_TRUE(fresh.InitRegularNet(own)) << test.globals;
        lua_close(own);
        EXPECT_EQ(test.lines, log.Take()) << test.globals;
        const WalkSurface& surface = fresh.m_Surface;
        EXPECT_TRUE(surface.m_Valid);
        EXPECT_EQ(slope, surface.m_pSurfaceObject);
        EXPECT_EQ(test.loaded ? 4 : 10, surface.m_CountX) << test.globals;
        if (test.loaded)
        {
            EXPECT_EQ(1u, surface.GetEntry(0, 0)->edges.size()) << "linked";
        }
    }

    // An object of two meshes hashes to zeros, which its cache must carry.
    ScriptStorage files;
    files.Add("Walk.bin", CacheFileBytes(CacheHeader(4, 3, 0, 0, 0), records));
    controller.m_pSurfaceObject =
        AddBoxes("Pair", {QuadMesh({0, 0, 0, 0}), QuadMesh({1, 1, 1, 1})});
    ASSERT_TRUE(Prepare("LoadSurface = true"));
    EXPECT_EQ("", log.Take());
    EXPECT_EQ(4, controller.m_Surface.m_CountX);
}
} // namespace
