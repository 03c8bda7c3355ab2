// Vertex layouts, generated shapes and transforms, checked the way the renderer reads them:
// Direct3D vertex formats, cameras that look along -z with a view that flips z, counter-
// clockwise culling.
#include "Math3D.h"
#include "Shapes.h"
#include "VertexLayout.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

using namespace scenepack;

namespace
{
// Positions alone, which is the least VertexFormat and EncodeVertices are given here. Whatever a
// test adds must cover both vertices: two entries per attribute list, or twice the set's size in
// texture coordinates.
MeshData TwoVertices()
{
    MeshData mesh;
    mesh.positions = {{1, 2, 3}, {4, 5, 6}};
    return mesh;
}

TexCoordSet Set(int size)
{
    TexCoordSet set;
    set.size = size;
    for (int i = 0; i < 2 * size; ++i)
    {
        set.values.push_back(0.5f + i);
    }
    return set;
}

float FloatAt(const std::string& bytes, size_t offset)
{
    // Copied rather than read through a cast pointer, since the bytes of a string need not be
    // aligned for a float. The offset is not checked: four bytes must follow it.
    float value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

uint32_t WordAt(const std::string& bytes, size_t offset)
{
    uint32_t value;
    std::memcpy(&value, bytes.data() + offset, sizeof(value));
    return value;
}

// One vertex layout: add fills in the attributes on top of TwoVertices, and format and stride are
// what must come out. The name becomes part of the test's name, so it has to be unique and made of
// letters and digits.
struct LayoutCase
{
    const char* name;
    std::function<void(MeshData*)> add;
    uint32_t format;
    size_t stride;
};

class VertexLayoutTest : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P(VertexLayoutTest, FormatCodeAndStrideMatchTheEncodedBytes)
{
    MeshData mesh = TwoVertices();
    GetParam().add(&mesh);
    EXPECT_EQ(GetParam().format, VertexFormat(mesh));
    // The size is worked out from the format code alone, while the next check measures the encoded
    // bytes, so a code that leaves out an attribute the encoder writes shows up here.
    EXPECT_EQ(GetParam().stride, VertexSize(VertexFormat(mesh)));
    EXPECT_EQ(2 * GetParam().stride, EncodeVertices(mesh).size());
}

void AddNormals(MeshData* m)
{
    m->normals = {{0, 0, 1}, {0, 1, 0}};
}

void AddSkin(MeshData* m)
{
    // Three weights per vertex go with four bone indices. In the vertex they take 12 bytes and one
    // packed 4-byte word, directly behind the position.
    m->blendWeights = {{1, 0, 0}, {0.5f, 0.5f, 0}};
    m->boneIndices = {{3, kNoBone, kNoBone, kNoBone}, {1, 2, kNoBone, kNoBone}};
}

// The first four are the layouts of the shipped packs.
INSTANTIATE_TEST_SUITE_P(
    Layouts, VertexLayoutTest,
    ::testing::Values(LayoutCase{"PositionNormal", AddNormals, 0x12, 24},
                      LayoutCase{"OneTexSet",
                                 [](MeshData* m)
                                 {
                                     AddNormals(m);
                                     m->texCoordSets = {Set(2)};
                                 },
                                 0x112, 32},
                      LayoutCase{"TwoTexSets",
                                 [](MeshData* m)
                                 {
                                     AddNormals(m);
                                     m->texCoordSets = {Set(2), Set(2)};
                                 },
                                 0x212, 40},
                      LayoutCase{"Skinned",
                                 [](MeshData* m)
                                 {
                                     // 0x111c is four blend values (0x00c) with the last one
                                     // holding packed indices (0x1000), a normal (0x010) and one
                                     // texture set (0x100). The stride is 12 + 12 + 4 + 12 + 8 =
                                     // 48.
                                     AddSkin(m);
                                     AddNormals(m);
                                     m->texCoordSets = {Set(2)};
                                 },
                                 0x111c, 48},
                      LayoutCase{"Colours",
                                 [](MeshData* m)
                                 {
                                     m->colors = {1, 2};
                                     m->specularColors = {3, 4};
                                 },
                                 0xc2, 20},
                      LayoutCase{"SizedSets",
                                 [](MeshData* m) {
                                     // Direct3D keeps two bits per set from bit 16 upwards, and
                                     // two coordinates is the code 0. One, three and four
                                     // coordinates are the codes 3, 1 and 2, hence the shifts by
                                     // 16, 18 and 20 in the expected format.
                                     m->texCoordSets = {Set(1), Set(3), Set(4)};
                                 },
                                 0x2 | 0x300 | (3u << 16) | (1u << 18) | (2u << 20),
                                 12 + 4 + 12 + 16}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

TEST(VertexLayout, AttributesFollowTheDirect3DOrder)
{
    MeshData mesh = TwoVertices();
    AddSkin(&mesh);
    AddNormals(&mesh);
    mesh.colors = {0x11223344, 0x55667788};
    mesh.specularColors = {0x99aabbcc, 0xddeeff00};
    mesh.texCoordSets = {Set(2), Set(3)};
    const std::string bytes = EncodeVertices(mesh);
    // Every attribute is present, so this is 12 + 12 + 4 + 12 + 4 + 4 + 8 + 12 = 68. Looking at
    // the second vertex checks the stride along with the offsets inside a vertex.
    const size_t v = VertexSize(VertexFormat(mesh)); // the second vertex
    EXPECT_EQ(4.0f, FloatAt(bytes, v + 0));
    EXPECT_EQ(0.5f, FloatAt(bytes, v + 12)); // weights
    EXPECT_EQ(0.0f, FloatAt(bytes, v + 20));
    EXPECT_EQ(0xffff0201u, WordAt(bytes, v + 24)); // bone indices 1, 2, none, none
    EXPECT_EQ(1.0f, FloatAt(bytes, v + 32));       // normal (0, 1, 0)
    EXPECT_EQ(0x55667788u, WordAt(bytes, v + 40));
    EXPECT_EQ(0xddeeff00u, WordAt(bytes, v + 44));
    EXPECT_EQ(2.5f, FloatAt(bytes, v + 48)); // set 0, second vertex: 2.5, 3.5
    EXPECT_EQ(3.5f, FloatAt(bytes, v + 56)); // set 1, second vertex: 3.5, 4.5, 5.5
    EXPECT_EQ(5.5f, FloatAt(bytes, v + 64));
    EXPECT_EQ(v + 68, bytes.size());
}

// What the renderer's camera does with its world matrix: view = inverse of the world matrix
// with its third row negated.
Mat4 RendererView(const Mat4& cameraWorld)
{
    Mat4 flipped = cameraWorld;
    // Elements 8 to 11 are the third row, the camera's backward axis. Negating it makes points
    // ahead of the camera come out with positive z in view space.
    for (int i = 8; i < 12; ++i)
    {
        flipped[i] = -flipped[i];
    }
    return Inverse(flipped);
}

Vec3 Center(const MeshData& mesh)
{
    Vec3 sum{0, 0, 0};
    for (const Vec3& p : mesh.positions)
    {
        sum = Add(sum, p);
    }
    // The mesh must have at least one vertex. In the box each corner is counted once per face it
    // belongs to, so the mean is still the middle.
    return Scale(sum, 1.0f / mesh.positions.size());
}

// Every triangle facing the camera must be clockwise on screen (kept by counter-clockwise
// culling), every other one counter-clockwise.
void ExpectFrontFacesClockwise(const MeshData& mesh, const Vec3& eye, const Vec3& up)
{
    Mat4 camera;
    // A failed ASSERT leaves only this helper; the calling test goes on with its next eye.
    ASSERT_TRUE(LookAt(eye, Center(mesh), up, &camera));
    const Mat4 view = RendererView(camera);
    int facing = 0;
    for (size_t t = 0; t < mesh.indices.size(); t += 3)
    {
        Vec3 screen[3];
        for (int k = 0; k < 3; ++k)
        {
            const Vec3 p = TransformPoint(mesh.positions[mesh.indices[t + k]], view);
            ASSERT_GT(p[2], 0) << "behind the camera";
            screen[k] = {p[0] / p[2], p[1] / p[2], 0};
        }
        // Twice the signed area with y pointing up, negative for clockwise corners: (0,0), (0,1),
        // (1,0) gives 0 * 0 - 1 * 1 = -1.
        const float area = Cross(Subtract(screen[1], screen[0]), Subtract(screen[2], screen[0]))[2];
        const Vec3& corner = mesh.positions[mesh.indices[t]];
        // The first corner's normal stands for the whole triangle, which holds only for
        // flat-shaded shapes such as the box and the plane.
        const Vec3& normal = mesh.normals[mesh.indices[t]];
        const bool facesCamera = Dot(normal, Subtract(eye, corner)) > 0;
        EXPECT_EQ(facesCamera, area < 0)
            << "triangle " << t / 3 << " seen from " << eye[0] << "," << eye[1] << "," << eye[2];
        facing += facesCamera;
    }
    // Without this, a mesh with no triangle turned towards the eye, or with none at all, would
    // pass unnoticed.
    EXPECT_GT(facing, 0);
}

TEST(Shapes, BoxFacesAreDrawnFromOutsideFromEverySide)
{
    const MeshData box = MakeBox({2, 4, 6}, {{10, 20, 30}, {1, 1}, 1});
    // Four corners for each of six faces, not eight shared ones, because each face needs its own
    // normals; two triangles a face give 36 indices.
    EXPECT_EQ(24u, box.positions.size());
    EXPECT_EQ(36u, box.indices.size());
    const Vec3 c{10, 20, 30};
    for (size_t i = 0; i < box.positions.size(); ++i)
    {
        EXPECT_GT(Dot(box.normals[i], Subtract(box.positions[i], c)), 0) << "vertex " << i;
    }
    // Offsets from the box's centre, one mainly along each axis direction. None is parallel to the
    // up vector (0, 0, 1), for which LookAt would fail.
    const Vec3 eyes[] = {{25, 3, 5}, {-25, 3, 5}, {3, 25, 5}, {3, -25, 5}, {3, 5, 25}, {3, 5, -25}};
    for (const Vec3& eye : eyes)
    {
        ExpectFrontFacesClockwise(box, Add(c, eye), {0, 0, 1});
    }
}

TEST(Shapes, PlaneFacesUpwardsWithTheImageUpright)
{
    const MeshData plane = MakePlane(4, 2, {{0, 0, 0}, {3, 1}, 2});
    ExpectFrontFacesClockwise(plane, {1, -2, 10}, {0, 1, 0});
    ASSERT_EQ(2u, plane.texCoordSets.size());
    for (size_t i = 0; i < plane.positions.size(); ++i)
    {
        // Seen from above with +y up: u grows to the right, v downwards (Direct3D's image v).
        const float u = plane.texCoordSets[1].values[2 * i];
        // The second set is checked, so the 3 x 1 tiling must reach it too. The corner (2, 1)
        // gives u = 4 / 4 * 3 = 3 and v = 0.
        const float v = plane.texCoordSets[1].values[2 * i + 1];
        EXPECT_FLOAT_EQ((plane.positions[i][0] + 2) / 4 * 3, u);
        EXPECT_FLOAT_EQ((1 - plane.positions[i][1]) / 2, v);
        EXPECT_EQ(0, plane.positions[i][2]);
    }
}

void ExpectNear(const Vec3& expected, const Vec3& actual)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(expected[i], actual[i], 1e-5) << "component " << i;
    }
}

TEST(Transforms, ScaleThenRotationsInXYZOrderThenTranslation)
{
    // (1, 0, 0) is scaled to (2, 0, 0), turned about z to (0, 2, 0) and then moved to (10, 2, 0).
    // Moving before the other steps would scale and turn the offset as well.
    ExpectNear({10, 2, 0},
               TransformPoint({1, 0, 0}, ComposeTransform({10, 0, 0}, {0, 0, 90}, {2, 2, 2})));
    // About x first turns +y into +z, about y then turns +z into +x.
    ExpectNear({1, 0, 0},
               TransformPoint({0, 1, 0}, ComposeTransform({0, 0, 0}, {90, 90, 0}, {1, 1, 1})));
}

TEST(Transforms, LookAtCameraSeesItsTargetAheadAndItsUpUp)
{
    const Vec3 eye{-30, -40, 20};
    const Vec3 target{5, 10, 2};
    Mat4 camera;
    ASSERT_TRUE(LookAt(eye, target, {0, 0, 1}, &camera));
    const Mat4 view = RendererView(camera);
    const Vec3 ahead = TransformPoint(target, view);
    EXPECT_NEAR(0, ahead[0], 1e-4);
    EXPECT_NEAR(0, ahead[1], 1e-4);
    // The target lies on the view axis at its full distance, about 63.6, and positive because of
    // the flipped row.
    EXPECT_NEAR(Length(Subtract(target, eye)), ahead[2], 1e-3);
    // The camera looks slightly down, so 5 units of world height appear as about 4.8 along the
    // view's y axis.
    EXPECT_GT(TransformPoint(Add(target, {0, 0, 5}), view)[1], 4);
    // The matrix itself is a rotation, not a mirror image: right x up = back.
    const Vec3 right{camera[0], camera[1], camera[2]};
    const Vec3 up{camera[4], camera[5], camera[6]};
    ExpectNear({camera[8], camera[9], camera[10]}, Cross(right, up));
    // No orientation exists when the eye is on the target, nor when the view runs along the up
    // vector, which leaves the right axis undefined. LookAt reports both by returning false.
    EXPECT_FALSE(LookAt(eye, eye, {0, 0, 1}, &camera));
    EXPECT_FALSE(LookAt({0, 0, 0}, {0, 0, 5}, {0, 0, 1}, &camera));
}

// The renderer's camera reads near, far, field of view and aspect back from the matrix.
TEST(Transforms, ProjectionsReadBackAsTheCameraReadsThem)
{
    const Mat4 p = Perspective(50, 16.0f / 9, 2, 800);
    // With p[10] = far / (far - near) and p[14] = -near * p[10], the quotient is far again. 1 -
    // p[10] is only about -0.0025 here, which magnifies float rounding and calls for the wide
    // tolerance.
    const float farPlane = p[14] / (1 - p[10]);
    EXPECT_NEAR(800, farPlane, 0.05);
    EXPECT_NEAR(2, farPlane - farPlane / p[10], 1e-3);
    EXPECT_NEAR(50, Degrees(2 * std::atan(1 / p[5])), 1e-4);
    EXPECT_NEAR(16.0 / 9, p[5] / p[0], 1e-6);
    // This copies view z into w, so the divide is by a positive number for points ahead, matching
    // RendererView.
    EXPECT_EQ(1, p[11]);

    const Mat4 o = Orthographic(40, 30, 5, 105);
    // A perspective matrix has 0 here, so a positive value marks the orthographic kind.
    EXPECT_GT(o[15], 0);
    EXPECT_NEAR(40, 2 / o[0], 1e-4);
    // o[10] is 1 / (105 - 5) = 0.01 and o[14] is -0.05, giving near 5; the depth range 1 / o[10] =
    // 100 added to it gives far 105.
    const float nearPlane = -o[14] / o[10];
    EXPECT_NEAR(5, nearPlane, 1e-4);
    EXPECT_NEAR(105, 1 / o[10] + nearPlane, 1e-3);
}
} // namespace
