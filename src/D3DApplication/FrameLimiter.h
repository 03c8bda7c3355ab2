// Paces presented frames at the frame-rate limit, carrying what a late frame overran into the
// next period so that pacing stays even without bursts of catch-up frames.
#pragma once

#include "Utils/Timer.h"

#include <memory>

class CFrameLimiter
{
public:
    // The clock is made on the first question, as the loop asks its first one.
    explicit CFrameLimiter(CTimer* clock = nullptr) : m_pClock(clock) {}

    bool IsFrameDue(float frameRateLimit);

private:
    std::unique_ptr<CTimer> m_pOwnClock;
    CTimer* m_pClock;
};
