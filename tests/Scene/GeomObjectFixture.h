// What the geometry-object tests build on: pack meshes of boxes, pack geometry objects made of
// them, a vector comparison, and a fixture over the test device with a scene that owns what the
// tests make.
#pragma once

#include "Graphics/GraphicsTest.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"
#include "ScenePack/Scene.pb.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace GeomObjectFixture
{
struct Vertex
{
    D3DXVECTOR3 position;
    D3DXVECTOR3 normal;
    float u, v;
};
const DWORD kFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

// A pack mesh of these vertices and triangles.
inline ScenePack::Mesh PackMesh(const std::vector<Vertex>& vertices,
                                const std::vector<uint16_t>& faces,
                                const std::string& material = "Stone")
{
    ScenePack::Mesh message;
    message.set_materialname(material);
    message.set_vertexformat(static_cast<int32_t>(kFvf));
    message.set_numvertices(static_cast<int32_t>(vertices.size()));
    message.set_vertices(std::string(reinterpret_cast<const char*>(vertices.data()),
                                     vertices.size() * sizeof(Vertex)));
    message.set_numindices(static_cast<int32_t>(faces.size()));
    message.set_indices(
        std::string(reinterpret_cast<const char*>(faces.data()), faces.size() * sizeof(uint16_t)));
    return message;
}

// A box's eight corners (normal pointing out of the centre, texture coordinates numbering them)
// and its twelve triangles.
inline ScenePack::Mesh BoxMesh(const D3DXVECTOR3& min, const D3DXVECTOR3& max,
                               const std::string& material = "Stone")
{
    std::vector<Vertex> vertices;
    for (int i = 0; i < 8; ++i)
    {
        const D3DXVECTOR3 p(i & 1 ? max.x : min.x, i & 2 ? max.y : min.y, i & 4 ? max.z : min.z);
        const D3DXVECTOR3 n(i & 1 ? 1.0f : -1.0f, i & 2 ? 1.0f : -1.0f, i & 4 ? 1.0f : -1.0f);
        vertices.push_back({p, n, float(i), 0.5f});
    }
    return PackMesh(vertices, {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                               2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5},
                    material);
}

// One mesh frame a time entry (milliseconds), each frame holding the given meshes.
inline ScenePack::GeomObject PackObject(const std::string& name,
                                        const std::vector<ScenePack::Mesh>& meshes,
                                        const std::vector<int>& frameTimes = {0})
{
    ScenePack::GeomObject message;
    message.mutable_object()->set_name(name);
    for (int time : frameTimes)
    {
        ScenePack::MeshFrame* frame = message.add_meshframe();
        frame->set_time(time);
        for (const ScenePack::Mesh& mesh : meshes)
            *frame->add_mesh() = mesh;
    }
    return message;
}

inline D3DXMATRIX Translation(float x, float y, float z)
{
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    return m;
}

inline void ExpectVectorNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual,
                             const std::string& what, float tolerance = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// The device reset and a scene that deletes every object registered with it.
class GeomObjectTest : public GraphicsTest
{
protected:
    void SetUp() override
    {
        GraphicsTest::SetUp();
        scene = std::make_unique<Scene>(device);
    }
    void TearDown() override
    {
        scene.reset();
        cache->ClearCurrentLights();
    }

    // A pack object of box meshes, registered with the scene.
    GeomObject* AddBoxes(const std::string& name, const std::vector<ScenePack::Mesh>& meshes)
    {
        GeomObject* object = new GeomObject(PackObject(name, meshes), scene.get());
        scene->AddObject(object);
        return object;
    }

    std::unique_ptr<Scene> scene;
};
} // namespace GeomObjectFixture
