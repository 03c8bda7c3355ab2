// The CPU skinning loops: per vertex one blended 4x4 matrix from the palette, in four-float
// vector arithmetic over the aligned bind-pose records.
#include "Scene/SkinVertices.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr float kEpsilon = 1.1920929e-7f;

inline __m128 SplatX(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(0, 0, 0, 0));
}
inline __m128 SplatY(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(1, 1, 1, 1));
}
inline __m128 SplatZ(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(2, 2, 2, 2));
}

// The weighted sum of the influences' palette matrices, row by row; false when the vertex keeps
// its bind pose: it has no influence, or its weights cancel so that _44 (their sum for affine
// palettes) leaves nothing to divide by.
inline bool BlendMatrix(const SkinVertex& vertex, const D3DXMATRIX* palette, __m128 rows[4],
                        float& m44)
{
    if (vertex.influenceCount <= 0)
        return false;
    const float* m = &palette[vertex.bones[0]]._11;
    __m128 weight = _mm_set1_ps(vertex.weights[0]);
    for (int r = 0; r < 4; ++r)
        rows[r] = _mm_mul_ps(weight, _mm_load_ps(m + 4 * r));
    for (int k = 1; k < vertex.influenceCount; ++k)
    {
        m = &palette[vertex.bones[k]]._11;
        weight = _mm_set1_ps(vertex.weights[k]);
        for (int r = 0; r < 4; ++r)
            rows[r] = _mm_add_ps(rows[r], _mm_mul_ps(weight, _mm_load_ps(m + 4 * r)));
    }
    m44 = _mm_cvtss_f32(_mm_shuffle_ps(rows[3], rows[3], _MM_SHUFFLE(3, 3, 3, 3)));
    return std::fabs(m44) >= kEpsilon;
}

// x * row 1 + y * row 2 + z * row 3: a direction by the upper three rows, all four components.
inline __m128 TransformDirection(__m128 d, const __m128 rows[4])
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(SplatX(d), rows[0]), _mm_mul_ps(SplatY(d), rows[1])),
                      _mm_mul_ps(SplatZ(d), rows[2]));
}

inline void StoreXyz(uint8_t* to, __m128 v)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    std::memcpy(to, lanes, 3 * sizeof(float));
}

// A set narrower than two floats takes only the floats it has.
inline void WriteTextureSet(uint8_t* vertex, const FvfLayout& layout, UINT set, const float* uv)
{
    if (set < layout.textureSets)
        std::memcpy(vertex + layout.textureOffsets[set], uv,
                    std::min<UINT>(2 * sizeof(float), layout.TextureSetBytes(set)));
}

inline void WriteTextureSets(const SkinVertex& from, uint8_t* vertex, const FvfLayout& layout)
{
    WriteTextureSet(vertex, layout, 0, from.texture0);
}

inline void WriteTextureSets(const LongSkinVertex& from, uint8_t* vertex, const FvfLayout& layout)
{
    WriteTextureSet(vertex, layout, 0, from.texture0);
    WriteTextureSet(vertex, layout, 1, from.texture1);
    WriteTextureSet(vertex, layout, 2, from.texture2);
}

template <class Record>
void Skin(size_t count, const Record* records, uint8_t* destination, const FvfLayout& layout,
          const D3DXMATRIX* palette, const TangentFrame* frames, TangentFrame* destinationFrames)
{
    for (size_t i = 0; i < count; ++i)
    {
        const Record& vertex = records[i];
        uint8_t* out = destination + i * layout.vertexSize;
        __m128 rows[4];
        float m44 = 1;
        const bool blended = BlendMatrix(vertex, palette, rows, m44);
        __m128 position = _mm_load_ps(vertex.position);
        __m128 normal = _mm_load_ps(vertex.normal);
        if (blended)
        {
            position = _mm_div_ps(_mm_add_ps(TransformDirection(position, rows), rows[3]),
                                  _mm_set1_ps(m44));
            normal = TransformDirection(normal, rows);
        }
        StoreXyz(out, position);
        StoreXyz(out + layout.normalOffset, normal);
        WriteTextureSets(vertex, out, layout);
        if (!destinationFrames)
            continue;
        __m128 tangent = _mm_load_ps(frames[i].tangent);
        __m128 binormal = _mm_load_ps(frames[i].binormal);
        if (blended)
        {
            tangent = TransformDirection(tangent, rows);
            binormal = TransformDirection(binormal, rows);
        }
        // The buffer's own copy need not be 16-byte aligned.
        _mm_storeu_ps(destinationFrames[i].tangent, tangent);
        _mm_storeu_ps(destinationFrames[i].binormal, binormal);
    }
}
} // namespace

void SetSkinWeights(SkinVertex& vertex, const float weights[3], const uint8_t bones[4])
{
    const float all[4] = {weights[0], weights[1], weights[2],
                          1 - (weights[0] + weights[1] + weights[2])};
    float sum = all[0] + all[1] + all[2] + all[3];
    // The sum is 1 but for rounding; one rounded away to nothing leaves the weights as they are.
    if (sum == 0)
        sum = 1;
    int count = 0;
    for (int k = 0; k < 4; ++k)
    {
        if (bones[k] == SkinVertex::kNoBone)
            continue;
        vertex.weights[count] = all[k] / sum;
        vertex.bones[count] = bones[k];
        ++count;
    }
    vertex.influenceCount = count;
    for (int k = count; k < 4; ++k)
    {
        vertex.weights[k] = 0;
        vertex.bones[k] = SkinVertex::kNoBone;
    }
}

void SkinVertices(size_t count, const void* skinVertices, SkinRecordForm form, uint8_t* destination,
                  const FvfLayout& destinationLayout, const D3DXMATRIX* palette)
{
    SkinVerticesWithTangents(count, skinVertices, form, destination, destinationLayout, palette,
                             nullptr, nullptr);
}

void SkinVerticesWithTangents(size_t count, const void* skinVertices, SkinRecordForm form,
                              uint8_t* destination, const FvfLayout& destinationLayout,
                              const D3DXMATRIX* palette, const TangentFrame* frames,
                              TangentFrame* destinationFrames)
{
    if (form == SkinRecordForm::Long)
        Skin(count, static_cast<const LongSkinVertex*>(skinVertices), destination,
             destinationLayout, palette, frames, destinationFrames);
    else
        Skin(count, static_cast<const SkinVertex*>(skinVertices), destination, destinationLayout,
             palette, frames, destinationFrames);
}
