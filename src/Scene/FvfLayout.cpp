// FvfLayout: the offsets of a flexible vertex format's fields, in the order Direct3D lays them.
#include "Scene/FvfLayout.h"

#include <d3dx9mesh.h>

#include <algorithm>

FvfLayout::FvfLayout(DWORD format)
    : fvf(format), vertexSize(D3DXGetFVFVertexSize(format)),
      hasPosition((format & D3DFVF_POSITION_MASK) == D3DFVF_XYZ),
      hasNormal((format & D3DFVF_NORMAL) != 0), hasDiffuse((format & D3DFVF_DIFFUSE) != 0),
      hasSpecular((format & D3DFVF_SPECULAR) != 0),
      textureSets(
          std::min<UINT>((format & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT, kMaxTextureSets))
{
    // Blend weights and their index bytes belong to the position.
    UINT offset = D3DXGetFVFVertexSize(
        format & (D3DFVF_POSITION_MASK | D3DFVF_LASTBETA_UBYTE4 | D3DFVF_LASTBETA_D3DCOLOR));
    normalOffset = offset;
    if (hasNormal)
        offset += 12;
    if (format & D3DFVF_PSIZE)
        offset += 4;
    diffuseOffset = offset;
    if (hasDiffuse)
        offset += 4;
    specularOffset = offset;
    if (hasSpecular)
        offset += 4;
    static const UINT kFloats[4] = {2, 3, 4, 1};
    for (UINT set = 0; set < textureSets; ++set)
    {
        textureFloats[set] = kFloats[(format >> (16 + 2 * set)) & 3];
        textureOffsets[set] = offset;
        offset += TextureSetBytes(set);
    }
}
