// InteractiveCameraControl: the look-around offsets and the internal camera they turn.
#include "city/InteractiveCameraControl.h"

#include "Scene/Camera.h"
#include "Scene/Scene.h"

#include <d3dx9math.h>

#include <algorithm>
#include <cmath>

namespace
{
// Turns cursor movement into yaw and pitch offsets and applies them to a private copy of the
// followed camera. Each Apply measures the cursor's displacement from lastPosition, smooths it
// into two velocities and moves both axes by them; it then reads the axes, which may be easing
// back to their limits, and makes the turned copy current. StorePosition sets lastPosition
// beforehand, so that the first displacement is not measured from an old place. Tuning links fill
// one parameter set per mode, and ApplyAxisParameters copies the active one into the axes, so it
// has to run again after wallpaperMode changes.
const float kEpsilon = 1.1920929e-7f;
const float kRadiansPerDegree = 0.017453292f;
// Never a pack camera's name: the copy the offsets turn stays apart from the scene's cameras.
const char* const kInternalCameraName = "347c70a7-f3f8-4619-b4a1-0a73d1be4521";

class Win32CursorInput : public ICursorInput
{
public:
    bool GetCursorPosition(POINT& position) override { return GetCursorPos(&position) != 0; }
    void SetCursorPosition(const POINT& position) override { SetCursorPos(position.x, position.y); }
    bool GetWindowRectangle(HWND window, RECT& rectangle) override
    {
        return GetWindowRect(window, &rectangle) != 0;
    }
};

POINT Centre(const RECT& r)
{
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

float Clamp01(float value)
{
    return std::min(1.0f, std::max(0.0f, value));
}
} // namespace

// ---- InteractiveAxis -------------------------------------------------------------------

InteractiveAxis::InteractiveAxis() = default;

// Takes the whole step while the result stays within the limit or there is none. Beyond it an
// outward step shrinks: with limit 75, overshoot 10 and offset 78, a step of 2 reaches 80, so k is
// 0.5 and the offset becomes 79.
bool InteractiveAxis::Move(float step)
{
    const float reach = std::fabs(offset + step);
    if (limit < 0 || reach <= limit)
    {
        offset += step;
        return false;
    }
    // Pushing further out is damped to nothing at limit + overshoot; a step back is not.
    const float k = Clamp01((reach - limit) / std::max(overshoot, kEpsilon));
    const float factor = offset * step >= 0 ? 1 - k : 1;
    offset += factor * step;
    // A tiny step, such as the tail of a fading velocity, must not restart the ease, or the timer
    // would go back to 0 each time and the return would stall.
    if (std::fabs(step) <= moveThreshold)
        return false;
    StartReturn(GetReturnDuration());
    return true;
}

// Reading also moves the offset while an ease runs, so the next Move starts from the eased place.
// The position follows from the timer and returnFrom, not from the number of calls.
float InteractiveAxis::GetValue()
{
    if (limit < 0 || std::fabs(offset) <= limit)
        return offset;
    const float target = std::copysign(limit, offset);
    const float u = static_cast<float>(returnTimer.GetTime());
    if (u >= 1)
    {
        offset = target;
    }
    else
    {
        // Half a cosine wave starts and ends gently. From 80 back to a limit of 75, u = 0.5 gives
        // e = 0.5 and an offset of 77.5.
        const float e = 0.5f - 0.5f * std::cos(u * D3DX_PI);
        offset = (1 - e) * returnFrom + e * target;
    }
    return offset;
}

void InteractiveAxis::StartReturn(float duration)
{
    returnFrom = offset;
    returnTimer.SetTime(0);
    // The speed makes the timer reach 1 after the given duration: 0.5 gives a speed of 2. The
    // floor also catches the zero or negative duration of an offset that is not beyond its limit.
    returnTimer.SetSpeed(1 / std::max(duration, kEpsilon));
}

float InteractiveAxis::GetReturnDuration() const
{
    return (std::fabs(offset) - limit) / std::max(returnSpeed, kEpsilon);
}

// ---- InteractiveCameraControl ------------------------------------------------------------

InteractiveCameraControl::InteractiveCameraControl() : m_pCursor(new Win32CursorInput) {}

InteractiveCameraControl::~InteractiveCameraControl()
{
    // The internal camera is owned here; the followed one is not.
    delete internalCamera;
}

void InteractiveCameraControl::SetCursorInput(std::unique_ptr<ICursorInput> input)
{
    m_pCursor = input ? std::move(input) : std::make_unique<Win32CursorInput>();
}

void InteractiveCameraControl::RegisterTuning(TuningControl& tuning, const std::string& prefix)
{
    const void* owner = m_TuningLinks.Tag(tuning);
    const auto name = [&prefix](const char* suffix) { return prefix + suffix; };
    // Reading a path with a default creates it when missing, so each value exists before its link
    // is added.
    const auto create = [&](const std::string& path, float value)
    {
        tuning.GetValue(path, value);
        return path;
    };
    const struct
    {
        const char* mode;
        const char* axis;
        AxisParameters* parameters;
        float limit;
    } triples[] = {
        {"Screensaver", "Horizontal", &screensaverHorizontal, -1},
        {"Wallpaper", "Horizontal", &wallpaperHorizontal, -1},
        {"Screensaver", "Vertical", &screensaverVertical, 75},
        {"Wallpaper", "Vertical", &wallpaperVertical, 75},
    };
    for (const auto& t : triples)
    {
        const std::string base = prefix + "." + t.mode + "." + t.axis;
        const std::string limit = create(base + "Limit", t.limit);
        const std::string overshoot = create(base + "Overshoot", 0);
        const std::string returnSpeed = create(base + "ReturnSpeed", 30);
        // The link keeps this pointer to a member, since the table is gone once the function
        // returns.
        AxisParameters* parameters = t.parameters;
        tuning.AddParameterLink(
            limit, overshoot, returnSpeed,
            [this, parameters](float limit, float overshoot, float returnSpeed)
            {
                *parameters = {limit * kRadiansPerDegree, overshoot * kRadiansPerDegree,
                               returnSpeed * kRadiansPerDegree};
                ApplyAxisParameters();
            },
            owner);
    }
    const struct
    {
        const char* suffix;
        float* factor;
    } factors[] = {
        {".Screensaver.FilterKMove", &screensaverMoveFactor},
        {".Screensaver.FilterKReturn", &screensaverReturnFactor},
        {".Wallpaper.FilterKMove", &wallpaperMoveFactor},
        {".Wallpaper.FilterKReturn", &wallpaperReturnFactor},
    };
    for (const auto& f : factors)
    {
        float* factor = f.factor;
        // Held to 0..1, the factor keeps each filter step a mix of the old velocity and the new
        // displacement.
        tuning.AddParameterLink(
            create(name(f.suffix), *factor), [factor](float value) { *factor = Clamp01(value); },
            owner);
    }
    const std::string screensaverSpeed = create(name(".Screensaver.MouseMoveSpeed"), 0.1f);
    const std::string wallpaperSpeed = create(name(".Wallpaper.MouseMoveSpeed"), 0.05f);
    tuning.AddParameterLink(
        screensaverSpeed, wallpaperSpeed,
        [this](float screensaver, float wallpaper)
        {
            screensaverMouseSpeed = screensaver * kRadiansPerDegree;
            wallpaperMouseSpeed = wallpaper * kRadiansPerDegree;
        },
        owner);
    tuning.AddParameterLink(
        create(name(".MoveThreshold"), 0.00001f),
        [this](float value)
        {
            // The floor keeps the threshold above zero, so a step of exactly 0 cannot start an
            // ease.
            horizontal.moveThreshold = std::max(value, kEpsilon);
            vertical.moveThreshold = horizontal.moveThreshold;
        },
        owner);
}

void InteractiveCameraControl::ApplyAxisParameters()
{
    const AxisParameters& h = wallpaperMode ? wallpaperHorizontal : screensaverHorizontal;
    const AxisParameters& v = wallpaperMode ? wallpaperVertical : screensaverVertical;
    horizontal.limit = h.limit;
    horizontal.overshoot = h.overshoot;
    horizontal.returnSpeed = h.returnSpeed;
    vertical.limit = v.limit;
    vertical.overshoot = v.overshoot;
    vertical.returnSpeed = v.returnSpeed;
}

// lastPosition is left alone; StorePosition is what renews it.
void InteractiveCameraControl::Reset()
{
    for (InteractiveAxis* axis : {&horizontal, &vertical})
    {
        axis->offset = 0;
        // Beyond 1: no ease runs.
        axis->returnTimer.SetTime(2);
    }
    horizontalVelocity = 0;
    verticalVelocity = 0;
}

void InteractiveCameraControl::StorePosition()
{
    if (!enabled)
        return;
    if (wallpaperMode)
    {
        m_pCursor->GetCursorPosition(lastPosition);
        return;
    }
    RECT rect;
    if (!m_pCursor->GetWindowRectangle(window, rect))
        return;
    lastPosition = Centre(rect);
    m_pCursor->SetCursorPosition(lastPosition);
}

// The velocities are offsets per call, not per second. If the window or cursor can't be read,
// nothing changes, so the next successful call measures from the old lastPosition.
void InteractiveCameraControl::UpdateFromCursor()
{
    if (!enabled)
        return;
    RECT rect;
    POINT p;
    if (!m_pCursor->GetWindowRectangle(window, rect) || !m_pCursor->GetCursorPosition(p))
        return;
    const POINT centre = Centre(rect);
    // Outside the window the axes and velocities rest, but lastPosition is still renewed below, so
    // coming back in causes no jump.
    if (p.x >= rect.left && p.x <= rect.right && p.y >= rect.top && p.y <= rect.bottom)
    {
        const float s = wallpaperMode ? wallpaperMouseSpeed : screensaverMouseSpeed;
        const float kM = wallpaperMode ? wallpaperMoveFactor : screensaverMoveFactor;
        const float kR = wallpaperMode ? wallpaperReturnFactor : screensaverReturnFactor;
        const float dx = static_cast<float>(p.x - lastPosition.x);
        const float dy = static_cast<float>(p.y - lastPosition.y);
        // Cursor positions are whole pixels, so this tells a moved cursor from a resting one. At
        // rest, a return factor of 0.3 leaves 70 percent of the velocity on each call, and 1 stops
        // it at once.
        const float kx = std::fabs(dx) > kEpsilon ? kM : kR;
        const float ky = std::fabs(dy) > kEpsilon ? kM : kR;
        // From rest, 10 pixels at 0.1 degrees per pixel with a factor of 0.1 give -0.1 degrees;
        // moving right turns the yaw negative.
        horizontalVelocity = (1 - kx) * horizontalVelocity - s * dx * kx;
        verticalVelocity = (1 - ky) * verticalVelocity - s * dy * ky;
        const bool h = horizontal.Move(horizontalVelocity);
        const bool v = vertical.Move(verticalVelocity);
        // Both axes ease back together, over the longer of the returns just started.
        if (h || v)
        {
            float d = h ? horizontal.GetReturnDuration() : vertical.GetReturnDuration();
            if (h && v)
                d = std::max(d, vertical.GetReturnDuration());
            // This replaces the ease Move has just started for its own axis. An axis within its
            // limit is unaffected, as GetValue returns its offset before looking at the timer.
            horizontal.StartReturn(d);
            vertical.StartReturn(d);
        }
    }
    if (wallpaperMode)
    {
        lastPosition = p;
        return;
    }
    // Back to the centre every frame, so that each frame measures a fresh displacement.
    lastPosition = centre;
    m_pCursor->SetCursorPosition(centre);
}

void InteractiveCameraControl::Apply(Scene* scene)
{
    if (!followedCamera || !scene)
        return;
    UpdateFromCursor();
    if (!internalCamera)
        internalCamera = new Camera(kInternalCameraName);
    // The lens values are copied on each call, so changes to the followed camera carry over.
    internalCamera->fov = followedCamera->fov;
    internalCamera->aspect = followedCamera->aspect;
    internalCamera->nearPlane = followedCamera->nearPlane;
    internalCamera->farPlane = followedCamera->farPlane;
    internalCamera->UpdateProjection();

    const D3DXMATRIX w = followedCamera->world;
    const float pitch = vertical.GetValue();
    const float yaw = horizontal.GetValue();
    const D3DXVECTOR3 xAxis(1, 0, 0);
    D3DXVECTOR3 right;
    // The right axis is taken from the unturned camera in world space, which is why pitch has to
    // be applied before yaw. As a normal transform it ignores the camera's position.
    D3DXVec3TransformNormal(&right, &xAxis, &w);
    D3DXMATRIX rp, ry, t, tInverse;
    D3DXMatrixRotationAxis(&rp, &right, pitch);
    D3DXMatrixRotationZ(&ry, yaw);
    D3DXMatrixTranslation(&t, w._41, w._42, w._43);
    D3DXMatrixTranslation(&tInverse, -w._41, -w._42, -w._43);
    // About the camera's own position: up or down about its right axis, then about the vertical.
    const D3DXMATRIX turned = w * tInverse * rp * ry * t;
    internalCamera->local = turned;
    internalCamera->world = turned;
    internalCamera->UpdateView();
    scene->SetCurrentCamera(internalCamera);
}
