// SplashFade: the splash picture -- the loading screen's last picture, kept in a render target of
// the back buffer's size -- and the fade of the first frames from it, or from black, into the
// scene.
#pragma once

#include <d3d9.h>
#include <memory>

class CRenderToTexture;

class SplashFade
{
public:
    SplashFade();
    ~SplashFade();
    SplashFade(const SplashFade&) = delete;
    SplashFade& operator=(const SplashFade&) = delete;

    // Makes the target anew; when it cannot be made the failure is logged and there is none,
    // and the last loading picture is presented directly.
    void CreateTarget(IDirect3DDevice9* device, UINT width, UINT height);
    void DeleteTarget();
    // Null when there is none.
    CRenderToTexture* GetTarget() const { return m_pTarget.get(); }

    // Makes the target current for the picture, until EndPicture; false when there is no target
    // to draw into.
    bool BeginPicture();
    void EndPicture();

    // 0 shows the splash (or black) alone, 1 the scene alone.
    void SetLevel(float level) { m_fLevel = level; }
    float GetLevel() const { return m_fLevel; }

    // Over the frame drawn: the splash picture, or black when it holds none, at the opacity the
    // level leaves it; once the scene shows alone the target is deleted.
    void Draw(IDirect3DDevice9* device, UINT backBufferWidth, UINT backBufferHeight);

private:
    std::unique_ptr<CRenderToTexture> m_pTarget;
    float m_fLevel = 1.0f;
};
