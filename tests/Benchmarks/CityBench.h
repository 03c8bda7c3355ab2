// CityBench: the city scene started as the renderer starts it, from the directory that holds the
// main pack, with the frame limiter out of the way so that frames follow one another at once, and
// a hook at every frame once the scene clock stands still on a settled picture.
#pragma once

#include "BenchClock.h"
#include "city/CopperGlen.h"

#include <algorithm>
#include <functional>
#include <string>

class CityBench : public CopperGlen
{
public:
    // The scene time the clock is held at: past the picture's rise from black.
    static constexpr double kHeldSceneTime = 4.0;

    CityBench() : CopperGlen("") {}

    // Enters the directory and makes the window, the device and the scene; false when the
    // program could not start.
    bool Start(const std::string& directory);
    // Runs the loop until the held-frame hook returns false; each hook runs after a frame is
    // drawn and before it is presented.
    void RunFrames();
    Scene* GetMainScene() const { return m_pMainScene; }

    // After the first frame is drawn.
    std::function<void()> onFirstFrame;
    // Every frame drawn with the scene clock held; false ends the run. Without it the run ends
    // at the first frame.
    std::function<bool()> onHeldFrame;

protected:
    bool IsFrameDue() override;
    int ReadSettings() override;

private:
    bool m_bFirstFrameSeen = false;
    bool m_bClockHeld = false;
    bool m_bDone = false;
};

// Timed rounds of held frames that alternate between two modes of a scene, mode 0 in the even
// rounds: each round draws warm frames, then timed ones. The best round of each mode counts, the
// one least disturbed by the rest of the machine.
class AlternatingRounds
{
public:
    AlternatingRounds(int warmFrames, int roundFrames, int rounds)
        : m_WarmFrames(warmFrames), m_RoundFrames(roundFrames), m_Rounds(rounds)
    {
    }

    // The held-frame hook's step. At the end of a round, endRound(round just ended) runs and
    // the next round's mode is set with switchMode(mode); false once the last round has ended.
    template <class EndRound, class SwitchMode> bool Step(EndRound endRound, SwitchMode switchMode)
    {
        if (m_Frame == m_WarmFrames)
            m_Start = BenchNowMs();
        if (m_Frame < m_WarmFrames + m_RoundFrames)
        {
            ++m_Frame;
            return true;
        }
        const int mode = m_Round % 2;
        m_Best[mode] = std::min(m_Best[mode], BenchNowMs() - m_Start);
        endRound(m_Round);
        if (++m_Round == m_Rounds)
            return false;
        switchMode(m_Round % 2);
        m_Frame = 0;
        return true;
    }
    // Milliseconds a frame of the mode's best round.
    double FrameMs(int mode) const { return m_Best[mode] / m_RoundFrames; }

private:
    int m_WarmFrames, m_RoundFrames, m_Rounds;
    int m_Frame = 0, m_Round = 0;
    double m_Start = 0;
    double m_Best[2] = {1e30, 1e30};
};

// The process's working set in megabytes.
double WorkingSetMegabytes();
