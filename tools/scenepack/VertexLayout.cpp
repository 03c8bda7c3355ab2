// Vertex-format codes and the byte layout of pack vertices, in the order Direct3D defines:
// position, blend weights and bone indices, normal, diffuse, specular, texture coordinates.
#include "VertexLayout.h"

#include <algorithm>
#include <cmath>

namespace scenepack
{
namespace
{
// D3DFVF_TEXCOORDSIZEn codes by size; size 2 is the format's default and codes as 0.
uint32_t TexCoordSizeBits(int size, size_t set)
{
    static const uint32_t kCodes[] = {0, 3, 0, 1, 2};
    return kCodes[size] << (16 + 2 * set);
}

int TexCoordSize(uint32_t format, size_t set)
{
    static const int kSizes[] = {2, 3, 4, 1};
    return kSizes[(format >> (16 + 2 * set)) & 3];
}

bool Skinned(const MeshData& mesh)
{
    return !mesh.blendWeights.empty();
}

void Append(std::string* bytes, const void* data, size_t size)
{
    bytes->append(static_cast<const char*>(data), size);
}

void AppendFloats(std::string* bytes, const float* values, size_t count)
{
    // The packs are little-endian, like every machine this tool runs on.
    Append(bytes, values, count * sizeof(float));
}

void AppendVertex(const MeshData& mesh, size_t i, std::string* bytes)
{
    AppendFloats(bytes, mesh.positions[i].data(), 3);
    if (Skinned(mesh))
    {
        AppendFloats(bytes, mesh.blendWeights[i].data(), 3);
        Append(bytes, mesh.boneIndices[i].data(), 4);
    }
    if (!mesh.normals.empty())
    {
        AppendFloats(bytes, mesh.normals[i].data(), 3);
    }
    if (!mesh.colors.empty())
    {
        Append(bytes, &mesh.colors[i], 4);
    }
    if (!mesh.specularColors.empty())
    {
        Append(bytes, &mesh.specularColors[i], 4);
    }
    for (const TexCoordSet& set : mesh.texCoordSets)
    {
        AppendFloats(bytes, &set.values[i * set.size], set.size);
    }
}
} // namespace

uint32_t VertexFormat(const MeshData& mesh)
{
    // Skinned vertices always carry three weights and four byte indices, the one blend layout
    // the renderer splits off.
    uint32_t format = Skinned(mesh) ? (kFvfXyzB4 | kFvfLastBetaUByte4) : kFvfXyz;
    format |= mesh.normals.empty() ? 0 : kFvfNormal;
    format |= mesh.colors.empty() ? 0 : kFvfDiffuse;
    format |= mesh.specularColors.empty() ? 0 : kFvfSpecular;
    format |= static_cast<uint32_t>(mesh.texCoordSets.size()) << kFvfTexCountShift;
    for (size_t set = 0; set < mesh.texCoordSets.size(); ++set)
    {
        format |= TexCoordSizeBits(mesh.texCoordSets[set].size, set);
    }
    return format;
}

size_t VertexSize(uint32_t format)
{
    size_t size = 12;
    if ((format & 0xe) == kFvfXyzB4)
    {
        size += 16;
    }
    size += (format & kFvfNormal) ? 12 : 0;
    size += (format & kFvfDiffuse) ? 4 : 0;
    size += (format & kFvfSpecular) ? 4 : 0;
    const size_t sets = (format >> kFvfTexCountShift) & 0xf;
    for (size_t set = 0; set < sets; ++set)
    {
        size += 4 * TexCoordSize(format, set);
    }
    return size;
}

std::string EncodeVertices(const MeshData& mesh)
{
    std::string bytes;
    bytes.reserve(mesh.positions.size() * VertexSize(VertexFormat(mesh)));
    for (size_t i = 0; i < mesh.positions.size(); ++i)
    {
        AppendVertex(mesh, i, &bytes);
    }
    return bytes;
}

std::string EncodeIndices(const std::vector<uint16_t>& indices)
{
    std::string bytes;
    Append(&bytes, indices.data(), indices.size() * sizeof(uint16_t));
    return bytes;
}

uint32_t PackColor(const std::vector<float>& rgba)
{
    auto channel = [&](size_t i)
    {
        const float value = std::clamp(rgba[i], 0.0f, 1.0f);
        return static_cast<uint32_t>(std::lround(value * 255));
    };
    return (channel(3) << 24) | (channel(0) << 16) | (channel(1) << 8) | channel(2);
}

} // namespace scenepack
