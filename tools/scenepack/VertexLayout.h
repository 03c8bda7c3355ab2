// Mesh data in memory and its encoding as a Direct3D 9 flexible vertex format: the format
// code, the tightly packed little-endian vertices and the 16-bit triangle-list indices.
#pragma once

#include "Math3D.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace scenepack
{

// D3DFVF bits used by the packs.
constexpr uint32_t kFvfXyz = 0x002;
constexpr uint32_t kFvfXyzB4 = 0x00c;
constexpr uint32_t kFvfNormal = 0x010;
constexpr uint32_t kFvfDiffuse = 0x040;
constexpr uint32_t kFvfSpecular = 0x080;
constexpr uint32_t kFvfTexCountShift = 8;
constexpr uint32_t kFvfLastBetaUByte4 = 0x1000;

constexpr size_t kMaxVertices = 65535;
constexpr size_t kMaxTexCoordSets = 8;
constexpr uint8_t kNoBone = 255;

// One texture-coordinate set: `size` floats (1 to 4) a vertex.
struct TexCoordSet
{
    int size = 2;
    std::vector<float> values;
};

// Every per-vertex array is empty or holds one entry a vertex.
struct MeshData
{
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<uint32_t> colors;         // D3DCOLOR, 0xAARRGGBB
    std::vector<uint32_t> specularColors; // D3DCOLOR
    std::vector<TexCoordSet> texCoordSets;
    std::vector<std::array<float, 3>> blendWeights;
    std::vector<std::array<uint8_t, 4>> boneIndices;
    std::vector<uint16_t> indices; // three a triangle
};

uint32_t VertexFormat(const MeshData& mesh);
size_t VertexSize(uint32_t format);
// The vertices in the layout of VertexFormat(mesh).
std::string EncodeVertices(const MeshData& mesh);
std::string EncodeIndices(const std::vector<uint16_t>& indices);

uint32_t PackColor(const std::vector<float>& rgba);

} // namespace scenepack
