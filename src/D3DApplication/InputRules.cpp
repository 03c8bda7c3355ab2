// The input rules of the Direct3D application's window and of the screensaver application.
#include "D3DApplication/InputRules.h"

#include "D3DApplication/TrayMenu.h"

namespace
{

// The composed wallpaper window sits behind the desktop icons: it never activates, takes the
// focus or the mouse, and paints only through the device.
WindowDecision DecideComposedWindowInput(const InputEvent& event)
{
    // Kinds not listed here, such as SetCursor or SystemCommand, get an empty decision, so the
    // default window procedure answers them even where the ordinary window's rules would have
    // stepped in.
    switch (event.kind)
    {
    case InputEventKind::Activation:
    case InputEventKind::Focus:
    case InputEventKind::FramePaint:
        // An answer of 0 with no action ends the message here; for WM_NCPAINT that means no frame
        // is drawn.
        return {WindowAction::None, 0};
    case InputEventKind::Paint:
        // Windows keeps sending WM_PAINT while part of the window is invalid, so answering 0
        // without validating would bring the message straight back.
        return {WindowAction::ValidateWindow, 0};
    case InputEventKind::EraseBackground:
        // Nonzero tells Windows the background is already erased, so the class brush never paints
        // over the device's picture.
        return {WindowAction::None, 1};
    case InputEventKind::MouseActivate:
        return {WindowAction::None, MA_NOACTIVATE};
    case InputEventKind::WindowPosChanging:
        return {WindowAction::KeepZOrderAndActivation, 0};
    case InputEventKind::HitTest:
        // HTTRANSPARENT makes Windows go on looking for a window of the same thread underneath.
        return {WindowAction::None, HTTRANSPARENT};
    case InputEventKind::Close:
        return {WindowAction::CloseWindow, std::nullopt};
    default:
        return {};
    }
}

bool IsClosingSystemCommand(unsigned command)
{
    // Exact comparison works only because the event has already lost the low four bits that
    // Windows uses for itself.
    return command == SC_CLOSE || command == SC_SCREENSAVE;
}

// A full-screen window is neither sized, moved nor given a window menu.
bool IsWindowPlacingCommand(unsigned command)
{
    // Dragging the left border, for example, arrives as 0xF001 and reaches this test as SC_SIZE,
    // 0xF000.
    return command == SC_SIZE || command == SC_MOVE || command == SC_KEYMENU;
}

// An unknown id gives None, but DecideScreensaverInput still answers the command with 0, so it
// goes no further.
ScreensaverAction MenuCommandAction(unsigned command)
{
    switch (command)
    {
    case kTrayExit:
        return ScreensaverAction::Exit;
    case kTrayStart:
        return ScreensaverAction::StartWallpaper;
    case kTrayStop:
        return ScreensaverAction::StopWallpaper;
    case kTraySettings:
        return ScreensaverAction::OpenSettings;
    case kTrayRunAtStartup:
        return ScreensaverAction::ToggleRunAtStartup;
    case kTrayRestart:
        return ScreensaverAction::RestartProgram;
    case kTraySounds:
        return ScreensaverAction::ToggleSounds;
    case kTrayMusic:
        return ScreensaverAction::ToggleMusic;
    default:
        return ScreensaverAction::None;
    }
}

bool Triggers(const HotKey& hotKey, const InputEvent& press)
{
    // The keys must be equal, not merely overlap: a hot key on MK_LBUTTON (1) does not match a
    // click with Shift held, whose flags are 5. A hot key whose message is no press message has no
    // source and so matches nothing.
    return hotKey.key == press.key &&
           PressSourceOf(static_cast<UINT>(hotKey.message)) == press.source;
}
} // namespace

WindowDecision DecideWindowInput(const InputEvent& event, const WindowInputState& state)
{
    // Composition is tested first because the composed window's answers depend on the event alone;
    // windowed, drawing and the cursor setting play no part in them.
    if (state.compositionMode)
        return DecideComposedWindowInput(event);
    switch (event.kind)
    {
    case InputEventKind::SetCursor:
        // While windowed or not yet drawing, the default procedure sets the cursor. Otherwise TRUE
        // stops it from doing so, and None leaves the cursor as it is, which is what a full-screen
        // wallpaper gets.
        if (state.drawing && !state.windowed)
        {
            const bool hide = !state.wallpaper && !state.showCursorWhenFullscreen;
            return {hide ? WindowAction::HideCursor : WindowAction::None, TRUE};
        }
        break;
    case InputEventKind::SystemCommand:
        if (IsWindowPlacingCommand(event.command) && !state.windowed)
            return {WindowAction::None, 1};
        break;
    case InputEventKind::HitTest:
        // Calling every point client area leaves a full-screen window no border or caption to
        // grab.
        if (!state.windowed)
            return {WindowAction::None, HTCLIENT};
        break;
    case InputEventKind::Close:
        return {WindowAction::CloseWindow, std::nullopt};
    default:
        break;
    }
    return {};
}

