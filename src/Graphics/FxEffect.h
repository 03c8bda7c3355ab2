// FxEffect: the effect files of the water -- a subset of the fx text (declarations with
// semantics, #ifdef blocks on the caller's defines, one technique of passes with render and
// sampler states, texture and constant bindings, asm shaders) read and assembled by our own
// code, behind the few operations the water calls, as D3DX text effects cannot be relied on.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <memory>
#include <string>
#include <vector>

// A declared parameter; null stands for a semantic the effect does not declare.
struct FxParameter;
typedef const FxParameter* FxHandle;

class FxEffect
{
public:
    // A define that is on; the effects test presence only, so the value is not substituted.
    struct Define
    {
        std::string name;
        std::string value;
    };

    ~FxEffect();
    FxEffect(const FxEffect&) = delete;
    FxEffect& operator=(const FxEffect&) = delete;

    // Reads and assembles the text; on failure *effect stays empty and *messages holds one line
    // per error in the form "fileName(line,col): text". The shaders are made on the device.
    static HRESULT Create(IDirect3DDevice9* device, const std::string& fileName, const char* text,
                          size_t size, const std::vector<Define>& defines,
                          std::unique_ptr<FxEffect>* effect, std::string* messages);

    // Null when no parameter declares the semantic (compared exactly).
    FxHandle GetParameterBySemantic(const char* semantic) const;
    // Each fails with D3DERR_INVALIDCALL for a null handle or a parameter of another type.
    HRESULT SetTexture(FxHandle parameter, IDirect3DBaseTexture9* texture);
    HRESULT SetFloat(FxHandle parameter, float value);
    HRESULT SetVector(FxHandle parameter, const D3DXVECTOR4& value);
    // Written to its registers transposed, as a column-major fx parameter is.
    HRESULT SetMatrix(FxHandle parameter, const D3DXMATRIX& value);

    // Opens a state level of the device-state cache that End closes; *passes gets the count.
    HRESULT Begin(UINT* passes, DWORD flags);
    // Sets the pass's states, textures, constants and shaders through the state cache.
    HRESULT BeginPass(UINT pass);
    HRESULT EndPass();
    HRESULT End();

    UINT GetPassCount() const;
    const std::string& GetTechniqueName() const;
    const std::string& GetPassName(UINT pass) const;

    struct Body;

private:
    explicit FxEffect(std::unique_ptr<Body> body);

    std::unique_ptr<Body> m_pBody;
};
