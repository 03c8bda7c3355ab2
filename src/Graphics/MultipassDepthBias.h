// The depth bias of additive lighting passes after the first, one value for the whole process;
// the application links it to the tuning value "MultipassDepthBias".
#pragma once

namespace MultipassDepthBiasDetail
{
inline float g_fValue = 0.001f;
} // namespace MultipassDepthBiasDetail

inline void SetMultipassDepthBias(float value)
{
    MultipassDepthBiasDetail::g_fValue = value;
}
inline float GetMultipassDepthBias()
{
    return MultipassDepthBiasDetail::g_fValue;
}