namespace
{
// Every message but the menu's commands, once the wallpaper's own handling is done.
ScreensaverDecision DecideOtherScreensaverInput(const InputEvent& event,
                                                const ScreensaverInputState& state)
{
    // These kinds are decided before the composition test below, because a composed wallpaper must
    // also stop on a composition change, close on destruction and reload its settings.
    switch (event.kind)
    {
    case InputEventKind::CompositionChanged:
        // The wallpaper cannot draw behind the icons once composition changes.
        if (state.rendersToDesktop)
            return {ScreensaverAction::StopForCompositionChange, std::nullopt};
        break;
    case InputEventKind::Destroy:
        return {ScreensaverAction::Close, std::nullopt};
    case InputEventKind::SettingsChanged:
        return {ScreensaverAction::ReloadSettings, std::nullopt};
    default:
        break;
    }
    // The composed window takes no input of its own.
    if (state.compositionMode)
        return {};
    const bool screensaver = !state.wallpaper;
    switch (event.kind)
    {
    case InputEventKind::AppActivation:
        // Losing the activation ends the run unless the picture is drawn on the desktop, where
        // other applications are expected to be in front. Gaining it passes on to the window's
        // rules.
        if (!event.activated && !state.rendersToDesktop)
            return {ScreensaverAction::CloseOnDeactivation, std::nullopt};
        break;
    case InputEventKind::SetCursor:
    {
        // The answer is TRUE whether or not the cursor is hidden, which keeps the message from the
        // window's own cursor rule.
        const bool hide = screensaver && !state.windowed && !state.showCursorWhenFullscreen;
        return {hide ? ScreensaverAction::HideCursor : ScreensaverAction::None, TRUE};
    }
    case InputEventKind::Press:
        // A wallpaper's presses and mouse moves are not for the hooks; they go on to the window's
        // rules.
        if (screensaver)
            return {ScreensaverAction::Press, std::nullopt};
        break;
    case InputEventKind::MouseMove:
        if (screensaver)
            return {ScreensaverAction::MouseMove, std::nullopt};
        break;
    case InputEventKind::SoundSwitch:
        return {ScreensaverAction::SoundSwitch, std::nullopt};
    case InputEventKind::SystemCommand:
        // Answering 0 keeps the command from the default procedure, which would turn SC_CLOSE into
        // WM_CLOSE and SC_SCREENSAVE into a starting screensaver.
        if (IsClosingSystemCommand(event.command))
            return {ScreensaverAction::None, 0};
        break;
    default:
        break;
    }
    return {};
}

} // namespace

ScreensaverDecision DecideScreensaverInput(const InputEvent& event,
                                           const ScreensaverInputState& state)
{
    // Menu commands skip the tray offer: offerToTray stays false here. Without a desktop wallpaper
    // there is no tray menu to serve, and the event takes the ordinary path below.
    if (state.rendersToDesktop && event.kind == InputEventKind::MenuCommand)
        return {MenuCommandAction(event.command), 0};
    ScreensaverDecision decision = DecideOtherScreensaverInput(event, state);
    // Set after the call so that it covers each of that function's early returns, the composed
    // window's included.
    decision.offerToTray = state.rendersToDesktop;
    return decision;
}

PressDecision DecidePress(const InputEvent& press, const PressState& state,
                          const std::vector<HotKey>& hotKeys)
{
    // The hot keys and the outcome are worked out independently. Before the first frame the
    // matching hot keys are still offered, and Swallow counts only if none takes the press. With
    // Ctrl held the list is empty, yet the press can still close the window. Print Screen is kept
    // so that the picture can be captured; its source is tested too, because key is a virtual key
    // only for key presses.
    PressDecision decision;
    if (!press.ctrlHeld)
    {
        for (size_t i = 0; i < hotKeys.size(); ++i)
        {
            // Every match is collected, not just the first, since a handler may decline. The
            // indices are those of the full list: if entries 0 and 2 match, the result is {0, 2}.
            if (hotKeys[i].handler && Triggers(hotKeys[i], press))
                decision.hotKeys.push_back(i);
        }
    }
    // Keys pressed while loading must not end the run before anything was shown.
    if (!state.frameDrawn)
        decision.outcome = InputOutcome::Swallow;
    else if (press.source == PressSource::Key && press.key == VK_SNAPSHOT)
        decision.outcome = InputOutcome::Keep;
    else
        decision.outcome = state.rendersToDesktop ? InputOutcome::Keep : InputOutcome::Close;
    return decision;
}

MouseMoveDecision DecideMouseMove(const InputEvent& move, const MouseMoveState& state)
{
    MouseMoveDecision decision;
    // Copied at once so that each return hands a position back; the caller has to keep it for the
    // next move.
    decision.firstPosition = state.firstPosition;
    // Windows sends a move when the window appears; only moves after the first frame count.
    if (!state.frameDrawn)
    {
        decision.outcome = InputOutcome::Swallow;
        return decision;
    }
    if (state.closeDisabled || state.rendersToDesktop)
        return decision;
    // A reference, so filling in a coordinate below also updates the decision.
    POINT& first = decision.firstPosition;
    if (first.x == -1)
        first.x = move.position.x;
    if (first.y == -1)
        first.y = move.position.y;
    // There is no tolerance. From (-1, -1), a move to (200, 150) is stored as the first position
    // and gives Keep; a following move to (201, 150) gives Close.
    const bool moved = move.position.x != first.x || move.position.y != first.y;
    decision.outcome = moved ? InputOutcome::Close : InputOutcome::Keep;
    return decision;
}
