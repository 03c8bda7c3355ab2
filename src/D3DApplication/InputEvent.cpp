// The window's messages as input events, and the keyboard read that goes with a press.
#include "D3DApplication/InputEvent.h"

namespace
{
bool CtrlHeld()
{
    return (GetKeyState(VK_LCONTROL) & 0x8000) || (GetKeyState(VK_RCONTROL) & 0x8000);
}

InputEvent OfKind(InputEventKind kind)
{
    InputEvent event;
    event.kind = kind;
    return event;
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
    if (reloadMessage != 0 && message == reloadMessage)
        return OfKind(InputEventKind::SettingsChanged);
    if (const std::optional<PressSource> source = PressSourceOf(message))
    {
        InputEvent press = OfKind(InputEventKind::Press);
        press.source = *source;
        press.key = static_cast<int>(wParam);
        press.ctrlHeld = ctrlHeld;
        return press;
    }
    switch (message)
    {
    case WM_MOUSEMOVE:
    {
        InputEvent move = OfKind(InputEventKind::MouseMove);
        move.position.x = static_cast<short>(LOWORD(lParam));
        move.position.y = static_cast<short>(HIWORD(lParam));
        return move;
    }
    case WM_ACTIVATEAPP:
    {
        InputEvent activation = OfKind(InputEventKind::AppActivation);
        activation.activated = wParam != 0;
        return activation;
    }
    case WM_SYSCOMMAND:
    {
        InputEvent command = OfKind(InputEventKind::SystemCommand);
        // The low four bits are the system's own.
        command.command = static_cast<unsigned>(wParam & 0xFFF0);
        return command;
    }
    case WM_COMMAND:
    {
        // Accelerators and controls send other high words; only a menu's choice is a command.
        if (HIWORD(wParam) != 0)
            return OfKind(InputEventKind::Other);
        InputEvent command = OfKind(InputEventKind::MenuCommand);
        command.command = LOWORD(wParam);
        return command;
    }
    case WM_USER:
    {
        InputEvent soundSwitch = OfKind(InputEventKind::SoundSwitch);
        soundSwitch.soundsOff = wParam != 0;
        return soundSwitch;
    }
    case WM_ACTIVATE:
        return OfKind(InputEventKind::Activation);
    case WM_SETFOCUS:
        return OfKind(InputEventKind::Focus);
    case WM_SETCURSOR:
        return OfKind(InputEventKind::SetCursor);
    case WM_NCHITTEST:
        return OfKind(InputEventKind::HitTest);
    case WM_MOUSEACTIVATE:
        return OfKind(InputEventKind::MouseActivate);
    case WM_WINDOWPOSCHANGING:
        return OfKind(InputEventKind::WindowPosChanging);
    case WM_PAINT:
        return OfKind(InputEventKind::Paint);
    case WM_NCPAINT:
        return OfKind(InputEventKind::FramePaint);
    case WM_ERASEBKGND:
        return OfKind(InputEventKind::EraseBackground);
    case WM_DWMCOMPOSITIONCHANGED:
        return OfKind(InputEventKind::CompositionChanged);
    case WM_DESTROY:
        return OfKind(InputEventKind::Destroy);
    case WM_CLOSE:
        return OfKind(InputEventKind::Close);
    }
    return OfKind(InputEventKind::Other);
}

InputEvent ReadInputEvent(UINT message, WPARAM wParam, LPARAM lParam, UINT reloadMessage)
{
    const bool press = PressSourceOf(message).has_value();
    return InputEventFromMessage(message, wParam, lParam, reloadMessage, press && CtrlHeld());
}
