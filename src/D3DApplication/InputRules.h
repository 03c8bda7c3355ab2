// The input rules: what the window does on an input event, decided from the event and the
// application's state as values -- the Direct3D application's window, the screensaver
// application above it, and its presses and mouse moves. The applications act on the decisions.
#pragma once

#include "D3DApplication/HotKey.h"
#include "D3DApplication/InputEvent.h"

#include <cstddef>
#include <optional>
#include <vector>
#include <windows.h>

// What the Direct3D application's window rules look at.
struct WindowInputState
{
    bool compositionMode = false; // the wallpaper's window composed behind the desktop icons
    bool wallpaper = false;
    bool windowed = false;
    bool drawing = false; // active and ready
    bool showCursorWhenFullscreen = false;
};

enum class WindowAction
{
    None,
    HideCursor,
    ValidateWindow,          // the whole client area counts as painted
    KeepZOrderAndActivation, // the window's coming move leaves both alone
    CloseWindow,             // the end of the application; it gives the message's answer
};

struct WindowDecision
{
    WindowAction action = WindowAction::None;
    // None: the default window procedure answers.
    std::optional<LRESULT> answer;
};

WindowDecision DecideWindowInput(const InputEvent& event, const WindowInputState& state);

// What the screensaver application's rules look at before the window's.
struct ScreensaverInputState
{
    bool wallpaper = false;
    bool rendersToDesktop = false; // a wallpaper drawn behind the desktop icons
    bool compositionMode = false;
    bool windowed = false;
    bool showCursorWhenFullscreen = false;
};

enum class ScreensaverAction
{
    None,
    Close,               // the window the message came to
    CloseOnDeactivation, // the same, naming the window that took over
    Exit,                // the tray menu's exit: the main window closes
    OpenSettings,
    StartWallpaper,
    StopWallpaper,
    RestartProgram,
    ToggleRunAtStartup,
    ToggleSounds,
    ToggleMusic,
    StopForCompositionChange,
    HideCursor,
    Press,       // to the key hook, which applies DecidePress
    MouseMove,   // to the mouse hook, which applies DecideMouseMove
    SoundSwitch, // to the sound-switch hook
    ReloadSettings,
};

struct ScreensaverDecision
{
    ScreensaverAction action = ScreensaverAction::None;
    // None: the window's rules answer.
    std::optional<LRESULT> answer;
    // The wallpaper's tray handler sees the message first and may take it.
    bool offerToTray = false;
};

ScreensaverDecision DecideScreensaverInput(const InputEvent& event,
                                           const ScreensaverInputState& state);

// What a press or a mouse move does once no hot key took it.
enum class InputOutcome
{
    Swallow, // taken, with no effect
    Keep,    // left alone
    Close,   // the window the input came to closes
};

struct PressState
{
    bool frameDrawn = false;
    bool rendersToDesktop = false;
};

struct PressDecision
{
    // The hot keys (indices into the list) to offer the press in turn until one takes it.
    std::vector<size_t> hotKeys;
    // When none takes it.
    InputOutcome outcome = InputOutcome::Keep;
};

// A hot key matches a press of its key by its message; Ctrl held leaves all hot keys out.
PressDecision DecidePress(const InputEvent& press, const PressState& state,
                          const std::vector<HotKey>& hotKeys);

struct MouseMoveState
{
    bool frameDrawn = false;
    bool closeDisabled = false; // the DisableOnMouseActivate setting
    bool rendersToDesktop = false;
    // Where the first counted move was; a coordinate of -1 is one not seen yet.
    POINT firstPosition = {-1, -1};
};

struct MouseMoveDecision
{
    InputOutcome outcome = InputOutcome::Keep;
    POINT firstPosition = {-1, -1}; // the state's, after this move
};

// A move closes once it leaves the first position seen after the first frame.
MouseMoveDecision DecideMouseMove(const InputEvent& move, const MouseMoveState& state);
