// CRandomBlur: stand-in until the blur lands; it hands back its source unblurred.
#include "Graphics/RandomBlur.h"

namespace
{
std::vector<D3DXVECTOR2>& SampleTable()
{
    static std::vector<D3DXVECTOR2> samples;
    return samples;
}
} // namespace

CRandomBlur::CRandomBlur(IDirect3DDevice9* device, IDirect3DTexture9* source, int32_t, int32_t,
                         bool modulate)
    : m_bValid(device && source), m_pDevice(device), m_pSource(source), m_bModulate(modulate)
{
}

CRandomBlur::~CRandomBlur() = default;

IDirect3DTexture9* CRandomBlur::Render()
{
    return m_bValid ? m_pSource : nullptr;
}
void CRandomBlur::SetParams(int32_t iterations, int32_t taps, float displacement)
{
    m_Iterations = iterations < 1 ? 0 : iterations;
    m_Taps = taps < 1 ? 0 : taps;
    m_Displacement = displacement;
}
void CRandomBlur::SetTotalBlur(int32_t total)
{
    m_TotalBlur = total;
}
DWORD CRandomBlur::GetTextureFVF(int32_t)
{
    return 0;
}
IDirect3DTexture9* CRandomBlur::GetTarget(int) const
{
    return nullptr;
}
const std::vector<D3DXVECTOR2>& CRandomBlur::GetSamples()
{
    return SampleTable();
}
