// Tests of OccluderManager: occlusion volumes from the occluders in view, seen from either side,
// the boxes they hide, and the corners an occluder object's first mesh gives.
#include "Scene/OccluderManager.h"

#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/PackFileFixture.h"
#include "Scene/Scene.h"
#include "Support/TestDevice.h"

#include <memory>

namespace
{
// The world matrix of a camera object at eye looking at target, z up: its -z axis points
// forward.
D3DXMATRIX WorldLookingAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
{
    // The direction from eye to target must not run along z: the cross product with up would be
    // zero and leave no right axis to build the matrix from.
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXVECTOR3 forward, right, trueUp, cross;
    const D3DXVECTOR3 direction = target - eye;
    D3DXVec3Normalize(&forward, &direction);
    // For forward (0, 1, 0) this gives right (-1, 0, 0), and the next cross product gives trueUp
    // (0, 0, 1), so the three rows are perpendicular unit vectors.
    D3DXVec3Normalize(&right, D3DXVec3Cross(&cross, &up, &forward));
    D3DXVec3Cross(&trueUp, &forward, &right);
    return D3DXMATRIX(right.x, right.y, right.z, 0, trueUp.x, trueUp.y, trueUp.z, 0, -forward.x,
                      -forward.y, -forward.z, 0, eye.x, eye.y, eye.z, 1);
}

// Publishes the camera's frustum planes as its per-frame update does, without a device.
void PlaceCamera(Camera& camera, const D3DXVECTOR3& eye, const D3DXVECTOR3& target)
{
    // The planes are taken from camera.view, so UpdateView has to run before they are extracted.
    // g_FrustumPlanes is global and keeps the last camera placed, which is why the tests call this
    // before each manager.Update.
    camera.world = WorldLookingAt(eye, target);
    camera.UpdateView();
    ExtractFrustumPlanes(g_FrustumPlanes, camera.view * camera.projection);
}

// Positive on the side the plane's normal points to, zero on the plane. It is a true distance only
// when the normal has unit length, so the tests rely on its sign or on its being near zero.
float PlaneValue(const D3DXPLANE& plane, const D3DXVECTOR3& p)
{
    return plane.a * p.x + plane.b * p.y + plane.c * p.z + plane.d;
}

struct Box
{
    D3DXVECTOR3 corners[8];
    Box(const D3DXVECTOR3& lo, const D3DXVECTOR3& hi)
    {
        // Bit 0 of i chooses x, bit 1 chooses y and bit 2 chooses z, so corner 5 (binary 101) is
        // (hi.x, lo.y, hi.z).
        for (int i = 0; i < 8; ++i)
            corners[i] = D3DXVECTOR3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
    }
};

// A 20 x 20 wall standing across the y axis at y = 50, modelled flat in its own x-y plane.
class OccluderManagerTest : public ::testing::Test
{
protected:
    OccluderManagerTest() : wall("WallOccluder"), camera("Eye")
    {
        D3DXMATRIX turn, move;
        D3DXMatrixRotationX(&turn, D3DX_PI / 2);
        D3DXMatrixTranslation(&move, 0, 50, 0);
        // With row vectors the left matrix acts first: the turn takes (x, y, 0) to (x, 0, y), then
        // the move puts it at y = 50. In the other order the offset would be turned as well and
        // the wall would lie flat at z = 50.
        wall.world = turn * move;
    }

