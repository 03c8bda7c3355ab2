// TimedMessageList: short texts over the picture that start after a delay, fade in, stay and
// fade out, each drawn over a black shadow; one list for the whole process.
#pragma once

#include "Utils/Timer.h"

#include <d3dx9.h>
#include <list>
#include <string>

class CachedText;

struct TimedMessage
{
    std::string text;
    float startTime = 0;  // seconds on the list's clock
    float duration = 0;   // seconds from the start time
    D3DXVECTOR2 position; // of the shadow; the text sits the shadow shift left of and above it
    D3DXCOLOR colour;     // at full opacity
    float scale = 1;
    int opacity = 0; // 0..255, of the last drawing
};

class TimedMessageList
{
public:
    static TimedMessageList& Instance();

    // Starts delay seconds from now on the list's clock.
    void Add(const std::string& text, const D3DXVECTOR2& position, const D3DXCOLOR& colour,
             float scale, float delay, float duration);
    // Drops the messages whose time has run out and queues the others into the batch.
    void Draw(CachedText& text);
    // Empties the list and starts its clock anew at 0 on the present global clock.
    void Reset();

    double GetTime() { return m_Clock.GetTime(); }
    std::list<TimedMessage>& GetMessages() { return m_Messages; }

    float m_fFadeInTime = 0.25f;
    float m_fFadeOutTime = 0.25f;
    float m_fShadowShiftX = 0.8f;
    float m_fShadowShiftY = 0.9f;

private:
    TimedMessageList();
    TimedMessageList(const TimedMessageList&) = delete;
    TimedMessageList& operator=(const TimedMessageList&) = delete;

    // The alpha at this point of the message's life, fades applied.
    float AlphaAt(const TimedMessage& message, float elapsed) const;

    CLocalTimer m_Clock;
    std::list<TimedMessage> m_Messages;
};
