// The CPU skinning loops and their records: bind-pose vertices in world space, blended by up to
// four matrices of a bone palette into a mesh's vertices and its tangent frames.
#pragma once

#include "Scene/FvfLayout.h"

#include <d3dx9math.h>

#include <cstddef>
#include <cstdint>

// One vertex in its bind pose. Only the first influenceCount (weight, bone) pairs are used: the
// pairs whose bone index is not kNoBone, moved to the front in their order.
struct alignas(16) SkinVertex
{
    static constexpr uint8_t kNoBone = 255;

    float position[4]; // w 1
    float normal[4];   // w 0
    float weights[4];  // normalised to sum 1
    float texture0[2];
    int32_t influenceCount = 0;
    uint8_t bones[4] = {kNoBone, kNoBone, kNoBone, kNoBone};
};
static_assert(sizeof(SkinVertex) == 64, "one short record a cache line");

// The record of meshes with two texture sets or more.
struct alignas(16) LongSkinVertex : SkinVertex
{
    float texture1[2];
    float texture2[2];
};
static_assert(sizeof(LongSkinVertex) == 80, "the short record and two texture sets");

enum class SkinRecordForm
{
    Short,
    Long,
};

// A vertex's tangent frame as the tangent stream holds it.
struct alignas(16) TangentFrame
{
    float tangent[4];
    float binormal[4];
};
static_assert(sizeof(TangentFrame) == 32, "the tangent stream's record");

// Weights w0, w1, w2 and the fourth, 1 - (w0 + w1 + w2), divided by their sum, with the pairs
// of the bones that are not kNoBone as the vertex's influences.
void SetSkinWeights(SkinVertex& vertex, const float weights[3], const uint8_t bones[4]);

// Writes each vertex's blended position and normal, and its texture sets, at their offsets in
// the destination format; everything else there stays. A vertex without influences, or whose
// blended matrix has no weight left in _44, is written in its bind pose. The palette holds
// 255 matrices, 16-byte aligned.
void SkinVertices(size_t count, const void* skinVertices, SkinRecordForm form, uint8_t* destination,
                  const FvfLayout& destinationLayout, const D3DXMATRIX* palette);
// The same, also carrying each bind-pose tangent frame into the destination records.
void SkinVerticesWithTangents(size_t count, const void* skinVertices, SkinRecordForm form,
                              uint8_t* destination, const FvfLayout& destinationLayout,
                              const D3DXMATRIX* palette, const TangentFrame* frames,
                              TangentFrame* destinationFrames);
