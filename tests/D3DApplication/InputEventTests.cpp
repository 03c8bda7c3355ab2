// Input events from window messages: what a press, a mouse move, an activation, a command and
// the sound switch carry, the settings-reload message, and the Ctrl keys read from the keyboard.
#include "D3DApplication/InputEvent.h"

#include "InputEventValues.h"

#include <cstring>
#include <gtest/gtest.h>

namespace
{
// Nothing here registers a message: the tests pass this number in as the reload message
// themselves. It lies in the 0xC000 to 0xFFFF range that Windows uses for registered messages, and
// so does the value one above it, which the table uses as a foreign registered message.
const UINT kReloadMessage = 0xC123;

// Uses EXPECT for each field, so one bad case reports all its differences at once. The expected
// events leave the fields their kind does not carry at the defaults, so a value leaking into such
// a field fails as well.
void ExpectSameEvent(const InputEvent& expected, const InputEvent& actual)
{
    EXPECT_EQ(expected.kind, actual.kind);
    EXPECT_EQ(expected.source, actual.source);
    EXPECT_EQ(expected.key, actual.key);
    EXPECT_EQ(expected.ctrlHeld, actual.ctrlHeld);
    EXPECT_EQ(expected.position.x, actual.position.x);
    EXPECT_EQ(expected.position.y, actual.position.y);
    EXPECT_EQ(expected.activated, actual.activated);
    EXPECT_EQ(expected.soundsOff, actual.soundsOff);
    EXPECT_EQ(expected.command, actual.command);
}

// ctrlHeld is the keyboard state handed in, not the expected result: the key-up case passes true
// and still expects a plain Other event.
struct MessageCase
{
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool ctrlHeld;
    InputEvent expected;
};

LPARAM Position(int x, int y)
{
    // The cast keeps the low 16 bits, so -5 is packed as 0xFFFB. The code under test has to
    // sign-extend each half to get -5 back; reading it as unsigned would give 65531.
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

TEST(InputEventFromMessage, CarriesWhatTheRulesLookAt)
{
    // Two cases hide their point in the bits. SC_CLOSE | 0x3 is 0xF063, and the low four bits,
    // which Windows uses internally, must be masked off to leave 0xF060. MAKEWPARAM(1001, 1) has
    // the same low word as the menu command 1001, but the 1 in its high word marks an accelerator.
    const MessageCase cases[] = {
        {"a key", WM_KEYDOWN, 'F', 1, false, Press(PressSource::Key, 'F', false)},
        {"a key with Ctrl", WM_KEYDOWN, 'F', 1, true, Press(PressSource::Key, 'F', true)},
        {"a left button with its flags", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, Position(3, 4),
         false, Press(PressSource::LeftButton, MK_LBUTTON | MK_SHIFT, false)},
        {"a right button", WM_RBUTTONDOWN, MK_RBUTTON, 0, true,
         Press(PressSource::RightButton, MK_RBUTTON, true)},
        {"a middle button", WM_MBUTTONDOWN, MK_MBUTTON, 0, false,
         Press(PressSource::MiddleButton, MK_MBUTTON, false)},
        {"a key going up is no press", WM_KEYUP, 'F', 1, true, Event(InputEventKind::Other)},
        {"a mouse move", WM_MOUSEMOVE, 0, Position(100, 200), false, Move(100, 200)},
        {"a move left of and above the window", WM_MOUSEMOVE, MK_LBUTTON, Position(-5, -7), false,
         Move(-5, -7)},
        {"activation lost", WM_ACTIVATEAPP, FALSE, 0, false, Activation(false)},
        {"activation gained", WM_ACTIVATEAPP, TRUE, 0, false, Activation(true)},
        {"sounds off", WM_USER, 1, 0, false, SoundSwitch(true)},
        {"sounds on", WM_USER, 0, 0, false, SoundSwitch(false)},
        {"a system command without the system's bits", WM_SYSCOMMAND, SC_CLOSE | 0x3, 0, false,
         Command(InputEventKind::SystemCommand, SC_CLOSE)},
        {"a menu command", WM_COMMAND, 1001, 0, false, Command(InputEventKind::MenuCommand, 1001)},
        {"an accelerator is no menu command", WM_COMMAND, MAKEWPARAM(1001, 1), 0, false,
         Event(InputEventKind::Other)},
        {"the reload message", kReloadMessage, 0, 0, false, Event(InputEventKind::SettingsChanged)},
        {"another registered message", kReloadMessage + 1, 0, 0, false,
         Event(InputEventKind::Other)},
    };
    for (const MessageCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        ExpectSameEvent(c.expected, InputEventFromMessage(c.message, c.wParam, c.lParam,
                                                          kReloadMessage, c.ctrlHeld));
    }
}

TEST(InputEventFromMessage, WithoutAReloadMessageNothingAsksForAReload)
{
    // Zero stands for no reload message, which is also what RegisterWindowMessage returns on
    // failure. Message 0 then equals the reload number and must still come out as Other.
    EXPECT_EQ(InputEventKind::Other, InputEventFromMessage(0, 0, 0, 0, false).kind);
    EXPECT_EQ(InputEventKind::Other, InputEventFromMessage(kReloadMessage, 0, 0, 0, false).kind);
}

TEST(InputEventFromMessage, NamesTheWindowsOwnMessages)
{
    // Only the kind is compared here, so both parameters can stay zero. The timer row at the end
    // checks that a message outside the list falls through to Other.
    const struct
    {
        UINT message;
        InputEventKind kind;
    } cases[] = {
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
        {WM_TIMER, InputEventKind::Other},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(c.kind, InputEventFromMessage(c.message, 0, 0, kReloadMessage, false).kind);
    }
}

// Holds the given Ctrl keys down in the thread's keyboard state while it lives.
class HeldKeys
{
public:
    // SetKeyboardState changes the calling thread's key table, which GetKeyState reads, but not
    // what GetAsyncKeyState reports. The other keys keep the state they had.
    HeldKeys(bool left, bool right)
    {
        GetKeyboardState(m_Saved);
        BYTE state[256];
        memcpy(state, m_Saved, sizeof(state));
        // The high bit of a key's byte means the key is down.
        state[VK_LCONTROL] = left ? 0x80 : 0;
        state[VK_RCONTROL] = right ? 0x80 : 0;
        // Windows stores the table as given and does not derive the general Ctrl entry from the
        // left and right ones, so it is set here to agree with them.
        state[VK_CONTROL] = (left || right) ? 0x80 : 0;
        SetKeyboardState(state);
    }
    // Puts the whole table back, so a Ctrl key held for one case cannot reach the next case or a
    // later test.
    ~HeldKeys() { SetKeyboardState(m_Saved); }

private:
    BYTE m_Saved[256] = {};
};

TEST(ReadInputEvent, APressCarriesEitherCtrlKeyHeld)
{
    const struct
    {
        const char* name;
        bool left, right;
    } cases[] = {
        {"no Ctrl", false, false},
        {"left Ctrl", true, false},
        {"right Ctrl", false, true},
        {"both", true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Has to outlive the reads below, because they look at the thread's keyboard state. It is
        // destroyed at the end of each pass, before the next case sets its own keys.
        HeldKeys held(c.left, c.right);
        const InputEvent key = ReadInputEvent(WM_KEYDOWN, 'F', 1, 0);
        EXPECT_EQ(InputEventKind::Press, key.kind);
        EXPECT_EQ(c.left || c.right, key.ctrlHeld);
        // The button flags hold no MK_CONTROL, so a true result here can only come from the
        // keyboard state.
        EXPECT_EQ(c.left || c.right, ReadInputEvent(WM_LBUTTONDOWN, MK_LBUTTON, 0, 0).ctrlHeld);
        // Only a press carries the keyboard.
        EXPECT_FALSE(ReadInputEvent(WM_MOUSEMOVE, 0, 0, 0).ctrlHeld);
    }
}
} // namespace
