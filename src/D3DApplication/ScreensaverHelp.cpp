// CScreensaverApp's hot-key help: the F1 cascade of timed lines, its early fade-out when asked
// again while fully shown, and the opacity of its first line.
#include "D3DApplication/ScreensaverApp.h"

#include "D3DApplication/ScreensaverOverlayState.h"
#include "D3DApplication/TimedMessageList.h"

namespace
{
const double kHelpLifetime = 7.0;

float ColourChannel(float value)
{
    // Keeps the low byte of the whole number, so 255 gives 1.0 while 256 wraps round to 0.
    return static_cast<float>(static_cast<int>(value) & 0xFF) / 255.0f;
}
} // namespace

HotKeyHelpState& HotKeyHelpState::Instance()
{
    static HotKeyHelpState s_State;
    return s_State;
}

void HotKeyHelpState::Reset()
{
    *this = HotKeyHelpState();
}

void CScreensaverApp::ShowHotKeyHelp()
{
    HotKeyHelpState& help = HotKeyHelpState::Instance();
    // The first request always builds the lines, and so does one made after the longest line has
    // run its seven seconds. Requests in between can at most hasten the fade-out.
    if (help.pending || help.clock.GetTime() > kHelpLifetime)
    {
        BuildHotKeyHelp();
        return;
    }
    TimedMessageList& list = TimedMessageList::Instance();
    const float now = static_cast<float>(help.clock.GetTime());
    // Still fading in, or already fading out: a request changes nothing.
    if (now <= help.lastDelay + list.m_fFadeInTime ||
        now >= help.lastDuration + help.lastDelay - list.m_fFadeOutTime)
        return;
    // Fully shown: move every line on so that the help fades out now, the lowest line first.
    const float shift =
        help.lastDuration - (now - (list.m_fFadeInTime + help.lastDelay)) - list.m_fFadeOutTime;
    // An earlier start makes each line older by the shift. With five lines and both fades at 0.5
    // s, lastDelay is 0.5 and lastDuration 5.75. A request at 3 s gives a shift of 3.25 and sets
    // the clock to 6.25, which already counts as fading out, so another request is ignored.
    for (TimedMessage& message : list.GetMessages())
        message.startTime -= shift;
    help.clock.SetTime(static_cast<float>(help.clock.GetTime()) + shift);
}

void CScreensaverApp::BuildHotKeyHelp()
{
    HotKeyHelpState& help = HotKeyHelpState::Instance();
    help.pending = false;
    const D3DXCOLOR colour(ColourChannel(m_TuningControl.GetValueRef("LogoColorR")),
                           ColourChannel(m_TuningControl.GetValueRef("LogoColorG")),
                           ColourChannel(m_TuningControl.GetValueRef("LogoColorB")), 1.0f);
    const float sx = GetScreenTextScaleX(), sy = GetScreenTextScaleY();
    const int keyColumn = static_cast<int>(37 * sx);
    const int descriptionColumn = static_cast<int>(keyColumn + 20 * sx);
    int line = static_cast<int>(100 * sy);
    const int step = static_cast<int>(15 * sy + 2 * SmallScreenFactor());
    float delay = 0, duration = static_cast<float>(kHelpLifetime);
    TimedMessageList& list = TimedMessageList::Instance();
    for (const HotKey& hotKey : m_HotKeys)
    {
        if (hotKey.keyName.empty() || hotKey.description.empty())
            continue;
        const float y = static_cast<float>(line);
        list.Add(hotKey.keyName, D3DXVECTOR2(static_cast<float>(keyColumn), y), colour,
                 m_fFontScale, delay, duration);
        list.Add(hotKey.description, D3DXVECTOR2(static_cast<float>(descriptionColumn), y), colour,
                 m_fFontScale, delay, duration);
        line += step;
        // Each line appears 0.1 s later and lasts 0.25 s less than the one above, so it ends 0.15
        // s earlier. The help therefore builds up from the top and vanishes from the bottom.
        delay += 0.1f;
        duration -= 0.25f;
    }
    // The clock restarts together with the lines, because ShowHotKeyHelp measures their age with
    // it.
    help.clock.SetTime(0);
    help.lastDelay = delay;
    help.lastDuration = duration;
}

int CScreensaverApp::GetHelpOpacity()
{
    const std::list<TimedMessage>& messages = TimedMessageList::Instance().GetMessages();
    return messages.empty() ? 0 : messages.front().opacity;
}
