// CopperGlen: the camera set-up -- the camera-groups file and the cameras registered with the
// selector.
#include "city/CopperGlen.h"

#include "Scene/Camera.h"
#include "Scene/Scene.h"
#include "Utils/Log.h"

void CopperGlen::InitCameras()
{
    Camera* camera = m_pMainScene->GetCurrentCamera();
    if (!camera)
    {
        g_Log.Print("The main scene has no camera\n");
        return;
    }
    FitCameraToScreen(*camera);
    // The camera flies its path over and over.
    if (camera->GetKeyCount() > 1)
        camera->StartMatrixAnimation(camera->animTimeStart, camera->animTimeEnd, 0, 1, -1, true,
                                     false);
}

void CopperGlen::InitCameraTuning() {}

void CopperGlen::FitCameraToScreen(Camera& camera)
{
    if (GetBackBufferDesc().Height == 0)
        return;
    camera.aspect = static_cast<float>(GetBackBufferDesc().Width) / GetBackBufferDesc().Height;
    camera.UpdateProjection();
}
