// CopperGlen: the renderer's application class, the city scene on top of the screensaver
// application.
#pragma once

#include "D3DApplication/ScreensaverApp.h"
#include "city/CameraControl.h"
#include "city/CameraSetup.h"
#include "city/FogController.h"
#include "city/InteractiveCameraControl.h"

#include <map>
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
        return m_InteractiveCamera.enabled || CScreensaverApp::OnMouseMove(hWnd, move);
    }
    void InitScene() override;
    void ReleaseScene() override;
    void RenderScene() override;
    void SetDefaultSettings() override;
    int ReadSettings() override;

    // A selector camera's field of view over its shot, in radians.
    using FovRange = CameraFovRange;

protected:
    std::unique_ptr<Scene> MakeScene(IDirect3DDevice9* device);
    // Reads the camera-groups file and registers every camera of the packs with the selector.
    void InitCameras();
    // The planes of every selector camera and the selector's own tuning.
    void InitCameraTuning();
    // The look-around control from the LookAround and FollowCursor settings.
    void InitInteractiveCamera();
    void InitFogController();
    // The frame's camera step: selection, fade, field of view, look-around, then the device.
    void UpdateCamera();
    // The frame's fog step: the controller's colour and the fog states through the cache.
    void ApplyFog();
    // The yachts rock and drift on the water; a yacht the scene lacks is left out.
    void InitYachts();
    // Gives the object a noise sway and drift whose tuning lies under prefix.
    void AddNoiseMotion(GeomObject* object, const std::string& prefix);

    // The lines of "3DSoundCameras.txt".
    std::vector<std::string> ThreeDSoundCameraNames;
    FrostHamletCameraControl m_CameraSelector;
    InteractiveCameraControl m_InteractiveCamera;
    FogController m_FogController;
    std::map<Camera*, FovRange> CameraFovRanges;
    // Held here for the scene's life; the objects' modifier lists only point at them.
    std::vector<std::shared_ptr<CNoiseRotation>> m_NoiseRotations;
    std::vector<std::shared_ptr<CNoiseTranslation>> m_NoiseTranslations;
};
