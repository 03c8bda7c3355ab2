// CopperGlen: the renderer's application class, the city scene on top of the screensaver
// application.
#pragma once

#include "D3DApplication/ScreensaverApp.h"

#include <memory>
#include <string>
#include <vector>

class Camera;
class CNoiseRotation;
class CNoiseTranslation;
class GeomObject;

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
    // The yachts rock and drift on the water; a yacht the scene lacks is left out.
    void InitYachts();
    // Gives the object a noise sway and drift whose tuning lies under prefix.
    void AddNoiseMotion(GeomObject* object, const std::string& prefix);

    // The interactive camera's mouse-look mode.
    bool m_bMouseLook = false;
    // Held here for the scene's life; the objects' modifier lists only point at them.
    std::vector<std::shared_ptr<CNoiseRotation>> m_NoiseRotations;
    std::vector<std::shared_ptr<CNoiseTranslation>> m_NoiseTranslations;
};
