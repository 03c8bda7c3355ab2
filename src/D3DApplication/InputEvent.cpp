// The window's messages as input events, and the keyboard read that goes with a press.
#include "D3DApplication/InputEvent.h"

namespace
{
bool CtrlHeld()
{
    return (GetKeyState(VK_LCONTROL) & 0x8000) || (GetKeyState(VK_RCONTROL) & 0x8000);
}

// The kind of a message whose event carries nothing more.
InputEventKind PlainKindOf(UINT message)
{
    switch (message)
    {
    case WM_ACTIVATE:
        return InputEventKind::Activation;
    case WM_SETFOCUS:
        return InputEventKind::Focus;
    case WM_SETCURSOR:
        return InputEventKind::SetCursor;
    case WM_NCHITTEST:
        return InputEventKind::HitTest;
    case WM_MOUSEACTIVATE:
        return InputEventKind::MouseActivate;
    case WM_WINDOWPOSCHANGING:
        return InputEventKind::WindowPosChanging;
    case WM_PAINT:
        return InputEventKind::Paint;
    case WM_NCPAINT:
        return InputEventKind::FramePaint;
    case WM_ERASEBKGND:
        return InputEventKind::EraseBackground;
    case WM_DWMCOMPOSITIONCHANGED:
        return InputEventKind::CompositionChanged;
    case WM_DESTROY:
        return InputEventKind::Destroy;
    case WM_CLOSE:
        return InputEventKind::Close;
    }
    return InputEventKind::Other;
}
} // namespace

std::optional<PressSource> PressSourceOf(UINT message)
{
    switch (message)
    {
    case WM_KEYDOWN:
        return PressSource::Key;
    case WM_LBUTTONDOWN:
        return PressSource::LeftButton;
    case WM_RBUTTONDOWN:
        return PressSource::RightButton;
    case WM_MBUTTONDOWN:
        return PressSource::MiddleButton;
    }
    return std::nullopt;
}

InputEvent InputEventFromMessage(UINT message, WPARAM wParam, LPARAM lParam, UINT reloadMessage,
                                 bool ctrlHeld)
{
    InputEvent event;
    if (reloadMessage != 0 && message == reloadMessage)
    {
        event.kind = InputEventKind::SettingsChanged;
        return event;
    }
    if (const std::optional<PressSource> source = PressSourceOf(message))
    {
        event.kind = InputEventKind::Press;
        event.source = *source;
        event.key = static_cast<int>(wParam);
        event.ctrlHeld = ctrlHeld;
        return event;
    }
    switch (message)
    {
    case WM_MOUSEMOVE:
        event.kind = InputEventKind::MouseMove;
        event.position.x = static_cast<short>(LOWORD(lParam));
        event.position.y = static_cast<short>(HIWORD(lParam));
        break;
    case WM_ACTIVATEAPP:
        event.kind = InputEventKind::AppActivation;
        event.activated = wParam != 0;
        break;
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
    case WM_USER:
        event.kind = InputEventKind::SoundSwitch;
        event.soundsOff = wParam != 0;
        break;
    default:
        event.kind = PlainKindOf(message);
        break;
    }
    return event;
}

InputEvent ReadInputEvent(UINT message, WPARAM wParam, LPARAM lParam, UINT reloadMessage)
{
    const bool press = PressSourceOf(message).has_value();
    return InputEventFromMessage(message, wParam, lParam, reloadMessage, press && CtrlHeld());
}
