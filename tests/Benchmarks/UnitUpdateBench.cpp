// Units' update benchmark: 50 and then 200 headless units walk back and forth on straight lines
// (Unit:MoveTo's step) across a 500 x 500 walk surface, half of them along x and half along y so
// that they keep meeting. Each frame every unit takes its step with its collision handling --
// the overlap test, pushes and arcs, which MoveTo runs whichever algorithm is on -- and with the
// alternative algorithm the manager's pair pass runs before the steps as well. Straight lines
// keep the walk-surface route search out of the figures. The figures are the milliseconds a
// frame, and the cost of 200 units over that of 50, which the linear passes over all units make
// quadratic: at most 16.
#include "Scripting/HeadlessUnits.h"
#include "Scripting/UnitSwitches.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const int kGridSize = 500;
const int kWarmUpFrames = 30;
const int kFrames = 600;
const int kRuns = 3;
const float kFrameStep = 1.0f / 30.0f;
const float kWalkSpeed = 5.0f;
const double kTargetRatio = 16.0;

typedef std::chrono::steady_clock Clock;

struct Walker
{
    CUnit* unit;
    D3DXVECTOR3 ends[2];
    int goal;
};

// One frame of the unit's walk to its current end, turning round once it is there.
void Step(Walker& walker)
{
    walker.unit->MoveToStep(walker.ends[walker.goal]);
    if (walker.unit->m_OnPosition)
        walker.goal = 1 - walker.goal;
}

float Random(float high)
{
    return float(std::rand()) / 32767.0f * high;
}

// The median milliseconds a frame of `count` walking units: the machine's other work shows as
// single slow frames, which the median leaves out.
double FrameCost(WalkSurface& surface, int count, bool alternative)
{
    std::srand(17);
    g_UseAltCollisionAlgorithm = alternative;
    CTimer* clock = GetGlobalTimer();
    clock->SetTime(0.0f);
    std::vector<double> frames;
    {
        HeadlessUnits units;
        units.manager.m_pSurface = &surface;
        std::vector<Walker> walkers;
        for (int i = 0; i < count; ++i)
        {
            const float lane = 10.0f + Random(kGridSize - 20.0f);
            const float start = 10.0f + Random(kGridSize - 20.0f);
            const bool alongX = i % 2 == 0;
            const D3DXVECTOR3 low =
                alongX ? D3DXVECTOR3(5.0f, lane, 0.0f) : D3DXVECTOR3(lane, 5.0f, 0.0f);
            const D3DXVECTOR3 high = alongX ? D3DXVECTOR3(kGridSize - 5.0f, lane, 0.0f)
                                            : D3DXVECTOR3(lane, kGridSize - 5.0f, 0.0f);
            CUnit* unit = alongX ? units.Add("u" + std::to_string(i), start, lane)
                                 : units.Add("u" + std::to_string(i), lane, start);
            unit->m_pSurface = &surface;
            unit->m_Path.m_pSurface = &surface;
            unit->m_Speed = kWalkSpeed;
            unit->m_PushLowerPriority = i % 3 == 0;
            unit->m_AvoidCollisions = true;
            walkers.push_back({unit, {low, high}, i % 4 < 2 ? 1 : 0});
        }
        for (int frame = 0; frame < kWarmUpFrames + kFrames; ++frame)
        {
            clock->Update();
            const Clock::time_point start = Clock::now();
            if (alternative)
                units.manager.RunPairPass();
            for (Walker& walker : walkers)
                Step(walker);
            if (frame >= kWarmUpFrames)
                frames.push_back(
                    std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        }
    }
    g_UseAltCollisionAlgorithm = false;
    std::nth_element(frames.begin(), frames.begin() + frames.size() / 2, frames.end());
    return frames[frames.size() / 2];
}
} // namespace

int main()
{
    g_TimeMode = 1;
    GetGlobalTimer()->SetSpeed(kFrameStep);
    WalkSurface surface;
    surface.CreateGrid(0.0f, 0.0f, float(kGridSize), float(kGridSize), kGridSize + 1,
                       kGridSize + 1);
    for (int row = 0; row <= kGridSize; ++row)
        for (int column = 0; column <= kGridSize; ++column)
            surface.SetCell(row, column, 0.0f);
    surface.Finish(nullptr);

    printf("UnitUpdateBench: units walking back and forth on straight lines over a %d x %d walk "
           "surface, %d frames of %.4f s after %d of warm-up\n",
           kGridSize, kGridSize, kFrames, kFrameStep, kWarmUpFrames);
    for (bool alternative : {false, true})
    {
        // The best of three runs of each: the machine's other work only ever adds time.
        double small = 0.0;
        double large = 0.0;
        for (int run = 0; run < kRuns; ++run)
        {
            const double runSmall = FrameCost(surface, 50, alternative);
            const double runLarge = FrameCost(surface, 200, alternative);
            small = run == 0 ? runSmall : std::min(small, runSmall);
            large = run == 0 ? runLarge : std::min(large, runLarge);
        }
        const double ratio = small > 0.0 ? large / small : 0.0;
        printf("  %s: 50 units %.4f ms a frame, 200 units %.4f ms a frame (best median of %d "
               "runs); ratio 200/50: %.2f; target: ratio <= %.0f: %s\n",
               alternative ? "alternative algorithm on (the pair pass besides)"
                           : "alternative algorithm off",
               small, large, kRuns, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "not met");
    }
    return 0;
}
