// FvfLayout: where the fields of a Direct3D flexible vertex format lie within one vertex.
#pragma once

#include <d3d9.h>

struct FvfLayout
{
    static constexpr UINT kMaxTextureSets = 8;

    explicit FvfLayout(DWORD fvf);

    // Bytes of texture set k's coordinates: one to four floats.
    UINT TextureSetBytes(UINT set) const { return textureFloats[set] * 4; }

    DWORD fvf;
    UINT vertexSize;
    // A plain three-float position (D3DFVF_XYZ) at the start of the vertex.
    bool hasPosition;
    bool hasNormal;
    bool hasDiffuse;
    bool hasSpecular;
    UINT textureSets;
    UINT textureFloats[kMaxTextureSets] = {};
    // Offsets in bytes; a field the format lacks has the offset where it would stand.
    UINT normalOffset;
    UINT diffuseOffset;
    UINT specularOffset;
    UINT textureOffsets[kMaxTextureSets] = {};
};