    // The manager is handed the addresses of the wall and the camera. Both are declared before it,
    // so they are destroyed after it.
    GeomObject wall;
    Camera camera;
    OccluderManager manager;
};

// The fixture's wall is not registered here, so the box at y = 80, straight ahead of the camera,
// must not count as hidden.
TEST_F(OccluderManagerTest, NoOccludersBuildNoVolumes)
{
    PlaceCamera(camera, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    manager.Update(&camera);
    EXPECT_FALSE(manager.HasOccluders());
    EXPECT_TRUE(manager.GetVolumes().empty());
    EXPECT_FALSE(manager.IsHidden(Box(D3DXVECTOR3(-1, 79, -1), D3DXVECTOR3(1, 81, 1)).corners));
}

TEST_F(OccluderManagerTest, AnOccluderOutOfViewGivesNoVolume)
{
    // The box is given in the wall's own space, flat at z = 0. The world matrix stands it up at y
    // = 50, spanning -10 to 10 in x and z.
    manager.AddOccluderBox(&wall, D3DXVECTOR3(-10, -10, 0), D3DXVECTOR3(10, 10, 0));
    struct Case
    {
        const char* what;
        D3DXVECTOR3 eye, target;
        size_t volumes;
    };
    const Case cases[] = {
        {"in front", {0, 0, 0}, {0, 1, 0}, 1},
        {"behind the camera", {0, 0, 0}, {0, -1, 0}, 0},
        {"beside the view", {0, 0, 0}, {1, 0, 0}, 0},
    };
    // One manager serves all the cases, so Update has to rebuild its volumes: the first case
    // leaves one behind, and the second expects none.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlaceCamera(camera, c.eye, c.target);
        manager.Update(&camera);
        EXPECT_EQ(c.volumes, manager.GetVolumes().size());
    }
}

TEST_F(OccluderManagerTest, HidesWhatLiesWhollyBehindFromEitherSide)
{
    manager.AddOccluderBox(&wall, D3DXVECTOR3(-10, -10, 0), D3DXVECTOR3(10, 10, 0));
    struct Case
    {
        const char* what;
        D3DXVECTOR3 eye, target;
        Box box;
        bool hidden;
    };
    // The eye is 50 from the wall in each case, so the hidden region widens from 10 at the wall to
    // 15.6 at distance 78 and 16.4 at distance 82. Boxes reaching only 2 from the axis fit inside;
    // the one reaching x = 20 and the one reaching z = 25 stick out. The last box lies between the
    // eye and the wall.
    const Case cases[] = {
        {"behind", {0, 0, 0}, {0, 1, 0}, {{-2, 78, -2}, {2, 82, 2}}, true},
        {"behind, seen from the other side",
         {0, 100, 0},
         {0, -1, 0},
         {{-2, 18, -2}, {2, 22, 2}},
         true},
        {"past a side plane", {0, 0, 0}, {0, 1, 0}, {{10, 78, -2}, {20, 82, 2}}, false},
        {"past the top plane, other side",
         {0, 100, 0},
         {0, -1, 0},
         {{-2, 18, 10}, {2, 22, 25}},
         false},
        {"in front of the occluder", {0, 0, 0}, {0, 1, 0}, {{-2, 28, -2}, {2, 32, 2}}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        PlaceCamera(camera, c.eye, c.target);
        manager.Update(&camera);
        // Without a volume nothing would be hidden, and the cases that expect false would pass for
        // the wrong reason.
        ASSERT_EQ(1u, manager.GetVolumes().size());
        EXPECT_EQ(c.hidden, manager.IsHidden(c.box.corners));
    }
}

TEST_F(OccluderManagerTest, ThePlanesFaceAwayFromTheCameraOnEitherSide)
{
    manager.AddOccluderBox(&wall, D3DXVECTOR3(-10, -10, 0), D3DXVECTOR3(10, 10, 0));
    // The wall at y = 50 is equally far from both eyes. Its corners wind the opposite way when
    // seen from the other side, so planes built without regard to the camera would fail one of the
    // two passes.
    for (float side : {0.0f, 100.0f})
    {
        SCOPED_TRACE(side);
        const D3DXVECTOR3 eye(0, side, 0);
        PlaceCamera(camera, eye, D3DXVECTOR3(0, 50, 0));
        manager.Update(&camera);
        ASSERT_EQ(1u, manager.GetVolumes().size());
        const OcclusionVolume& volume = manager.GetVolumes()[0];
        // The camera lies on the positive side of the occluder's plane; the side planes pass
        // through it.
        EXPECT_GT(PlaneValue(volume.planes[0], eye), 0);
        // Planes 1 to 4 are the sides, each spanned by the eye and one edge of the wall. The eye
        // therefore gives zero up to rounding, which the tolerance allows for.
        for (int p = 1; p < 5; ++p)
            EXPECT_NEAR(0, PlaneValue(volume.planes[p], eye), 1e-3f) << p;
    }
}

// Here the occluder comes from a pack read by Scene::Load instead of a direct AddOccluderBox call,
// so the tests need the pack directory and a device.
class OccluderFromMeshTest : public PackFileTest
{
};

TEST_F(OccluderFromMeshTest, OnlyTheFirstMeshGivesTheCorners)
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
    ScenePack::Scene pack;
    PackMessages::AddMaterial(pack, "Plain");
    ScenePack::GeomObject* wall = PackMessages::AddNode(pack, "WallOccluder");
    PackMessages::AddBoxMesh(wall, D3DXVECTOR3(-10, -10, 0), D3DXVECTOR3(10, 10, 0));
    // The second mesh is ten times as large and lies in the same plane. If it were merged in or
    // used instead of the first, the corners would come out at 100 instead of 10.
    PackMessages::AddBoxMesh(wall, D3DXVECTOR3(-100, -100, 0), D3DXVECTOR3(100, 100, 0));
    D3DXMATRIX turn, move;
    D3DXMatrixRotationX(&turn, D3DX_PI / 2);
    D3DXMatrixTranslation(&move, 0, 50, 0);
    PackMessages::SetMatrix(wall->mutable_object(), turn * move);
    WritePack("Walls.SSS", pack);

    Scene scene(device);
    scene.Load("Walls.SSS", nullptr);
    Camera camera("Eye");
    PlaceCamera(camera, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    OccluderManager& manager = scene.GetOccluderManager();
    manager.Update(&camera);
    ASSERT_EQ(1u, manager.GetVolumes().size());
    // The local corners (-10, -10), (-10, 10), (10, 10) and (10, -10), in order around the
    // rectangle; the world matrix turns local y into world z and sets y to 50.
    const D3DXVECTOR3 expected[4] = {{-10, 50, -10}, {-10, 50, 10}, {10, 50, 10}, {10, 50, -10}};
    for (int i = 0; i < 4; ++i)
    {
        SCOPED_TRACE(i);
        const D3DXVECTOR3& corner = manager.GetVolumes()[0].corners[i];
        EXPECT_NEAR(expected[i].x, corner.x, 1e-4f);
        EXPECT_NEAR(expected[i].y, corner.y, 1e-4f);
        EXPECT_NEAR(expected[i].z, corner.z, 1e-4f);
    }
}
// Corners at the float limits made planes of no number, which hid every mesh in view.
TEST_F(OccluderFromMeshTest, AnOccluderWithoutVerticesHidesNothing)
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    ASSERT_NE(nullptr, device) << TestDevice::Get().Error();
    ScenePack::Scene pack;
    PackMessages::AddMaterial(pack, "Plain");
    ScenePack::GeomObject* wall = PackMessages::AddNode(pack, "EmptyOccluder");
    // The mesh gets a material and a vertex format but no vertices, vertex count or indices.
    // WritePack serializes partially, so such a message can still be written.
    ScenePack::Mesh* mesh = wall->add_meshframe()->add_mesh();
    mesh->set_materialname("Plain");
    mesh->set_vertexformat(D3DFVF_XYZ);
    WritePack("Empty.SSS", pack);

    Scene scene(device);
    scene.Load("Empty.SSS", nullptr);
    EXPECT_NE(std::string::npos, NewLog().find("occluder \"EmptyOccluder\" has no vertices"))
        << NewLog();
    OccluderManager& manager = scene.GetOccluderManager();
    EXPECT_FALSE(manager.HasOccluders());
    Camera camera("Eye");
    PlaceCamera(camera, D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(0, 1, 0));
    manager.Update(&camera);
    // The box is straight ahead of the camera, so it would be hidden if the empty occluder had
    // left a volume that covers the view.
    const Box box(D3DXVECTOR3(-1, 60, -1), D3DXVECTOR3(1, 62, 1));
    EXPECT_FALSE(manager.IsHidden(box.corners));
}
} // namespace
