// The window's messages as values: what the input rules decide on, read at the window procedure
// from a message and, for a press, from the keyboard, so that no rule sees a WPARAM.
#pragma once

#include <optional>
#include <windows.h>

enum class InputEventKind
{
    Other, // nothing a rule looks at
    Press, // a key or a mouse button went down
    MouseMove,
    AppActivation, // WM_ACTIVATEAPP
    Activation,    // WM_ACTIVATE
    Focus,         // WM_SETFOCUS
    SetCursor,
    SystemCommand,
    HitTest,
    MouseActivate,
    WindowPosChanging,
    Paint,
    FramePaint, // WM_NCPAINT
    EraseBackground,
    MenuCommand,     // WM_COMMAND from a menu
    SoundSwitch,     // WM_USER from the sound switch
    SettingsChanged, // the registered message that asks for the settings to be read again
    CompositionChanged,
    Destroy,
    Close,
};

// What went down in a press.
enum class PressSource
{
    Key,
    LeftButton,
    RightButton,
    MiddleButton,
};

struct InputEvent
{
    InputEventKind kind = InputEventKind::Other;
    PressSource source = PressSource::Key;
    // A key press's virtual key; a button press's MK_ flags. Hot keys match on it.
    int key = 0;
    bool ctrlHeld = false;  // a press: either Ctrl key was down
    POINT position = {};    // a mouse move: client coordinates
    bool activated = false; // an application activation: gained rather than lost
    bool soundsOff = false; // the sound switch
    // A system command without the system's own low four bits, or a menu command's id.
    unsigned command = 0;
};

// The source of a press message (WM_KEYDOWN, WM_LBUTTONDOWN, ...); none for other messages.
std::optional<PressSource> PressSourceOf(UINT message);

// The event of a message as it came, with the keyboard's Ctrl state given. reloadMessage is the
// registered settings-reload message, 0 when there is none.
InputEvent InputEventFromMessage(UINT message, WPARAM wParam, LPARAM lParam, UINT reloadMessage,
                                 bool ctrlHeld);

// The same, a press reading this thread's keyboard for the Ctrl keys.
InputEvent ReadInputEvent(UINT message, WPARAM wParam, LPARAM lParam, UINT reloadMessage);
