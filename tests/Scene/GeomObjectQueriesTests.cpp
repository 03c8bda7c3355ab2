// Tests of the GeomObject queries: counts, boxes in object and world space over a tree, the
// nearest ray hit, the screen rectangle, picking at a pixel and the debug drawing.
#include "GeomObjectFixture.h"

#include "Graphics/DebugInfo.h"
#include "Scene/Camera.h"
#include "Scene/Light.h"

#include <gtest/gtest.h>

using namespace GeomObjectFixture;

namespace
{
// An empty box comes back inverted, its minimum at this value and its maximum at the negated one,
// so the first point folded in would replace both.
const float kLargest = 3.4028235e38f;
// The screen maximum expected when nothing is in view: tiny but positive, unlike the maximum of an
// empty box.
const float kSmallestNormal = 1.17549435e-38f;

void ExpectNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, const char* what)
{
    ExpectVectorNear(expected, actual, what, 1e-4f);
}

// The screen-bounds call takes the camera as an argument while the picking calls take just a
// pixel, so the same two matrices go into the camera and into the state cache.
class QueriesTest : public GeomObjectTest
{
protected:
    void SetUp() override
    {
        GeomObjectTest::SetUp();
        // The camera at the origin looks along +z with a square 90-degree view.
        camera = std::make_unique<Camera>("Eye");
        D3DXMatrixIdentity(&camera->view);
        // At 90 degrees half the view's width at depth z is z itself, so a corner at x = 1, z = 9
        // lands one ninth of the way from the centre to the edge.
        D3DXMatrixPerspectiveFovLH(&camera->projection, D3DX_PI / 2, 1.0f, 1.0f, 100.0f);
        cache->SetTransform(D3DTS_VIEW, camera->view);
        cache->SetTransform(D3DTS_PROJECTION, camera->projection);
    }

    // A geometry object of the scene made of one box.
    GeomObject* Box(const std::string& name, const D3DXVECTOR3& min, const D3DXVECTOR3& max)
    {
        return AddBoxes(name, {BoxMesh(min, max)});
    }

    std::unique_ptr<Camera> camera;
};

TEST_F(QueriesTest, CountsAndBoxesCoverOwnMeshesAndGeometryChildrenOnly)
{
    GeomObject* top =
        AddBoxes("Top", {BoxMesh({-1, -1, -1}, {1, 1, 1}), BoxMesh({2, 0, 0}, {3, 1, 1})});
    top->world = Translation(10, 0, 0);
    GeomObject* child = Box("Child", {0, 0, 0}, {1, 1, 1});
    // The child's world matrix is taken as it stands, giving a box from (0, 0, 5) to (1, 1, 6).
    // Combined with the parent's it would start at x = 10, and the tree's minimum x would be 9
    // instead of 0.
    child->world = Translation(0, 0, 5);
    Object::AddChild(top, child);
    Object* dummy = new Object("Dummy");
    scene->AddObject(dummy);
    Object::AddChild(top, dummy);
    GeomObject* grandchild = Box("Grandchild", {0, 0, 0}, {1, 1, 1});
    // Far enough out to push the tree's maximum to 101 if the walk went on through the plain
    // object above it.
    grandchild->world = Translation(100, 100, 100);
    Object::AddChild(dummy, grandchild);

    EXPECT_EQ(16u, top->GetVertexCount());
    EXPECT_EQ(24u, top->GetTriangleCount());
    ExpectNear({-1, -1, -1}, top->GetBoundsMin(), "own box");
    ExpectNear({3, 1, 1}, top->GetBoundsMax(), "own box");
    ExpectNear({9, -1, -1}, top->GetHierarchyBoundsMin(false), "world box");
    ExpectNear({13, 1, 1}, top->GetHierarchyBoundsMax(false), "world box");
    ExpectNear({0, -1, -1}, top->GetHierarchyBoundsMin(true), "tree box");
    ExpectNear({13, 1, 6}, top->GetHierarchyBoundsMax(true), "tree box");

    GeomObject empty("Empty");
    EXPECT_EQ(D3DXVECTOR3(kLargest, kLargest, kLargest), empty.GetBoundsMin());
    EXPECT_EQ(D3DXVECTOR3(-kLargest, -kLargest, -kLargest), empty.GetBoundsMax());
    EXPECT_EQ(D3DXVECTOR3(kLargest, kLargest, kLargest), empty.GetHierarchyBoundsMin(true));
    EXPECT_EQ(0u, empty.GetVertexCount());
}

