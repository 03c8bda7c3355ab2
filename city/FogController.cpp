// FogController: the view's yaw and pitch and the fog colour interpolated from them.
#include "city/FogController.h"

float ForwardAngle(float a, float b)
{
    return b - a;
}
void FogController::RegisterTuning(TuningControl&, const std::string&) {}
void FogController::GetViewAngles(float*, float*) {}
void FogController::Update(float, float) {}
void FogController::SetStartAngle(float) {}
void FogController::SetKey(int, float, float, float, float, float) {}
void FogController::SetHorizHiAngle(float, float, float, float, float) {}
void FogController::SetHorizLowAngle(float, float, float, float, float) {}
