// CityBench: the city scene started as the renderer starts it, from the directory that holds the
// main pack, with the frame limiter out of the way so that frames follow one another at once, and
// a hook at every frame once the scene clock stands still on a settled picture.
#pragma once

#include "BenchClock.h"
#include "city/CopperGlen.h"

#include <functional>
#include <string>
#include <vector>

class CityBench : public CopperGlen
{
public:
    // The scene time the clock is held at: past the picture's rise from black.
    static constexpr double kHeldSceneTime = 4.0;

    CityBench() : CopperGlen("") {}

    // Enters the directory and makes the window, the device and the scene; false when the
    // program could not start.
    bool Start(const std::string& directory);
    // Start with a main scene; else prints "<program>: the <scene> could not start from
    // <directory>" and is false.
    bool StartScene(const std::string& directory, const char* program, const char* scene);
    // Runs the loop until the held-frame hook returns false; each hook runs after a frame is
    // drawn and before it is presented.
    void RunFrames();
    Scene* GetMainScene() const { return m_pMainScene; }
    // Runs rounds of warm frames then timed frames, the modes in turn (round r in mode r % modes),
    // calling beforeRound with each round's number from the second on; the best round of each
    // mode in milliseconds, the one least disturbed by the rest of the machine.
    struct ModeTimes
    {
        std::vector<double> best;
    };
    // eachFrame, when given, runs before every held frame of a round, warm or timed.
    ModeTimes RunAlternatingRounds(int warmFrames, int roundFrames, int rounds,
                                   const std::function<void(int round)>& beforeRound, int modes = 2,
                                   const std::function<void()>& eachFrame = nullptr);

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
