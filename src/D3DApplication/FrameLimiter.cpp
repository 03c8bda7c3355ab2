// The frame limiter's period and carry.
#include "D3DApplication/FrameLimiter.h"

#include <cmath>

// Tests the clock against one period and keeps the remainder: at 50 frames a second, 0.045 s is
// due and leaves about 0.005 s.
bool CFrameLimiter::IsFrameDue(float frameRateLimit)
{
    if (!m_pClock)
    {
        m_pOwnClock.reset(new CMultimediaTimer());
        m_pClock = m_pOwnClock.get();
    }
    const float t = static_cast<float>(m_pClock->GetTime());
    const float period = 1.0f / frameRateLimit;
    if (t < period)
        return false;
    m_pClock->SetTime(fmodf(t, period));
    return true;
}
