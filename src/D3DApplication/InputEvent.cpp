// The window's messages as input events, and the keyboard read that goes with a press.
#include "D3DApplication/InputEvent.h"

#include <cstddef>

namespace
{
// Translates window messages into input events. ReadInputEvent is the entry that touches the
// keyboard: it asks for the Ctrl state, either key counting, only when the message is a press.
// InputEventFromMessage then works from its arguments alone, testing the reload message, the press
// table and the messages with data in turn, and leaving the rest to the table of plain kinds.
bool CtrlHeld()
{
    return (GetKeyState(VK_LCONTROL) & 0x8000) || (GetKeyState(VK_RCONTROL) & 0x8000);
}

// One row of a lookup table, pairing a message with whatever value type the table maps it to.
template <typename Value> struct MessageEntry
{
    UINT message;
    Value value;
};

// The kinds of the messages whose events carry nothing more.
const MessageEntry<InputEventKind> kPlainKinds[] = {
    {WM_ACTIVATE, InputEventKind::Activation},
    {WM_SETFOCUS, InputEventKind::Focus},
    {WM_SETCURSOR, InputEventKind::SetCursor},
    {WM_NCHITTEST, InputEventKind::HitTest},
    {WM_MOUSEACTIVATE, InputEventKind::MouseActivate},
    {WM_WINDOWPOSCHANGING, InputEventKind::WindowPosChanging},
    {WM_PAINT, InputEventKind::Paint},
    {WM_NCPAINT, InputEventKind::FramePaint},
    {WM_ERASEBKGND, InputEventKind::EraseBackground},
    {WM_DWMCOMPOSITIONCHANGED, InputEventKind::CompositionChanged},
    {WM_DESTROY, InputEventKind::Destroy},
    {WM_CLOSE, InputEventKind::Close},
};

const MessageEntry<PressSource> kPressSources[] = {
    {WM_KEYDOWN, PressSource::Key},
    {WM_LBUTTONDOWN, PressSource::LeftButton},
    {WM_RBUTTONDOWN, PressSource::RightButton},
    {WM_MBUTTONDOWN, PressSource::MiddleButton},
};

// The array size is deduced from the argument, so a table can grow without a count to update. An
// unlisted message gives an empty optional.
template <typename Value, size_t N>
std::optional<Value> Find(const MessageEntry<Value> (&table)[N], UINT message)
{
    for (const MessageEntry<Value>& entry : table)
        if (entry.message == message)
            return entry.value;
    return std::nullopt;
}
} // namespace

std::optional<PressSource> PressSourceOf(UINT message)
{
    return Find(kPressSources, message);
}

InputEvent InputEventFromMessage(UINT message, WPARAM wParam, LPARAM lParam, UINT reloadMessage,
                                 bool ctrlHeld)
{
    InputEvent event;
    // Zero stands for no reload message; without that test WM_NULL, which is 0, would be taken for
    // a settings change.
    if (reloadMessage != 0 && message == reloadMessage)
    {
        event.kind = InputEventKind::SettingsChanged;
        return event;
    }
    if (const std::optional<PressSource> source = PressSourceOf(message))
    {
        event.kind = InputEventKind::Press;
        event.source = *source;
        // For a mouse button wParam holds button and modifier flags, not a key code, so the source
        // must be checked before the key is used.
        event.key = static_cast<int>(wParam);
        event.ctrlHeld = ctrlHeld;
        return event;
    }
    switch (message)
    {
    case WM_MOUSEMOVE:
        event.kind = InputEventKind::MouseMove;
        // The cast to short keeps the sign: 0xFFFB becomes -5, a position left of the client area.
        event.position.x = static_cast<short>(LOWORD(lParam));
        event.position.y = static_cast<short>(HIWORD(lParam));
        break;
    case WM_ACTIVATEAPP:
        event.kind = InputEventKind::AppActivation;
        event.activated = wParam != 0;
        break;
    // Dragging by the caption sends 0xF012, which is reduced to 0xF010, SC_MOVE.
    case WM_SYSCOMMAND:
        event.kind = InputEventKind::SystemCommand;
        // The low four bits are the system's own.
        event.command = static_cast<unsigned>(wParam & 0xFFF0);
        break;
    case WM_COMMAND:
        // Accelerators and controls send other high words; only a menu's choice is a command.
        if (HIWORD(wParam) == 0)
        {
            event.kind = InputEventKind::MenuCommand;
            event.command = LOWORD(wParam);
        }
        break;
    // The parameter is inverted in sense: nonzero means sounds off.
    case WM_USER:
        event.kind = InputEventKind::SoundSwitch;
        event.soundsOff = wParam != 0;
        break;
    default:
        event.kind = Find(kPlainKinds, message).value_or(InputEventKind::Other);
        break;
    }
    return event;
}

InputEvent ReadInputEvent(UINT message, WPARAM wParam, LPARAM lParam, UINT reloadMessage)
{
    // GetKeyState follows the messages the calling thread has taken from its queue, so this
    // belongs on the window's thread while the message is being handled.
    const bool press = PressSourceOf(message).has_value();
    return InputEventFromMessage(message, wParam, lParam, reloadMessage, press && CtrlHeld());
}
