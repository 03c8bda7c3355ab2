// The timed on-screen messages: adding, expiry, the fades and the shadowed drawing.
#include "D3DApplication/TimedMessageList.h"

#include "Graphics/CachedText.h"

// Keeps texts with start times on a local clock and feeds the due ones to a text batch. Add stamps
// the start time, and each Draw removes expired messages, passes over those still waiting and
// takes the faded alpha from AlphaAt. Reset empties the list along with replacing the clock,
// because stored start times mean nothing on a new one.
TimedMessageList& TimedMessageList::Instance()
{
    static TimedMessageList s_List;
    return s_List;
}

TimedMessageList::TimedMessageList() : m_Clock(GetGlobalTimer()) {}

void TimedMessageList::Reset()
{
    m_Messages.clear();
    m_Clock = CLocalTimer(GetGlobalTimer());
}

void TimedMessageList::Add(const std::string& text, const D3DXVECTOR2& position,
                           const D3DXCOLOR& colour, float scale, float delay, float duration)
{
    TimedMessage message;
    message.text = text;
    message.startTime = static_cast<float>(m_Clock.GetTime()) + delay;
    message.duration = duration;
    message.position = position;
    message.colour = colour;
    message.scale = scale;
    m_Messages.push_back(message);
}

float TimedMessageList::AlphaAt(const TimedMessage& message, float elapsed) const
{
    // The fades multiply when they overlap: with 0.25 second fades, an opaque message lasting 0.4
    // is at 0.2 / 0.25 = 0.8 twice over, so 0.64, at its middle.
    float alpha = message.colour.a;
    if (elapsed < m_fFadeInTime)
        alpha = alpha * elapsed / m_fFadeInTime;
    if (elapsed > message.duration - m_fFadeOutTime)
        alpha = alpha * (message.duration - elapsed) / m_fFadeOutTime;
    return alpha;
}

void TimedMessageList::Draw(CachedText& text)
{
    const float now = static_cast<float>(m_Clock.GetTime());
    m_Messages.remove_if([now](const TimedMessage& message)
                         { return now - message.startTime > message.duration; });
    for (TimedMessage& message : m_Messages)
    {
        const float elapsed = now - message.startTime;
        // Elapsed is negative while the delay runs, so the message stays listed but undrawn.
        if (elapsed <= 0 || elapsed >= message.duration)
            continue;
        const float alpha = AlphaAt(message, elapsed);
        message.opacity = static_cast<int>(alpha * 255);
        const D3DXCOLOR& c = message.colour;
        // The shadow is queued before the text and shares its alpha, so both fade together.
        text.AddText(message.text, message.position.x, message.position.y,
                     D3DXCOLOR(0, 0, 0, alpha), message.scale);
        text.AddText(message.text, message.position.x - m_fShadowShiftX,
                     message.position.y - m_fShadowShiftY, D3DXCOLOR(c.r, c.g, c.b, alpha),
                     message.scale);
    }
}
