// The input rules over tables of events and states, with no window: what the Direct3D
// application's window and the screensaver application do on each event, which hot keys a press
// is offered to and what it does after, and when a mouse move closes.
#include "D3DApplication/InputRules.h"

#include "InputEventValues.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace
{
using Kind = InputEventKind;

// The window states the rules tell apart.
WindowInputState FullScreen(bool drawing = true)
{
    // The flags not set here keep their defaults, and with those the state means plain full
    // screen.
    WindowInputState state;
    state.drawing = drawing;
    return state;
}

// Differs from FullScreen() in the windowed flag alone, so a different answer between the two can
// only come from that flag.
WindowInputState Windowed()
{
    WindowInputState state = FullScreen();
    state.windowed = true;
    return state;
}

// Sets wallpaper and compositionMode together. The test below also builds a state with wallpaper
// alone, because the two flags lead to different cursor answers.
WindowInputState Composed()
{
    WindowInputState state = FullScreen();
    state.wallpaper = true;
    state.compositionMode = true;
    return state;
}

// One event in one state, with the action the window must carry out and the value it must return
// for the message.
struct WindowCase
{
    const char* name;
    InputEvent event;
    WindowInputState state;
    WindowAction action;
    // An empty answer means the rule gives no result and the message goes on to the system. That
    // differs from an answer of 0, which ends the handling with the result 0.
    std::optional<LRESULT> answer;
};

TEST(WindowInputRules, AnswerAsTheWindowMustBehave)
{
    WindowInputState shownCursor = FullScreen();
    shownCursor.showCursorWhenFullscreen = true;
    // Wallpaper without composition: its cursor message is answered TRUE, while the composed
    // window leaves the same message unanswered.
    WindowInputState wallpaper = FullScreen();
    wallpaper.wallpaper = true;
    // The same event is listed under several states to show which state wins. A hit test gives
    // HTCLIENT in full screen, no answer in a window and HTTRANSPARENT when composed. SC_SIZE is
    // answered 1 in full screen but goes to the system when composed, although Composed() is built
    // from FullScreen(): the composed state has to be told apart before the full-screen rules
    // apply. A close leads to CloseWindow in both.
    const WindowCase cases[] = {
        {"a full-screen cursor is hidden", Event(Kind::SetCursor), FullScreen(),
         WindowAction::HideCursor, TRUE},
        {"a cursor asked to show stays", Event(Kind::SetCursor), shownCursor, WindowAction::None,
         TRUE},
        {"a wallpaper's cursor stays", Event(Kind::SetCursor), wallpaper, WindowAction::None, TRUE},
        {"before drawing the system sets the cursor", Event(Kind::SetCursor), FullScreen(false),
         WindowAction::None, std::nullopt},
        {"a window sets its own cursor", Event(Kind::SetCursor), Windowed(), WindowAction::None,
         std::nullopt},
        {"full screen is not sized", Command(Kind::SystemCommand, SC_SIZE), FullScreen(),
         WindowAction::None, 1},
        {"full screen is not moved", Command(Kind::SystemCommand, SC_MOVE), FullScreen(),
         WindowAction::None, 1},
        {"full screen opens no window menu", Command(Kind::SystemCommand, SC_KEYMENU), FullScreen(),
         WindowAction::None, 1},
        {"a window is moved", Command(Kind::SystemCommand, SC_MOVE), Windowed(), WindowAction::None,
         std::nullopt},
        {"other commands go to the system", Command(Kind::SystemCommand, SC_MINIMIZE), FullScreen(),
         WindowAction::None, std::nullopt},
        {"full screen is all client area", Event(Kind::HitTest), FullScreen(), WindowAction::None,
         HTCLIENT},
        {"a window has its frame", Event(Kind::HitTest), Windowed(), WindowAction::None,
         std::nullopt},
        {"a close ends the application", Event(Kind::Close), FullScreen(),
         WindowAction::CloseWindow, std::nullopt},
        {"a paint goes to the system", Event(Kind::Paint), FullScreen(), WindowAction::None,
         std::nullopt},
        // The window composed behind the desktop icons.
        {"composed: no activation", Event(Kind::Activation), Composed(), WindowAction::None, 0},
        {"composed: no focus", Event(Kind::Focus), Composed(), WindowAction::None, 0},
        {"composed: no frame painted", Event(Kind::FramePaint), Composed(), WindowAction::None, 0},
        {"composed: a paint is only validated", Event(Kind::Paint), Composed(),
         WindowAction::ValidateWindow, 0},
        {"composed: the background is not erased", Event(Kind::EraseBackground), Composed(),
         WindowAction::None, 1},
        {"composed: a click does not activate", Event(Kind::MouseActivate), Composed(),
         WindowAction::None, MA_NOACTIVATE},
        {"composed: a move keeps its place", Event(Kind::WindowPosChanging), Composed(),
         WindowAction::KeepZOrderAndActivation, 0},
        {"composed: the mouse goes through", Event(Kind::HitTest), Composed(), WindowAction::None,
         HTTRANSPARENT},
        {"composed: a close ends the application", Event(Kind::Close), Composed(),
         WindowAction::CloseWindow, std::nullopt},
        {"composed: the cursor is the system's", Event(Kind::SetCursor), Composed(),
         WindowAction::None, std::nullopt},
        {"composed: commands go to the system", Command(Kind::SystemCommand, SC_SIZE), Composed(),
         WindowAction::None, std::nullopt},
    };
    for (const WindowCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The decision depends on the event and the state passed in; carrying out the action is
        // left to the caller, so no window is needed here.
        const WindowDecision decision = DecideWindowInput(c.event, c.state);
        EXPECT_EQ(c.action, decision.action);
        // Compares the optionals themselves, so an empty answer does not pass for an answer of 0.
        EXPECT_EQ(c.answer, decision.answer);
    }
}

// The screensaver application's modes.
ScreensaverInputState Screensaver()
{
    // The default state is the full-screen screensaver; the helpers below add one flag at a time
    // to it.
    return ScreensaverInputState();
}

// Wallpaper alone, without rendersToDesktop: such a window ignores presses and moves like the
// desktop, but closes on losing activation like the screensaver and has no tray.
ScreensaverInputState WallpaperWindow()
{
    ScreensaverInputState state;
    state.wallpaper = true;
    return state;
}

// Adds rendersToDesktop, the flag that brings the tray commands and keeps the program running when
// it loses activation.
ScreensaverInputState Desktop()
{
    ScreensaverInputState state = WallpaperWindow();
    state.rendersToDesktop = true;
    return state;
}

// Adds compositionMode on top of the desktop flags. Compared with Desktop(), the cursor message
// and the sound switch are then left alone.
ScreensaverInputState ComposedDesktop()
{
    ScreensaverInputState state = Desktop();
    state.compositionMode = true;
    return state;
}

// Has the shape of WindowCase, with the screensaver's own set of actions. These rules come before
// the window rules, so an empty answer here can still be answered there.
struct ScreensaverCase
{
    const char* name;
    InputEvent event;
    ScreensaverInputState state;
    ScreensaverAction action;
    std::optional<LRESULT> answer;
};

TEST(ScreensaverInputRules, DecideEachEventInEachMode)
{
    // A windowed screensaver still answers the cursor message with TRUE, where the window rules
    // leave it unanswered for a window.
    ScreensaverInputState windowed = Screensaver();
    windowed.windowed = true;
    ScreensaverInputState shownCursor = Screensaver();
    shownCursor.showCursorWhenFullscreen = true;
    // Each group depends on a different flag. Presses and moves are dropped once wallpaper is set.
    // Losing activation closes unless rendersToDesktop is set, and that flag also decides whether
    // menu commands and composition changes count. Settings reloads and the destroy event do not
    // depend on the mode in the rows listed. For menu commands, None with 0 means the desktop has
    // dealt with the message, while None without an answer means it was not for this mode.
    // SC_CLOSE is answered 0, so the system's close goes no further, but a Close event passes on
    // to the window rules, which turn it into CloseWindow.
    const ScreensaverCase cases[] = {
        {"a screensaver's press goes to the key rules", KeyPress('A'), Screensaver(),
         ScreensaverAction::Press, std::nullopt},
        {"a screensaver's button goes to the key rules", Press(PressSource::LeftButton, MK_LBUTTON),
         Screensaver(), ScreensaverAction::Press, std::nullopt},
        {"a screensaver's move goes to the mouse rules", Move(1, 1), Screensaver(),
         ScreensaverAction::MouseMove, std::nullopt},
        {"a wallpaper window ignores a press", KeyPress('A'), WallpaperWindow(),
         ScreensaverAction::None, std::nullopt},
        {"a wallpaper window ignores a button", Press(PressSource::LeftButton, MK_LBUTTON),
         WallpaperWindow(), ScreensaverAction::None, std::nullopt},
        {"a wallpaper window ignores a move", Move(9, 9), WallpaperWindow(),
         ScreensaverAction::None, std::nullopt},
        {"the desktop ignores a press", KeyPress('A'), Desktop(), ScreensaverAction::None,
         std::nullopt},
        {"the desktop ignores a button", Press(PressSource::LeftButton, MK_LBUTTON), Desktop(),
         ScreensaverAction::None, std::nullopt},
        {"the desktop ignores a move", Move(9, 9), Desktop(), ScreensaverAction::None,
         std::nullopt},
        {"a composed window ignores a press", KeyPress('A'), ComposedDesktop(),
         ScreensaverAction::None, std::nullopt},

        {"a screensaver losing activation closes", Activation(false), Screensaver(),
         ScreensaverAction::CloseOnDeactivation, std::nullopt},
        {"a screensaver gaining activation stays", Activation(true), Screensaver(),
         ScreensaverAction::None, std::nullopt},
        {"a wallpaper window losing activation closes", Activation(false), WallpaperWindow(),
         ScreensaverAction::CloseOnDeactivation, std::nullopt},
        {"the desktop losing activation stays", Activation(false), Desktop(),
         ScreensaverAction::None, std::nullopt},
        {"a composed window losing activation stays", Activation(false), ComposedDesktop(),
         ScreensaverAction::None, std::nullopt},

        {"a full-screen screensaver hides the cursor", Event(Kind::SetCursor), Screensaver(),
         ScreensaverAction::HideCursor, TRUE},
        {"a windowed screensaver keeps the cursor", Event(Kind::SetCursor), windowed,
         ScreensaverAction::None, TRUE},
        {"a cursor asked to show stays", Event(Kind::SetCursor), shownCursor,
         ScreensaverAction::None, TRUE},
        {"a wallpaper keeps the cursor", Event(Kind::SetCursor), WallpaperWindow(),
         ScreensaverAction::None, TRUE},
        {"a composed window leaves the cursor to the window rules", Event(Kind::SetCursor),
         ComposedDesktop(), ScreensaverAction::None, std::nullopt},

        {"the system's close is swallowed", Command(Kind::SystemCommand, SC_CLOSE), Screensaver(),
         ScreensaverAction::None, 0},
        {"the system's screensaver start is swallowed", Command(Kind::SystemCommand, SC_SCREENSAVE),
         Screensaver(), ScreensaverAction::None, 0},
        {"other system commands go on", Command(Kind::SystemCommand, SC_MOVE), Screensaver(),
         ScreensaverAction::None, std::nullopt},

        {"the sound switch", Event(Kind::SoundSwitch), Screensaver(),
         ScreensaverAction::SoundSwitch, std::nullopt},
        {"the sound switch on the desktop", Event(Kind::SoundSwitch), Desktop(),
         ScreensaverAction::SoundSwitch, std::nullopt},
        {"a composed window has no sound switch", Event(Kind::SoundSwitch), ComposedDesktop(),
         ScreensaverAction::None, std::nullopt},

        {"a screensaver rereads the settings", Event(Kind::SettingsChanged), Screensaver(),
         ScreensaverAction::ReloadSettings, std::nullopt},
        {"a wallpaper window rereads the settings", Event(Kind::SettingsChanged), WallpaperWindow(),
         ScreensaverAction::ReloadSettings, std::nullopt},
        {"the desktop rereads the settings", Event(Kind::SettingsChanged), Desktop(),
         ScreensaverAction::ReloadSettings, std::nullopt},
        {"a composed window rereads the settings", Event(Kind::SettingsChanged), ComposedDesktop(),
         ScreensaverAction::ReloadSettings, std::nullopt},

        {"a destroyed screensaver closes", Event(Kind::Destroy), Screensaver(),
         ScreensaverAction::Close, std::nullopt},
        {"a destroyed composed window closes", Event(Kind::Destroy), ComposedDesktop(),
         ScreensaverAction::Close, std::nullopt},
        {"a close goes to the window rules", Event(Kind::Close), Screensaver(),
         ScreensaverAction::None, std::nullopt},

        {"the tray's exit closes the desktop", Command(Kind::MenuCommand, 1001), Desktop(),
         ScreensaverAction::Exit, 0},
        {"the tray's settings open them", Command(Kind::MenuCommand, 1004), Desktop(),
         ScreensaverAction::OpenSettings, 0},
        {"the tray's start", Command(Kind::MenuCommand, 1002), Desktop(),
         ScreensaverAction::StartWallpaper, 0},
        {"the tray's stop", Command(Kind::MenuCommand, 1003), Desktop(),
         ScreensaverAction::StopWallpaper, 0},
        {"the tray's autostart switch", Command(Kind::MenuCommand, 1006), Desktop(),
         ScreensaverAction::ToggleRunAtStartup, 0},
        {"the tray's restart", Command(Kind::MenuCommand, 1007), Desktop(),
         ScreensaverAction::RestartProgram, 0},
        {"the tray's sounds switch", Command(Kind::MenuCommand, 1008), Desktop(),
         ScreensaverAction::ToggleSounds, 0},
        {"the tray's music switch", Command(Kind::MenuCommand, 1009), Desktop(),
         ScreensaverAction::ToggleMusic, 0},
        {"a dismissed tray menu is answered", Command(Kind::MenuCommand, 0), Desktop(),
         ScreensaverAction::None, 0},
        {"another tray command is answered", Command(Kind::MenuCommand, 1005), Desktop(),
         ScreensaverAction::None, 0},
        {"a composed desktop has the tray too", Command(Kind::MenuCommand, 1001), ComposedDesktop(),
         ScreensaverAction::Exit, 0},
        {"a wallpaper window has no tray", Command(Kind::MenuCommand, 1001), WallpaperWindow(),
         ScreensaverAction::None, std::nullopt},
        {"a screensaver has no tray", Command(Kind::MenuCommand, 1001), Screensaver(),
         ScreensaverAction::None, std::nullopt},

        {"a composition change stops the desktop", Event(Kind::CompositionChanged), Desktop(),
         ScreensaverAction::StopForCompositionChange, std::nullopt},
        {"a composition change stops the composed desktop", Event(Kind::CompositionChanged),
         ComposedDesktop(), ScreensaverAction::StopForCompositionChange, std::nullopt},
        {"a screensaver draws on through a composition change", Event(Kind::CompositionChanged),
         Screensaver(), ScreensaverAction::None, std::nullopt},
    };
    for (const ScreensaverCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The tray flag of the same decision is left to the next test, since it can be set
        // together with an action.
        const ScreensaverDecision decision = DecideScreensaverInput(c.event, c.state);
        EXPECT_EQ(c.action, decision.action);
        EXPECT_EQ(c.answer, decision.answer);
    }
}

// The tray handler sees every message of a wallpaper behind the icons but its menu commands,
// and no message of any other mode.
TEST(ScreensaverInputRules, TheTrayHandlerSeesTheDesktopsOtherMessages)
{
    // The offer is separate from the action. A settings reload on the composed desktop yields
    // ReloadSettings in the table above and is offered to the tray handler too, and a composition
    // change is offered as well as stopping the wallpaper. Command 1003 is answered by the desktop
    // itself, so it is not offered.
    const struct
    {
        const char* name;
        InputEvent event;
        ScreensaverInputState state;
        // Whether the tray handler gets to see the message, in addition to the action decided for
        // it.
        bool offered;
    } cases[] = {
        {"the desktop's other message", Event(Kind::Other), Desktop(), true},
        {"the composed desktop's other message", Event(Kind::Other), ComposedDesktop(), true},
        {"a composition change after its stop", Event(Kind::CompositionChanged), Desktop(), true},
        {"the settings reload", Event(Kind::SettingsChanged), ComposedDesktop(), true},
        {"a menu command is the desktop's own", Command(Kind::MenuCommand, 1003), Desktop(), false},
        {"a wallpaper window has no tray", Event(Kind::Other), WallpaperWindow(), false},
        {"a screensaver has no tray", Event(Kind::Other), Screensaver(), false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.offered, DecideScreensaverInput(c.event, c.state).offerToTray);
    }
}

// The start-up hot keys, in their order of registration; the rules must never call a handler.
std::vector<HotKey> StandardHotKeys()
{
    // The position in this vector is what DecidePress returns: F1 is 0, F is 1, M is 2 and S is 3.
    // Changing the order means changing the indices in the tests below.
    std::vector<HotKey> hotKeys;
    // The casts give the braces a single element type. VK_F1 is an int and 'F' a char, and a list
    // of mixed types would not compile here.
    for (int key : {VK_F1, int('F'), int('M'), int('S')})
    {
        HotKey hotKey;
        hotKey.key = key;
        // A handler must be present, because a hot key without one is not offered. This one fails
        // the test if it runs: the rules only name the hot keys, and calling them is the caller's
        // work.
        hotKey.handler = [](void*)
        {
            ADD_FAILURE() << "a rule called a hot key's handler";
            return true;
        };
        // The message field keeps its default, under which a hot key matches a key press and not a
        // mouse button.
        hotKeys.push_back(hotKey);
    }
    return hotKeys;
}

// The defaults describe a running screensaver: a frame has been drawn and the picture does not go
// to the desktop. Drawn(false) is therefore the state while loading.
PressState Drawn(bool frameDrawn = true, bool rendersToDesktop = false)
{
    PressState state;
    state.frameDrawn = frameDrawn;
    state.rendersToDesktop = rendersToDesktop;
    return state;
}

// Checks two independent results: which hot keys are offered, and what becomes of the press after
// that.
struct PressCase
{
    const char* name;
    InputEvent press;
    PressState state;
    std::vector<size_t> offered; // indices into StandardHotKeys()
    InputOutcome outcome;
};

// The hot keys offered do not change the outcome: F closes after a frame has been drawn, is
// swallowed while loading and is kept on the desktop, and it is offered in all three.
TEST(PressRules, OfferTheMatchingHotKeysThenCloseUnlessKept)
{
    // Names for the indices into StandardHotKeys(), so these must follow its order.
    const size_t f1 = 0, f = 1, m = 2, s = 3;
    // The rows fix the order in which the outcome is decided. Loading comes first, so even Print
    // Screen is swallowed then. After that the desktop keeps its presses, Print Screen is kept,
    // and other presses close. Holding Ctrl takes away the offer of F and S but not the closing.
    const PressCase cases[] = {
        {"F1 is offered, then closes", KeyPress(VK_F1), Drawn(), {f1}, InputOutcome::Close},
        {"F is offered, then closes", KeyPress('F'), Drawn(), {f}, InputOutcome::Close},
        {"Ctrl+F offers no hot key", KeyPress('F', true), Drawn(), {}, InputOutcome::Close},
        {"S is offered, then closes", KeyPress('S'), Drawn(), {s}, InputOutcome::Close},
        {"Ctrl+S offers no hot key", KeyPress('S', true), Drawn(), {}, InputOutcome::Close},
        {"M is offered, then closes", KeyPress('M'), Drawn(), {m}, InputOutcome::Close},
        {"another key closes", KeyPress('A'), Drawn(), {}, InputOutcome::Close},
        {"a left button closes",
         Press(PressSource::LeftButton, MK_LBUTTON),
         Drawn(),
         {},
         InputOutcome::Close},
        {"a right button closes",
         Press(PressSource::RightButton, MK_RBUTTON),
         Drawn(),
         {},
         InputOutcome::Close},
        {"a middle button closes",
         Press(PressSource::MiddleButton, MK_MBUTTON),
         Drawn(),
         {},
         InputOutcome::Close},
        {"Print Screen is kept", KeyPress(VK_SNAPSHOT), Drawn(), {}, InputOutcome::Keep},
        {"a key while loading is swallowed",
         KeyPress('A'),
         Drawn(false),
         {},
         InputOutcome::Swallow},
        {"F is offered while loading", KeyPress('F'), Drawn(false), {f}, InputOutcome::Swallow},
        {"Print Screen while loading is swallowed",
         KeyPress(VK_SNAPSHOT),
         Drawn(false),
         {},
         InputOutcome::Swallow},
        {"the desktop keeps a key", KeyPress('A'), Drawn(true, true), {}, InputOutcome::Keep},
        {"the desktop offers F", KeyPress('F'), Drawn(true, true), {f}, InputOutcome::Keep},
    };
    // Built once for the whole table, since the rules only read the hot keys and keep nothing
    // between calls.
    const std::vector<HotKey> hotKeys = StandardHotKeys();
    for (const PressCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const PressDecision decision = DecidePress(c.press, c.state, hotKeys);
        // Compares the content and the order of the list, so an extra hot key fails as well as a
        // lost one.
        EXPECT_EQ(c.offered, decision.hotKeys);
        EXPECT_EQ(c.outcome, decision.outcome);
    }
}

TEST(PressRules, EveryMatchingHotKeyIsOfferedInOrderAndOnlyOnesWithAHandler)
{
    std::vector<HotKey> hotKeys = StandardHotKeys();
    // The copy lands at index 4, after the four standard keys, and has a handler like the first F.
    hotKeys.push_back(hotKeys[1]); // a second F
    // Lands at index 5 and matches the key, but its handler is not set, so it must be left out.
    HotKey noHandler;
    noHandler.key = 'F';
    hotKeys.push_back(noHandler);
    const PressDecision decision = DecidePress(KeyPress('F'), Drawn(), hotKeys);
    // The extra parentheses keep the comma between 1 and 4 from splitting the macro's arguments.
    EXPECT_EQ((std::vector<size_t>{1, 4}), decision.hotKeys);
}

TEST(PressRules, AHotKeyMatchesItsKeyByItsMessage)
{
    // VK_LBUTTON and MK_LBUTTON are both 1: only the message tells a key from a button.
    std::vector<HotKey> hotKeys = StandardHotKeys();
    // The first three entries now share the key value 1 and differ only in their message. Entry 0
    // listens to the left button, entry 1 keeps the default key message, and entry 2 asks for a
    // key going up, which InputEventFromMessage does not report as a press.
    hotKeys[0].key = MK_LBUTTON;
    hotKeys[0].message = WM_LBUTTONDOWN;
    hotKeys[1].key = VK_LBUTTON;
    hotKeys[2].key = MK_LBUTTON;
    hotKeys[2].message = WM_KEYUP; // no press comes from it
    // Entry 1 has the same key value and must not match, because its message is that of a key.
    EXPECT_EQ((std::vector<size_t>{0}),
              DecidePress(Press(PressSource::LeftButton, MK_LBUTTON), Drawn(), hotKeys).hotKeys);
    EXPECT_EQ((std::vector<size_t>{1}),
              DecidePress(KeyPress(VK_LBUTTON), Drawn(), hotKeys).hotKeys);
    // The key value still equals that of entry 0, but the press came from the right button, so the
    // source alone has to rule it out.
    EXPECT_TRUE(
        DecidePress(Press(PressSource::RightButton, MK_LBUTTON), Drawn(), hotKeys).hotKeys.empty());
}

// The flags closeDisabled and rendersToDesktop stay at their defaults; cases that need them set
// them afterwards.
MouseMoveState MouseState(POINT firstPosition, bool frameDrawn = true)
{
    MouseMoveState state;
    state.frameDrawn = frameDrawn;
    state.firstPosition = firstPosition;
    return state;
}

// Besides the outcome, each case checks the first position to carry into the next move, because
// the decision returns it instead of storing it.
struct MouseCase
{
    const char* name;
    MouseMoveState state;
    InputEvent move;
    InputOutcome outcome;
    POINT firstPosition; // after the move
};

TEST(MouseMoveRules, CloseOnceTheMouseLeavesTheFirstPosition)
{
    // {-1, -1} stands for no position recorded yet. A move that counts then sets the first
    // position instead of being compared with it.
    const POINT unseen = {-1, -1}, first = {100, 200};
    MouseMoveState disabled = MouseState(first);
    disabled.closeDisabled = true;
    MouseMoveState desktop = MouseState(first);
    desktop.rendersToDesktop = true;
    // Disabled and with no position yet: shows that a disabled close returns before the position
    // is recorded, not merely before the comparison.
    MouseMoveState disabledUnseen = MouseState(unseen);
    disabledUnseen.closeDisabled = true;
    // There is no tolerance: from {100, 200}, a move to 101 across or to 199 down already closes.
    // In the cases that keep or swallow a far move to {300, 10}, the first position must stay as
    // it was, and a closing move does not replace it either.
    const MouseCase cases[] = {
        {"the first move is recorded", MouseState(unseen), Move(100, 200), InputOutcome::Keep,
         first},
        {"the same position is kept", MouseState(first), Move(100, 200), InputOutcome::Keep, first},
        {"one pixel right closes", MouseState(first), Move(101, 200), InputOutcome::Close, first},
        {"one pixel up closes", MouseState(first), Move(100, 199), InputOutcome::Close, first},
        {"DisableOnMouseActivate keeps it", disabled, Move(300, 10), InputOutcome::Keep, first},
        {"DisableOnMouseActivate records nothing", disabledUnseen, Move(300, 10),
         InputOutcome::Keep, unseen},
        {"the desktop keeps it", desktop, Move(300, 10), InputOutcome::Keep, first},
        {"a move while loading is swallowed", MouseState(first, false), Move(300, 10),
         InputOutcome::Swallow, first},
        {"a move while loading records nothing", MouseState(unseen, false), Move(5, 5),
         InputOutcome::Swallow, unseen},
    };
    for (const MouseCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const MouseMoveDecision decision = DecideMouseMove(c.move, c.state);
        EXPECT_EQ(c.outcome, decision.outcome);
        // A POINT has no equality operator, so the coordinates are compared one by one.
        EXPECT_EQ(c.firstPosition.x, decision.firstPosition.x);
        EXPECT_EQ(c.firstPosition.y, decision.firstPosition.y);
    }
}

// Runs the decisions as a chain, where the table above checks them singly: each result feeds the
// next move, as in a running program.
TEST(MouseMoveRules, MovesWhileLoadingFixNoPosition)
{
    // The move to {5, 5} is swallowed and records nothing. So {40, 50} becomes the first position
    // and is kept, and {40, 51} closes, one pixel away from it. Had the loading move been
    // recorded, {40, 50} would already have closed the screensaver.
    const struct
    {
        bool frameDrawn;
        LONG x, y;
        InputOutcome outcome;
    } moves[] = {
        {false, 5, 5, InputOutcome::Swallow},
        {true, 40, 50, InputOutcome::Keep},
        {true, 40, 51, InputOutcome::Close},
    };
    // Starts as unseen and lives outside the loop, because it carries the state from one move to
    // the next.
    POINT firstPosition = {-1, -1};
    for (const auto& m : moves)
    {
        SCOPED_TRACE(std::to_string(m.x) + "," + std::to_string(m.y));
        const MouseMoveDecision decision =
            DecideMouseMove(Move(m.x, m.y), MouseState(firstPosition, m.frameDrawn));
        // Checked before the position is carried on, so a failure is reported at the move that
        // caused it.
        EXPECT_EQ(m.outcome, decision.outcome);
        // The caller has to store the returned position. Without this line each move would count
        // as the first one and none would close.
        firstPosition = decision.firstPosition;
    }
}
} // namespace
