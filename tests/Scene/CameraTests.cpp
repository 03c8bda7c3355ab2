// Tests of Camera: the view from a camera object's pose, projections from pack data and by
// name, the reference-aspect narrowing, frustum planes, mirroring and the axis exchange.
#include "Scene/Camera.h"
#include "Scene/CameraReferenceRatio.h"
#include "ScenePack/Scene.pb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// The comparison is absolute and element by element, so a tolerance of 0 demands equal values.
// Elements are numbered row by row: element 14 is _43.
void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual, float tolerance)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected.m[i / 4][i % 4], actual.m[i / 4][i % 4], tolerance) << "element " << i;
}

void ExpectVectorNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f);
    EXPECT_NEAR(expected.y, actual.y, 1e-5f);
    EXPECT_NEAR(expected.z, actual.z, 1e-5f);
}

// The world matrix of a camera object at eye looking at target: its -z axis points forward.
D3DXMATRIX WorldLookingAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target, const D3DXVECTOR3& up)
{
    // The cross products follow the left-handed look-at convention, right = up x forward. The up
    // vector must not be parallel to the direction, or that product is zero. Eye (0, 0, 0), target
    // (0, 0, 1) and up (0, 1, 0) give the rows x, y and -z.
    const D3DXVECTOR3 direction = target - eye;
    D3DXVECTOR3 forward, right, trueUp, cross;
    D3DXVec3Normalize(&forward, &direction);
    D3DXVec3Normalize(&right, D3DXVec3Cross(&cross, &up, &forward));
    D3DXVec3Cross(&trueUp, &forward, &right);
    return D3DXMATRIX(right.x, right.y, right.z, 0, trueUp.x, trueUp.y, trueUp.z, 0, -forward.x,
                      -forward.y, -forward.z, 0, eye.x, eye.y, eye.z, 1);
}

// Writes valueCount values row by row; those past the sixteenth are the filler 7, which would show
// up if a reader took them in. With a count of 0 the projection argument is not read and the
// message's matrix stays unset.
ScenePack::Camera PackCamera(const D3DXMATRIX& projection, int valueCount = 16)
{
    ScenePack::Camera message;
    message.mutable_object()->set_name("Camera01");
    for (int i = 0; i < valueCount; ++i)
        message.mutable_projectionmatrix()->add_values(i < 16 ? projection.m[i / 4][i % 4] : 7.0f);
    return message;
}

// Substitutes the point into the plane equation. The tests use only the sign, positive being the
// inner side, so the plane's normal need not have unit length.
float PlaneDot(const D3DXPLANE& plane, const D3DXVECTOR3& point)
{
    return plane.a * point.x + plane.b * point.y + plane.c * point.z + plane.d;
}

class CameraTest : public ::testing::Test
{
protected:
    // The reference aspect is a global that a test below changes; restoring it here keeps one
    // test's value from narrowing the projections of the next.
    void TearDown() override { g_ReferenceAspect = 16.0f / 9.0f; }
};

TEST_F(CameraTest, ViewMatchesLookAtOfThePose)
{
    struct Case
    {
        D3DXVECTOR3 eye, target, up;
    };
    // The up vector changes with the direction so that the two are not parallel. The last case
    // looks almost straight down, and its step of 1 along y keeps it clear of the z up vector.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{10, -20, 5}, {40, 30, 0}, {0, 0, 1}},
        {{-3, 7, 100}, {-3, 8, 0}, {0, 0, 1}},
    };
    for (const Case& c : cases)
    {
        Camera camera("Camera");
        camera.world = WorldLookingAt(c.eye, c.target, c.up);
        camera.UpdateMatrices();
        D3DXMATRIX expected;
        D3DXMatrixLookAtLH(&expected, &c.eye, &c.target, &c.up);
        ExpectMatrixNear(expected, camera.view, 1e-4f);
        // With row vectors the camera's axes are the columns of the view's rotation: right is the
        // first column, up the second.
        ExpectVectorNear(D3DXVECTOR3(expected._12, expected._22, expected._32), camera.up);
        ExpectVectorNear(D3DXVECTOR3(expected._11, expected._21, expected._31), camera.right);
    }
}

