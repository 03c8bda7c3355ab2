// CopperGlen: the camera set-up -- the camera-groups file and the cameras registered with the
// selector.
#include "city/CopperGlen.h"

#include "Scene/Camera.h"
#include "Scene/Scene.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <string>
#include <vector>

void CopperGlen::InitCameras()
{
    std::vector<std::string> lines;
    LoadStringsFile("CameraGroups.txt", lines);
    SetUpSelectorCameras(m_pMainScene->GetObjects(), ParseCameraGroups(lines),
                         m_fMonitorAspectRatio, GetTuningControl(), m_CameraSelector,
                         CameraFovRanges);
    LoadStringsFile("3DSoundCameras.txt", ThreeDSoundCameraNames);

    // A scene camera the selector does not show (a test scene's) stays on screen while the
    // selector has nothing to show: it flies its path over and over.
    Camera* camera = m_pMainScene->GetCurrentCamera();
    const std::vector<CameraInfoPtr>& cameras = m_CameraSelector.GetAllCameras();
    const bool shownBySelector =
        std::any_of(cameras.begin(), cameras.end(),
                    [camera](const CameraInfoPtr& info) { return info->camera == camera; });
    if (camera && !shownBySelector && camera->GetKeyCount() > 1)
        camera->StartMatrixAnimation(camera->animTimeStart, camera->animTimeEnd, 0, 1, -1, true,
                                     false);
}

void CopperGlen::InitCameraTuning()
{
    LinkCameraTuning(GetTuningControl(), m_CameraSelector);
}
