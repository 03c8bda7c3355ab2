// Box and plane meshes built from quads.
#include "Shapes.h"

namespace scenepack
{
namespace
{
// A face seen from outside: normal towards the viewer, right and up at half the face's size.
struct Quad
{
    Vec3 center;
    Vec3 normal;
    Vec3 right;
    Vec3 up;
};

void AddQuad(const Quad& quad, const ShapeOptions& options, MeshData* mesh)
{
    const auto first = static_cast<uint16_t>(mesh->positions.size());
    // Top left, top right, bottom left, bottom right; the texture's v runs downwards.
    const float corners[4][2] = {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}};
    for (const auto& corner : corners)
    {
        const Vec3 offset = Add(Scale(quad.right, corner[0]), Scale(quad.up, corner[1]));
        mesh->positions.push_back(Add(quad.center, offset));
        mesh->normals.push_back(quad.normal);
        for (TexCoordSet& set : mesh->texCoordSets)
        {
            set.values.push_back((corner[0] + 1) / 2 * options.uvScale[0]);
            set.values.push_back((1 - corner[1]) / 2 * options.uvScale[1]);
        }
    }
    // Top left, top right, bottom right and top left, bottom right, bottom left: clockwise.
    const uint16_t order[6] = {0, 1, 3, 0, 3, 2};
    for (uint16_t index : order)
    {
        mesh->indices.push_back(static_cast<uint16_t>(first + index));
    }
}

MeshData EmptyShape(const ShapeOptions& options)
{
    MeshData mesh;
    mesh.texCoordSets.resize(options.texCoordSets);
    return mesh;
}
} // namespace

MeshData MakeBox(const Vec3& size, const ShapeOptions& options)
{
    const Vec3 h = Scale(size, 0.5f);
    // Each face's right x up is its normal, so each is seen from outside as listed.
    const Quad faces[6] = {
        {{0, 0, h[2]}, {0, 0, 1}, {h[0], 0, 0}, {0, h[1], 0}},
        {{0, 0, -h[2]}, {0, 0, -1}, {h[0], 0, 0}, {0, -h[1], 0}},
        {{h[0], 0, 0}, {1, 0, 0}, {0, h[1], 0}, {0, 0, h[2]}},
        {{-h[0], 0, 0}, {-1, 0, 0}, {0, -h[1], 0}, {0, 0, h[2]}},
        {{0, h[1], 0}, {0, 1, 0}, {-h[0], 0, 0}, {0, 0, h[2]}},
        {{0, -h[1], 0}, {0, -1, 0}, {h[0], 0, 0}, {0, 0, h[2]}},
    };
    MeshData mesh = EmptyShape(options);
    for (Quad face : faces)
    {
        face.center = Add(face.center, options.center);
        AddQuad(face, options, &mesh);
    }
    return mesh;
}

MeshData MakePlane(float width, float height, const ShapeOptions& options)
{
    MeshData mesh = EmptyShape(options);
    AddQuad({options.center, {0, 0, 1}, {width / 2, 0, 0}, {0, height / 2, 0}}, options, &mesh);
    return mesh;
}

} // namespace scenepack
