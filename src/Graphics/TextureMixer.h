// TextureMixer: draws one or two scrolling source textures into a target texture through the
// fixed-function pipeline, with a stage set-up chosen by mix mode and by what the device
// validates.
#pragma once

#include "Utils/Timer.h"

#include <d3d9.h>

#include <cstdint>

class TextureMixer
{
public:
    // One corner of the full-target quad: coordinate set A samples source 1, set B source 2.
    struct Vertex
    {
        float x, y, z, rhw;
        D3DCOLOR diffuse;
        D3DCOLOR specular;
        float uA, vA, uB, vB;
    };
    static constexpr DWORD kFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX2;

    // None of the textures is owned; the owner keeps them alive while they are set.
    TextureMixer(IDirect3DBaseTexture9* source1, IDirect3DBaseTexture9* source2,
                 IDirect3DTexture9* target);

    void SetTargetTexture(IDirect3DTexture9* texture);
    // 1 and 2 select the two-pass blends over a modulating second stage; others the one-pass mix.
    void SetMixMode(int32_t mode);
    void SetMoveSpeed1(float u, float v);
    void SetMoveSpeed2(float u, float v);

    // Draws the sources into the target between the caller's BeginScene and EndScene; S_OK or
    // E_FAIL.
    HRESULT Render(IDirect3DDevice9* device);

    // Moves both coordinate sets on by that many seconds of scrolling.
    void Scroll(float seconds);

    const Vertex* GetQuad() const { return quadCount ? quad : nullptr; }
    int32_t GetSetup() const { return setup; }

private:
    void BuildQuad();
    bool ChooseSetup();
    bool Validate(IDirect3DDevice9* device, int32_t wanted);
    bool ValidateSetup1(IDirect3DDevice9* device);
    bool ValidateSetup2(IDirect3DDevice9* device);
    bool ValidateSetup4(IDirect3DDevice9* device);
    bool ValidateSetup5(IDirect3DDevice9* device);
    void SetStage(DWORD stage, DWORD colourOp, DWORD colourArg1, DWORD colourArg2, DWORD alphaOp,
                  DWORD alphaArg1, DWORD alphaArg2, DWORD texCoords);
    void DisableStage(DWORD stage);
    void SetFactorAlphaStage0(DWORD texCoords);
    void DrawQuad(IDirect3DDevice9* device);
    void DrawOnePass(IDirect3DDevice9* device);
    void DrawTwoPasses(IDirect3DDevice9* device, D3DBLEND sourceBlend, D3DBLEND destinationBlend);
    HRESULT DrawIntoTarget(IDirect3DDevice9* device);

    CLocalTimer clock;
    IDirect3DBaseTexture9* source1;
    IDirect3DBaseTexture9* source2;
    IDirect3DTexture9* target = nullptr;
    D3DVIEWPORT9 viewport = {0, 0, 0, 0, 0.0f, 1.0f};
    Vertex quad[4] = {};
    int32_t quadCount = 0;
    uint16_t indices[6] = {0, 1, 2, 2, 3, 0};
    int32_t indexCount = 6;
    float speed1[2] = {0, 0};
    float speed2[2] = {0, 0};
    float repeat1 = 1.0f;
    float repeat2 = 1.0f;
    uint8_t alpha = 128;
    bool chooseAgain = true;
    int32_t setup = 0;
    int32_t mixMode = 0;
};