TEST_F(QueriesTest, RayGivesTheHitNearestTheOriginOnEitherSide)
{
    // Faces lie at z = -3, -2, 4 and 6. From z = 0 the nearest is -2, two units behind; from z = 3
    // it is 4, one unit ahead. The ray's x and y differ so that it misses the diagonal shared by a
    // face's two triangles.
    GeomObject* pair =
        AddBoxes("Pair", {BoxMesh({-1, -1, 4}, {1, 1, 6}), BoxMesh({-1, -1, -3}, {1, 1, -2})});
    D3DXVECTOR3 hit(7, 7, 7);
    ASSERT_TRUE(pair->IntersectRay(&hit, {0.3f, 0.2f, 0}, {0, 0, 1}));
    ExpectNear({0.3f, 0.2f, -2}, hit, "the hit behind the origin is nearer");
    ASSERT_TRUE(pair->IntersectRay(&hit, {0.3f, 0.2f, 3}, {0, 0, 1}));
    ExpectNear({0.3f, 0.2f, 4}, hit, "nearest ahead");

    // Put back to a point outside both boxes, to show that a miss leaves the output as it was.
    hit = D3DXVECTOR3(7, 7, 7);
    EXPECT_FALSE(pair->IntersectRay(&hit, {5, 5, 0}, {0, 0, 1}));
    EXPECT_EQ(D3DXVECTOR3(7, 7, 7), hit);
    EXPECT_FALSE(GeomObject("Empty").IntersectRay(&hit, {0, 0, 0}, {0, 0, 1}));
}

TEST_F(QueriesTest, ScreenBoundsOfProjectedCornersAndBorderCrossings)
{
    const float inner = 128 - 128.0f / 9, outer = 128 + 128.0f / 9;
    // In the left-border case half the viewport is 100 pixels wide. Corners at x = 0 land at 100,
    // not 116, while the edges running out to x = -30 cross the border and are clamped to 16.
    const struct
    {
        const char* name;
        D3DVIEWPORT9 viewport;
        D3DXVECTOR3 min, max;
        float minX, minY, maxX, maxY;
    } cases[] = {
        {"wholly in view",
         {0, 0, 256, 256, 0, 1},
         {-1, -1, 9},
         {1, 1, 11},
         inner,
         inner,
         outer,
         outer},
        // Corners project without the viewport's offset; border crossings are clamped into it.
        {"cut by the left border",
         {16, 0, 200, 256, 0, 1},
         {-30, -1, 9},
         {0, 1, 11},
         16,
         inner,
         100,
         outer},
        {"behind the camera",
         {0, 0, 256, 256, 0, 1},
         {-1, -1, -11},
         {1, 1, -9},
         kLargest,
         kLargest,
         kSmallestNormal,
         kSmallestNormal},
    };
    for (const auto& c : cases)
    {
        ASSERT_EQ(S_OK, device->SetViewport(&c.viewport));
        // Built on the stack and not added to the scene, which would delete it a second time.
        GeomObject object(PackObject(c.name, {BoxMesh(c.min, c.max)}), scene.get());
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        object.GetScreenBounds(*camera, &minX, &minY, &maxX, &maxY);
        // Neighbouring floats near kLargest are about 2e31 apart, so behind the camera this
        // tolerance asks for the exact value.
        EXPECT_NEAR(c.minX, minX, 1e-3f) << c.name;
        EXPECT_NEAR(c.minY, minY, 1e-3f) << c.name;
        EXPECT_NEAR(c.maxX, maxX, 1e-3f) << c.name;
        EXPECT_NEAR(c.maxY, maxY, 1e-3f) << c.name;
    }
}

