// InteractiveCameraControl: turns cursor movement into a filtered yaw and pitch on top of the
// selected camera, each offset held within a limit by a soft overshoot zone and an eased return;
// the cursor is reached through a narrow interface so that tests can steer it.
#pragma once

#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <windows.h>

#include <memory>
#include <string>

class Camera;
class Scene;

// The cursor and the window rectangle that bounds it; Win32 by default.
class ICursorInput
{
public:
    virtual ~ICursorInput() = default;
    virtual bool GetCursorPosition(POINT& position) = 0;
    virtual void SetCursorPosition(const POINT& position) = 0;
    // The window's rectangle in screen pixels.
    virtual bool GetWindowRectangle(HWND window, RECT& rectangle) = 0;
};

class InteractiveAxis
{
public:
    InteractiveAxis();

    // True when the step pushed beyond the limit and started a return ease.
    bool Move(float step);
    float GetValue();
    void StartReturn(float duration);
    // The duration a return started now would take.
    float GetReturnDuration() const;

    float offset = 0;
    // Negative: no limit.
    float limit = -1;
    float overshoot = 0;
    float returnFrom = 0;
    float returnSpeed = 1;
    float moveThreshold = 0.0001f;
    // Runs from 0 to 1 over one return ease.
    CLocalTimer returnTimer;
};

// (limit, overshoot, return speed) in radians.
struct AxisParameters
{
    float limit = -1;
    float overshoot = 0;
    float returnSpeed = 0;
};

class InteractiveCameraControl
{
public:
    InteractiveCameraControl();
    ~InteractiveCameraControl();

    void RegisterTuning(TuningControl& tuning, const std::string& prefix);
    // The frame's step: the offsets from the cursor, then the internal camera made current.
    void Apply(Scene* scene);
    void UpdateFromCursor();
    // Copies the active mode's triples into the two axes.
    void ApplyAxisParameters();
    // Both offsets 0, both eases ended and both velocities 0 (a new camera, or disabled).
    void Reset();
    // Enabled in wallpaper mode: the present cursor becomes the last position; in screensaver
    // mode the cursor moves to the window's centre first.
    void StorePosition();

    // Null puts the Win32 cursor back.
    void SetCursorInput(std::unique_ptr<ICursorInput> input);

    Camera* internalCamera = nullptr;
    Camera* followedCamera = nullptr;
    bool enabled = false;
    bool wallpaperMode = false;
    HWND window = nullptr;
    POINT lastPosition = {0, 0};
    float horizontalVelocity = 0;
    float verticalVelocity = 0;
    float screensaverMoveFactor = 0.1f;
    float wallpaperMoveFactor = 0.01f;
    float screensaverReturnFactor = 1.0f;
    float wallpaperReturnFactor = 0.3f;
    AxisParameters wallpaperHorizontal;
    AxisParameters screensaverHorizontal;
    AxisParameters wallpaperVertical;
    AxisParameters screensaverVertical;
    InteractiveAxis horizontal;
    InteractiveAxis vertical;
    // Radians per pixel.
    float screensaverMouseSpeed = 0.0034906587f;
    float wallpaperMouseSpeed = 0.00069813168f;

private:
    std::unique_ptr<ICursorInput> m_pCursor;
    TuningLinkOwner m_TuningLinks;
};