TEST_F(CameraTest, NamedCameraHasTheDefaultPerspective)
{
    Camera camera("Look");
    EXPECT_EQ(ObjectType::Camera, camera.GetType());
    EXPECT_EQ("Look", camera.name);
    D3DXMATRIX expected;
    // A 90 degree vertical field at 4:3 gives _22 = 1 and _11 = 0.75. 4:3 is narrower than the
    // 16:9 reference, so no narrowing applies.
    D3DXMatrixPerspectiveFovLH(&expected, D3DX_PI / 2, 4.0f / 3.0f, 10, 10000);
    ExpectMatrixNear(expected, camera.projection, 1e-6f);
}

TEST_F(CameraTest, IdentityPoseLooksAlongMinusZAndMirrorReflectsInGround)
{
    Camera camera("Camera");
    const D3DXVECTOR3 below(0, 2, -5), above(0, 2, 5);
    D3DXVECTOR3 v;
    camera.UpdateView();
    ExpectVectorNear(D3DXVECTOR3(0, 2, 5), *D3DXVec3TransformCoord(&v, &below, &camera.view));
    ExpectVectorNear(D3DXVECTOR3(0, 1, 0), camera.up);

    // Mirroring sends (0, 2, 5) to (0, 2, -5), which the plain view puts at (0, 2, 5); y then
    // changes sign, giving (0, -2, 5). The second flip restores the handedness that the reflection
    // reversed.
    camera.mirror = true;
    camera.UpdateView();
    ExpectVectorNear(D3DXVECTOR3(0, -2, 5), *D3DXVec3TransformCoord(&v, &above, &camera.view));
}

TEST_F(CameraTest, PackProjectionGivesItsParameters)
{
    struct Case
    {
        bool orthographic;
        float fovOrWidth, aspectOrHeight, nearPlane, farPlane;
    };
    // Neither perspective aspect exceeds the 16:9 reference, so the projection rebuilt from the
    // recovered parameters must match the pack's matrix without narrowing.
    const Case cases[] = {
        {false, 0.8f, 1.5f, 2, 5000},
        {false, 1.2f, 16.0f / 9.0f, 0.5f, 300},
        {true, 400, 300, 1, 1000},
    };
    for (const Case& c : cases)
    {
        D3DXMATRIX p;
        if (c.orthographic)
            D3DXMatrixOrthoLH(&p, c.fovOrWidth, c.aspectOrHeight, c.nearPlane, c.farPlane);
        else
            D3DXMatrixPerspectiveFovLH(&p, c.fovOrWidth, c.aspectOrHeight, c.nearPlane, c.farPlane);
        // Values beyond the sixteenth are ignored.
        Camera camera(PackCamera(p, 18));
        EXPECT_EQ(c.orthographic, camera.orthographic);
        // The plane tolerances are relative because recovery magnifies rounding: for planes 2 and
        // 5000, _33 is 5000 / 4998, about 1.0004, and the far plane depends on the small part
        // beyond 1.
        EXPECT_NEAR(c.nearPlane, camera.nearPlane, c.nearPlane * 1e-3f);
        EXPECT_NEAR(c.farPlane, camera.farPlane, c.farPlane * 1e-4f);
        if (c.orthographic)
        {
            EXPECT_NEAR(c.fovOrWidth, camera.orthoWidth, 1e-3f);
            EXPECT_NEAR(c.aspectOrHeight, camera.orthoHeight, 1e-3f);
        }
        else
        {
            EXPECT_NEAR(c.fovOrWidth, camera.fov, 1e-5f);
            EXPECT_NEAR(c.aspectOrHeight, camera.aspect, 1e-5f);
        }
        ExpectMatrixNear(p, camera.projection, 1e-4f);
    }
}

TEST_F(CameraTest, UnusablePackProjectionKeepsTheDefault)
{
    // No values at all: every element counts as 0.
    Camera camera(PackCamera(D3DXMATRIX(), 0));
    EXPECT_EQ("Camera01", camera.name);
    EXPECT_FALSE(camera.orthographic);
    // Zero tolerance: the fallback must equal the projection of a camera made by name, element for
    // element.
    ExpectMatrixNear(Camera("Default").projection, camera.projection, 0);
}