// The pick follows the line through the pixel in both directions. The sign is opposite to the
// viewing depth: the face at z = 9 gives -9, the one at z = -9 gives 9.
TEST_F(QueriesTest, PickIsNegativeInFrontAndPositiveBehind)
{
    GeomObject* front = Box("Front", {-1, -1, 9}, {1, 1, 11});
    GeomObject* back = Box("Back", {-1, -1, -11}, {1, 1, -9});
    float distance = 0;
    ASSERT_TRUE(front->PickAtScreenPoint(128, 128, &distance));
    EXPECT_NEAR(-9, distance, 1e-3f);
    ASSERT_TRUE(back->PickAtScreenPoint(128, 128, &distance));
    EXPECT_NEAR(9, distance, 1e-3f);
    EXPECT_TRUE(front->PickAtScreenPoint(128, 128, nullptr));
    EXPECT_FALSE(front->PickAtScreenPoint(5, 5, &distance));

    // A mesh that its last frustum test found outside is not on screen to be picked.
    front->GetMesh(0)->inFrustum = false;
    EXPECT_FALSE(front->PickAtScreenPoint(128, 128, &distance));
    // With culling off the stale flag is ignored, so the mesh can be picked again.
    front->GetMesh(0)->culling = false;
    EXPECT_TRUE(front->PickAtScreenPoint(128, 128, &distance));
    EXPECT_FALSE(GeomObject("Empty").PickAtScreenPoint(128, 128, &distance));
}

TEST_F(QueriesTest, DebugDrawingFollowsTheBitsAndListsTheLightsOnTheDevice)
{
    ScenePack::Light message;
    message.mutable_object()->set_name("Lamp");
    scene->AddObject(new Light(message));
    scene->GetLightList().Apply();

    GeomObject* object = Box("Marked", {0, 0, 0}, {1, 1, 1});
    D3DXMATRIX scale;
    D3DXMatrixScaling(&scale, 2, 2, 2);
    // The scale shows that the axes are normalised: unnormalised, the 30-unit x axis would end at
    // 60.
    object->world = scale * Translation(0, 0, 20);
    CDebugInfo& debug = CDebugInfo::GetInstance();
    const struct
    {
        const char* name;
        uint32_t flags;
        D3DXVECTOR3 position;
        size_t lineVertices, texts;
    } cases[] = {
        {"axes", kDebugAxes, {0, 0, 20}, 6, 0},
        {"box", kDebugBox, {0, 0, 20}, 24, 0},
        {"name on screen", kDebugName, {0, 0, 20}, 0, 1},
        {"border name of an object on screen", kDebugNameAtBorder, {0, 0, 20}, 0, 0},
        {"border name off screen", kDebugNameAtBorder, {60, 0, 20}, 0, 1},
        {"border name behind", kDebugNameAtBorder, {0, 0, -20}, 0, 0},
    };
    // Three axes make 6 line vertices and a box's twelve edges make 24. The border name needs an
    // object ahead of the camera but outside the view: x = 60 at z = 20 is three times the half
    // width.
    for (const auto& c : cases)
    {
        debug.Clear();
        object->world._41 = c.position.x;
        object->world._42 = c.position.y;
        object->world._43 = c.position.z;
        object->debugFlags = c.flags;
        object->DrawDebugInformation(0);
        EXPECT_EQ(c.lineVertices, debug.GetLines().vertices.size()) << c.name;
        EXPECT_EQ(c.texts, debug.GetDeferredText().GetItems().size()) << c.name;
        EXPECT_EQ((std::vector<std::string>{"Enabled lights:", "\tLamp"}), debug.GetMessages())
            << c.name;
    }

    // The axes start at the object and run 30 units along its normalised axes.
    debug.Clear();
    object->world._41 = object->world._42 = 0;
    object->world._43 = 20;
    object->debugFlags = kDebugAxes;
    object->DrawDebugInformation(0);
    const std::vector<DebugVertex>& lines = debug.GetLines().vertices;
    ASSERT_EQ(6u, lines.size());
    ExpectNear({0, 0, 20}, lines[0].position, "x axis start");
    ExpectNear({30, 0, 20}, lines[1].position, "x axis end");
    ExpectNear({0, 0, 50}, lines[5].position, "z axis end");
    EXPECT_EQ(0xFFFF0000u, lines[0].colour);
    EXPECT_EQ(0xFF00FF00u, lines[2].colour);
    EXPECT_EQ(0xFF0000FFu, lines[4].colour);
    // The debug store is a singleton, so its lines would otherwise carry over into later tests.
    debug.Clear();
}
} // namespace
