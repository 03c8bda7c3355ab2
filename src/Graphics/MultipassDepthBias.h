// The depth bias of additive lighting passes after the first, one value for the whole process;
// the application links it to the tuning value "MultipassDepthBias".
#pragma once

namespace MultipassDepthBiasDetail
{
inline float g_fValue = 0.001f;
} // namespace MultipassDepthBiasDetail

// What the application gives "MultipassDepthBias" when the control file has none: the later
// passes just in front of the depth the first one laid down. At the initial value they lie
// behind it and the depth test drops them.
constexpr float kShippedMultipassDepthBias = -0.00001f;

inline void SetMultipassDepthBias(float value)
{
    MultipassDepthBiasDetail::g_fValue = value;
}
inline float GetMultipassDepthBias()
{
    return MultipassDepthBiasDetail::g_fValue;
}