TEST_F(CameraTest, WiderThanReferenceKeepsTheReferenceHorizontalExtent)
{
    struct Case
    {
        float reference, aspect;
        // tan of the half fields of view the projection must give.
        float horizontal, vertical;
    };
    const float t = std::tan(0.6f);
    // Only an aspect above the reference is narrowed. At 21:9 against 16:9 the horizontal tangent
    // stays t * 16 / 9, so the vertical one drops to t * 16 / 21; at 4:3 the vertical tangent
    // remains t.
    const Case cases[] = {
        {16.0f / 9.0f, 16.0f / 9.0f, t * 16 / 9, t},
        {16.0f / 9.0f, 21.0f / 9.0f, t * 16 / 9, t * 16 / 21},
        {16.0f / 9.0f, 4.0f / 3.0f, t * 4 / 3, t},
        {32.0f / 9.0f, 16.0f / 9.0f, t * 16 / 9, t},
        {32.0f / 9.0f, 48.0f / 9.0f, t * 32 / 9, t * 2 / 3},
    };
    for (const Case& c : cases)
    {
        g_ReferenceAspect = c.reference;
        Camera camera("Camera");
        camera.fov = 1.2f;
        camera.aspect = c.aspect;
        camera.UpdateProjection();
        // In a perspective matrix _22 is the cotangent of half the vertical field and _11 is that
        // divided by the aspect, so the reciprocals are the tangents in the table.
        EXPECT_NEAR(c.horizontal, 1 / camera.projection._11, 1e-5f) << c.aspect;
        EXPECT_NEAR(c.vertical, 1 / camera.projection._22, 1e-5f) << c.aspect;
        // Narrowing must stay out of the stored field of view, or repeated updates would shrink it
        // further.
        EXPECT_FLOAT_EQ(1.2f, camera.fov);
    }
}

TEST_F(CameraTest, FrustumPlanesOfIdentity)
{
    D3DXPLANE planes[kFrustumPlaneCount];
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    ExtractFrustumPlanes(planes, identity);
    // Under the identity the planes bound Direct3D's clip volume, x and y from -1 to 1 and z from
    // 0 to 1. The order is left, right, top, bottom, near, far.
    const D3DXPLANE expected[kFrustumPlaneCount] = {{1, 0, 0, 1}, {-1, 0, 0, 1}, {0, -1, 0, 1},
                                                    {0, 1, 0, 1}, {0, 0, 1, 0},  {0, 0, -1, 1}};
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        EXPECT_TRUE(expected[i] == planes[i]) << "plane " << i;
}

TEST_F(CameraTest, PointBeyondAPlaneFailsExactlyThatPlane)
{
    const D3DXVECTOR3 eye(100, -40, 20), target(130, 0, 20), up(0, 0, 1);
    D3DXMATRIX view, projection, inverseView;
    D3DXMatrixLookAtLH(&view, &eye, &target, &up);
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 2, 1, 1, 100);
    D3DXMatrixInverse(&inverseView, nullptr, &view);
    D3DXPLANE planes[kFrustumPlaneCount];
    ExtractFrustumPlanes(planes, view * projection);

    // In view space; the frustum at depth 50 spans -50 to 50 across and up.
    const D3DXVECTOR3 inside(10, -10, 50);
    // Entry b lies outside plane b alone, in the order of the planes. At 90 degrees the half
    // extent equals the depth, so 60 at depth 50 is out; depths 0.5 and 150 miss the range 1 to
    // 100.
    const D3DXVECTOR3 beyond[kFrustumPlaneCount] = {{-60, 0, 50}, {60, 0, 50},  {0, 60, 50},
                                                    {0, -60, 50}, {0, 0, 0.5f}, {0, 0, 150}};
    D3DXVECTOR3 world;
    // The planes come from view * projection and so are in world space; the view-space points must
    // be taken there first.
    D3DXVec3TransformCoord(&world, &inside, &inverseView);
    for (int p = 0; p < kFrustumPlaneCount; ++p)
        EXPECT_GT(PlaneDot(planes[p], world), 0) << "plane " << p;
    for (int b = 0; b < kFrustumPlaneCount; ++b)
    {
        D3DXVec3TransformCoord(&world, &beyond[b], &inverseView);
        // Testing each point against every plane also catches planes that are right but stored in
        // the wrong order.
        for (int p = 0; p < kFrustumPlaneCount; ++p)
            EXPECT_EQ(p == b, PlaneDot(planes[p], world) < 0) << "point " << b << " plane " << p;
    }
}

