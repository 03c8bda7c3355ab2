// What the skinning tests and the skinning benchmark build on: pack meshes whose vertices carry
// blend weights and bone indices, in a chosen vertex format, and the bone list that names them.
#pragma once

#include "ScenePack/Scene.pb.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace SkinFixture
{
const uint8_t kNoBone = 255;

struct SkinnedPoint
{
    D3DXVECTOR3 position;
    float weights[3];
    uint8_t bones[4];
    float u = 0, v = 0;
};

// The fields after position and blend data: a normal, a diffuse colour, texture sets.
const DWORD kNormalTex1 = D3DFVF_NORMAL | D3DFVF_TEX1;
const D3DXVECTOR3 kNormal(0, 1, 0);
const D3DCOLOR kDiffuse = 0xFF336699;

// Every point in the format XYZB4 | LASTBETA_UBYTE4 | rest: normal kNormal, diffuse kDiffuse,
// texture set k at (u + k, v + k); one triangle for each three points.
inline ScenePack::Mesh SkinnedMesh(const std::vector<SkinnedPoint>& points,
                                   const std::vector<std::pair<std::string, int>>& bones,
                                   DWORD rest = kNormalTex1)
{
    const DWORD sets = (rest & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT;
    std::string bytes;
    auto put = [&bytes](const void* data, size_t size)
    { bytes.append(static_cast<const char*>(data), size); };
    for (const SkinnedPoint& p : points)
    {
        put(&p.position, 12);
        put(p.weights, 12);
        put(p.bones, 4);
        if (rest & D3DFVF_NORMAL)
            put(&kNormal, 12);
        if (rest & D3DFVF_DIFFUSE)
            put(&kDiffuse, 4);
        for (DWORD k = 0; k < sets; ++k)
        {
            const float uv[2] = {p.u + k, p.v + k};
            put(uv, 8);
        }
    }
    std::vector<uint16_t> indices;
    for (size_t i = 0; i + 2 < points.size(); i += 3)
        for (size_t k = 0; k < 3; ++k)
            indices.push_back(static_cast<uint16_t>(i + k));
    ScenePack::Mesh message;
    message.set_materialname("Skin");
    message.set_vertexformat(static_cast<int32_t>(D3DFVF_XYZB4 | D3DFVF_LASTBETA_UBYTE4 | rest));
    message.set_numvertices(static_cast<int32_t>(points.size()));
    message.set_vertices(bytes);
    message.set_numindices(static_cast<int32_t>(indices.size()));
    message.set_indices(std::string(reinterpret_cast<const char*>(indices.data()),
                                    indices.size() * sizeof(uint16_t)));
    for (const auto& bone : bones)
    {
        ScenePack::Bone* entry = message.add_bone();
        entry->set_name(bone.first);
        entry->set_index(bone.second);
    }
    return message;
}

// count points two to a row in the xy plane, texture u along x and v along y, all weighed
// fully to one bone.
inline std::vector<SkinnedPoint> RigidPoints(size_t count, uint8_t bone)
{
    std::vector<SkinnedPoint> points;
    for (size_t i = 0; i < count; ++i)
        points.push_back({D3DXVECTOR3(float(i % 2), float(i / 2), 0),
                          {1, 0, 0},
                          {bone, kNoBone, kNoBone, kNoBone},
                          float(i % 2),
                          float(i / 2)});
    return points;
}
} // namespace SkinFixture
