// The water surface mesh: world-space positions copied once from the object's first mesh, the
// rest of each vertex unchanged, one draw of it, and the objects it cannot be built from.
#include "RenderFeatures/WaterSurfaceMesh.h"

#include "Scene/GeomObjectFixture.h"

using namespace GeomObjectFixture;

namespace
{
class WaterSurfaceMeshTest : public GeomObjectTest
{
protected:
    uint64_t DrawCalls() { return cache->GetStatistics().drawCalls; }

    // One draw of the mesh with its own vertex format; the draw calls it made.
    uint64_t DrawOnce(WaterSurfaceMesh& mesh)
    {
        const uint64_t before = DrawCalls();
        EXPECT_EQ(S_OK, device->BeginScene());
        device->SetFVF(mesh.GetFVF());
        device->SetVertexShader(nullptr);
        mesh.Draw();
        device->EndScene();
        return DrawCalls() - before;
    }
};

TEST_F(WaterSurfaceMeshTest, HoldsTheVerticesInWorldSpaceAsTheObjectStoodAtBuild)
{
    GeomObject* water =
        AddBoxes("Water_01", {BoxMesh(D3DXVECTOR3(-1, -2, -3), D3DXVECTOR3(1, 2, 3))});
    D3DXMATRIX rotation, world;
    D3DXMatrixRotationZ(&rotation, D3DX_PI / 2);
    world = rotation * Translation(10, 20, 30);
    water->UpdateWorld(world);

    WaterSurfaceMesh surface;
    ASSERT_EQ(S_OK, surface.Build(water));
    EXPECT_EQ(kFvf, surface.GetFVF());
    EXPECT_EQ(8u, surface.GetVertexCount());
    EXPECT_EQ(12u, surface.GetTriangleCount());
    ASSERT_EQ(sizeof(Vertex), surface.GetStride());
    ExpectVectorNear(D3DXVECTOR3(10, 20, 30), surface.GetPosition(), "position");

    // Moving the object afterwards leaves the surface where it was.
    water->UpdateWorld(Translation(-50, 0, 0));
    const Mesh& source = *water->GetMesh(0);
    const Vertex* built = reinterpret_cast<const Vertex*>(surface.GetVertexData());
    const Vertex* local = reinterpret_cast<const Vertex*>(source.vertexData->data());
    for (uint32_t i = 0; i < surface.GetVertexCount(); ++i)
    {
        D3DXVECTOR3 expected;
        D3DXVec3TransformCoord(&expected, &local[i].position, &world);
        ExpectVectorNear(expected, built[i].position, "vertex " + std::to_string(i));
        // Only the position moves to world space.
        ExpectVectorNear(local[i].normal, built[i].normal, "normal " + std::to_string(i));
        EXPECT_EQ(local[i].u, built[i].u);
        EXPECT_EQ(local[i].v, built[i].v);
    }
    EXPECT_EQ(1u, DrawOnce(surface));
}

TEST_F(WaterSurfaceMeshTest, AnObjectWithNothingToCopyFailsAndDrawsNothing)
{
    GeomObject* empty = new GeomObject("Water_Empty");
    scene->AddObject(empty);
    ScenePack::Mesh noVertices = BoxMesh(D3DXVECTOR3(0, 0, 0), D3DXVECTOR3(1, 1, 1));
    noVertices.set_numvertices(0);
    noVertices.clear_vertices();
    noVertices.set_numindices(0);
    noVertices.clear_indices();
    GeomObject* hollow = AddBoxes("Water_Hollow", {noVertices});

    for (GeomObject* object : {empty, hollow, static_cast<GeomObject*>(nullptr)})
    {
        const std::string what = object ? object->GetName() : "no object";
        WaterSurfaceMesh surface;
        EXPECT_EQ(E_FAIL, surface.Build(object)) << what;
        EXPECT_EQ(nullptr, surface.GetVertexData()) << what;
        EXPECT_EQ(0u, DrawOnce(surface)) << what;
        if (object)
        {
            EXPECT_NE(std::string::npos, NewLog().find(object->GetName())) << NewLog();
        }
    }
}
} // namespace