TEST_F(CameraTest, AxisExchangeHandsOutPositionAndUpInYUpOrder)
{
    struct Case
    {
        bool exchange;
        D3DXVECTOR3 position, up;
    };
    // The exchange swaps y and z on the way out: (1, 2, 3) becomes (1, 3, 2), and the z up axis
    // becomes y.
    const Case cases[] = {{false, {1, 2, 3}, {0, 0, 1}}, {true, {1, 3, 2}, {0, 1, 0}}};
    for (const Case& c : cases)
    {
        Camera camera("Camera");
        camera.axisExchange = c.exchange;
        camera.world = WorldLookingAt({1, 2, 3}, {10, 2, 3}, {0, 0, 1});
        BillboardCamera& billboard = camera;
        billboard.RefreshBillboardView();
        ExpectVectorNear(c.position, D3DXVECTOR3(camera.GetPosition()));
        ExpectVectorNear(c.up, billboard.GetBillboardUpAxis());
        EXPECT_EQ(c.exchange, billboard.GetBillboardAxisSwap());
    }
}

TEST_F(CameraTest, SetPositionMovesTheCameraAndItsChildren)
{
    Camera camera("Camera");
    Object child("Child");
    child.local = D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 1, 1);
    Object::AddChild(&camera, &child);
    // No tree update follows, so the call itself must carry the move to the child: its offset (0,
    // 0, 1) puts it at (5, 6, 8).
    camera.SetPosition(5, 6, 7);
    ExpectVectorNear(D3DXVECTOR3(5, 6, 7), D3DXVECTOR3(camera.GetPosition()));
    ExpectVectorNear(D3DXVECTOR3(5, 6, 8), D3DXVECTOR3(child.GetWorldPosition()));
}

// The owner writes position and view; the pose of the world matrix does not count.
TEST_F(CameraTest, SimpleCameraUsesTheStoredPositionAndView)
{
    Camera source("Source");
    Object child("Child");
    Object::AddChild(&source, &child);
    source.world = WorldLookingAt({1, 2, 3}, {10, 2, 3}, {0, 0, 1});
    source.UpdateView();
    CSimpleCamera camera(source);
    // Outside the tree: moving the copy moves nothing of the source's.
    EXPECT_TRUE(camera.children.empty());
    EXPECT_EQ(nullptr, camera.parent);
    // The source's pose gives up = (0, 0, 1). The stored view set below has (0, 1, 0) in its up
    // column, so an up vector recomputed from it would fail the later check.
    const D3DXVECTOR3 up = camera.up;
    // Only x is written, so the expected (7, 0, 0) also shows that the source's position (1, 2, 3)
    // was not carried over.
    camera.position[0] = 7;
    D3DXMatrixTranslation(&camera.storedView, 0, 0, 5);
    camera.UpdateView();
    ExpectVectorNear(D3DXVECTOR3(7, 0, 0), D3DXVECTOR3(camera.GetPosition()));
    EXPECT_FLOAT_EQ(5, camera.view._43);
    ExpectVectorNear(up, camera.up);

    camera.mirror = true;
    camera.UpdateView();
    // Row vectors apply the factors left to right: reflect the world, apply the stored view, then
    // flip the result.
    const D3DXMATRIX expected = camera.mirrorMatrix * camera.storedView * camera.mirrorPostScale;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(expected.m[i / 4][i % 4], camera.view.m[i / 4][i % 4]) << i;
}
} // namespace
