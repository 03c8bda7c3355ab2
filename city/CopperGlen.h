// CopperGlen: the renderer's application class, the city scene on top of the screensaver
// application.
#pragma once

#include "D3DApplication/ScreensaverAppInclude.h"

class CopperGlen : public CScreensaverApp
{
public:
    explicit CopperGlen(std::string commandLine);
    ~CopperGlen() override;

    HRESULT FrameMove() override;
    void ResumeLoopingSounds() override {}
    bool OnKeyDown(WPARAM key) override { return CScreensaverApp::OnKeyDown(key); }
    bool OnMouseMove(int x, int y) override { return CScreensaverApp::OnMouseMove(x, y); }
    void InitScene() override;
    void ReleaseScene() override;
    void RenderScene() override {}
};
