// CityBench: the city scene started as the renderer starts it, from the directory that holds the
// main pack, with the frame limiter out of the way so that frames follow one another at once, and
// a hook at every frame once the scene clock stands still on a settled picture.
#pragma once

#include "BenchClock.h"
#include "city/CopperGlen.h"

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
    // Runs rounds of warm and timed frames that alternate between two ways of drawing, way 0
    // first: after each timed round afterRound(round) runs, then switchTo(way of the next round).
    // best[way] gets the shortest round of each way in milliseconds, the one least disturbed by
    // the rest of the machine.
    void RunAlternatingRounds(int warmFrames, int roundFrames, int rounds,
                              const std::function<void(int round)>& afterRound,
                              const std::function<void(int way)>& switchTo, double best[2]);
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

// The process's working set in megabytes.
double WorkingSetMegabytes();
