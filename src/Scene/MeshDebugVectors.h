// The length of the normal and tangent vectors that a mesh's debug drawing shows, one value for
// the whole process; the application links it to the tuning value "Debug.VectorsLength".
#pragma once

namespace MeshDebugVectorsDetail
{
inline float g_fLength = 0.01f;
} // namespace MeshDebugVectorsDetail

inline void SetDebugVectorsLength(float length)
{
    MeshDebugVectorsDetail::g_fLength = length;
}
inline float GetDebugVectorsLength()
{
    return MeshDebugVectorsDetail::g_fLength;
}
