// CameraControl: the camera selector's shots, group choices and fades.
#include "city/CameraControl.h"

CameraControl::CameraControl() = default;
CameraControl::~CameraControl() = default;

GroupSetPtr CameraControl::GetGroupSet()
{
    return nullptr;
}
CameraListPtr CameraControl::NextGroup()
{
    return nullptr;
}
CameraInfoPtr CameraControl::NextCamera()
{
    return nullptr;
}
void CameraControl::RegisterTuning(TuningControl&) {}
Camera* CameraControl::Update()
{
    return nullptr;
}
Camera* CameraControl::UpdateSequential()
{
    return nullptr;
}
float CameraControl::GetFade()
{
    return 1.0f;
}
void CameraControl::AddCamera(const CameraInfoPtr&) {}
void CameraControl::AddMutualBlock(const std::vector<int>&) {}
void CameraControl::FreezeCurrentCamera() {}
void CameraControl::ApplySpeedFactor(float) {}
void CameraControl::RetimeShot() {}
void CameraControl::StartShot() {}

CameraInfoPtr FrostHamletCameraControl::NextCamera()
{
    return nullptr;
}
Camera* FrostHamletCameraControl::UpdateSequential()
{
    return nullptr;
}
float FrostHamletCameraControl::GetFade()
{
    return 1.0f;
}
