// Input events as the tests write them: one maker per kind of event with the fields that kind
// carries.
#pragma once

#include "D3DApplication/InputEvent.h"

// The other makers start from this one. Fields that a kind does not carry keep the defaults of
// InputEvent, which lets a test compare whole events.
inline InputEvent Event(InputEventKind kind)
{
    InputEvent event;
    event.kind = kind;
    return event;
}

// Serves both SystemCommand and MenuCommand, so the caller names the kind.
inline InputEvent Command(InputEventKind kind, unsigned command)
{
    InputEvent event = Event(kind);
    event.command = command;
    return event;
}

inline InputEvent Activation(bool activated)
{
    InputEvent event = Event(InputEventKind::AppActivation);
    event.activated = activated;
    return event;
}

inline InputEvent SoundSwitch(bool soundsOff)
{
    InputEvent event = Event(InputEventKind::SoundSwitch);
    event.soundsOff = soundsOff;
    return event;
}

// For a key, the key field is the virtual key code; for a button it is the MK_ flags of the
// message.
inline InputEvent Press(PressSource source, int key, bool ctrlHeld = false)
{
    InputEvent event = Event(InputEventKind::Press);
    event.source = source;
    event.key = key;
    event.ctrlHeld = ctrlHeld;
    return event;
}

inline InputEvent KeyPress(int key, bool ctrlHeld = false)
{
    return Press(PressSource::Key, key, ctrlHeld);
}

// Signed, so a position left of or above the window can be negative.
inline InputEvent Move(LONG x, LONG y)
{
    InputEvent event = Event(InputEventKind::MouseMove);
    event.position = {x, y};
    return event;
}
