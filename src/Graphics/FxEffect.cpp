// FxEffect: stand-in until the reader lands; creation fails, so nothing draws through it.
#include "Graphics/FxEffect.h"

struct FxEffect::Body
{
    std::string techniqueName;
};

FxEffect::FxEffect(std::unique_ptr<Body> body) : m_pBody(std::move(body)) {}
FxEffect::~FxEffect() = default;

HRESULT FxEffect::Create(IDirect3DDevice9*, const std::string& fileName, const char*, size_t,
                         const std::vector<Define>&, std::unique_ptr<FxEffect>* effect,
                         std::string* messages)
{
    effect->reset();
    *messages = fileName + "(1,1): effects are not read yet";
    return E_NOTIMPL;
}

FxHandle FxEffect::GetParameterBySemantic(const char*) const
{
    return nullptr;
}
HRESULT FxEffect::SetTexture(FxHandle, IDirect3DBaseTexture9*)
{
    return D3DERR_INVALIDCALL;
}
HRESULT FxEffect::SetFloat(FxHandle, float)
{
    return D3DERR_INVALIDCALL;
}
HRESULT FxEffect::SetVector(FxHandle, const D3DXVECTOR4&)
{
    return D3DERR_INVALIDCALL;
}
HRESULT FxEffect::SetMatrix(FxHandle, const D3DXMATRIX&)
{
    return D3DERR_INVALIDCALL;
}
HRESULT FxEffect::Begin(UINT* passes, DWORD)
{
    *passes = 0;
    return D3DERR_INVALIDCALL;
}
HRESULT FxEffect::BeginPass(UINT)
{
    return D3DERR_INVALIDCALL;
}
HRESULT FxEffect::EndPass()
{
    return D3DERR_INVALIDCALL;
}
HRESULT FxEffect::End()
{
    return D3DERR_INVALIDCALL;
}
UINT FxEffect::GetPassCount() const
{
    return 0;
}
const std::string& FxEffect::GetTechniqueName() const
{
    return m_pBody->techniqueName;
}
const std::string& FxEffect::GetPassName(UINT) const
{
    return m_pBody->techniqueName;
}
