// InteractiveCameraControl: the look-around offsets and the internal camera they turn.
#include "city/InteractiveCameraControl.h"

InteractiveAxis::InteractiveAxis() = default;
bool InteractiveAxis::Move(float)
{
    return false;
}
float InteractiveAxis::GetValue()
{
    return offset;
}
void InteractiveAxis::StartReturn(float) {}
float InteractiveAxis::GetReturnDuration() const
{
    return 0;
}

InteractiveCameraControl::InteractiveCameraControl() = default;
InteractiveCameraControl::~InteractiveCameraControl() = default;
void InteractiveCameraControl::RegisterTuning(TuningControl&, const std::string&) {}
void InteractiveCameraControl::Apply(Scene*) {}
void InteractiveCameraControl::UpdateFromCursor() {}
void InteractiveCameraControl::ApplyAxisParameters() {}
void InteractiveCameraControl::Reset() {}
void InteractiveCameraControl::StorePosition() {}
void InteractiveCameraControl::SetCursorInput(std::unique_ptr<ICursorInput> input)
{
    m_pCursor = std::move(input);
}
