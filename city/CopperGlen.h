// CopperGlen: the renderer's application class, the city scene on top of the screensaver
// application.
#pragma once

#include "D3DApplication/ScreensaverApp.h"

#include <memory>

class Camera;

class CopperGlen : public CScreensaverApp
{
public:
    explicit CopperGlen(std::string commandLine);
    ~CopperGlen() override;

    HRESULT FrameMove() override;
    void ResumeLoopingSounds() override {}
    bool OnKeyDown(HWND hWnd, const InputEvent& press) override
    {
        return CScreensaverApp::OnKeyDown(hWnd, press);
    }
    // While the user looks around with the mouse, moving it must not end the screensaver.
    bool OnMouseMove(HWND hWnd, const InputEvent& move) override
    {
        return m_bMouseLook || CScreensaverApp::OnMouseMove(hWnd, move);
    }
    void InitScene() override;
    void ReleaseScene() override;
    void RenderScene() override;
    void SetDefaultSettings() override;
    int ReadSettings() override;

protected:
    std::unique_ptr<Scene> MakeScene(IDirect3DDevice9* device);
    void InitCameras();
    // The projection follows the back buffer's shape.
    void FitCameraToScreen(Camera& camera);

    // The interactive camera's mouse-look mode.
    bool m_bMouseLook = false;
};
