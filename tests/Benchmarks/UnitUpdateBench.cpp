// Units' update benchmark: 50 and then 200 headless units walk back and forth on straight lines
// across a 500 x 500 walk surface, half of them along x and half along y so that they keep
// meeting; each frame every unit takes one step with its collision handling -- the overlap test,
// pushes, arcs and crowd slow-down, or with the alternative algorithm the manager's pair pass
// before the steps. The figures are the milliseconds a frame, and the cost of 200 units over
// that of 50, which the linear passes over all units make quadratic: at most 16.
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

// The unit's line to its current end; a unit that has reached it turns round first.
void HeadForGoal(Walker& walker, bool turnRound)
{
    CUnit* unit = walker.unit;
    if (turnRound)
        walker.goal = 1 - walker.goal;
    unit->m_Path.BuildLine(unit->m_Position, walker.ends[walker.goal]);
    unit->m_PathDistance = 0.0f;
    unit->m_State = CUnit::kMoving;
}

// One frame of a straight walk: the crowd step, the move along the path, the collision step
// and the count-down of a way round another unit.
void Step(Walker& walker, float now)
{
    CUnit* unit = walker.unit;
    unit->CrowdSlowDownStep();
    if (unit->m_WaitUntil != 0.0f)
    {
        if (unit->m_WaitUntil > now)
            return;
        unit->m_WaitUntil = 0.0f;
    }
    const float savedDistance = unit->m_PathDistance;
    const D3DXVECTOR3 savedPosition = unit->m_Position;
    const D3DXVECTOR3 savedDirection = unit->m_Direction;
    const float step = kFrameStep * unit->m_Speed;
    unit->m_PathDistance += step;
    D3DXVECTOR3 point = unit->m_Position;
    if (!unit->m_Path.GetPositionAtDistance(&unit->m_PathDistance, &point))
    {
        HeadForGoal(walker, unit->m_State != CUnit::kResolve);
        return;
    }
    unit->m_Position = point;
    unit->m_Direction = unit->m_Path.m_Direction;
    if (!g_UseAltCollisionAlgorithm)
        unit->CollisionStep(step, savedDistance, savedPosition, savedDirection);
    if (unit->m_State != CUnit::kResolve || g_UseAltCollisionAlgorithm)
        return;
    unit->m_ResolveTime -= kFrameStep;
    if (unit->m_ResolveTime <= 0.0f)
        HeadForGoal(walker, false);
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
            HeadForGoal(walkers.back(), false);
        }
        for (int frame = 0; frame < kWarmUpFrames + kFrames; ++frame)
        {
            clock->Update();
            const Clock::time_point start = Clock::now();
            if (alternative)
                units.manager.RunPairPass();
            const float now = float(clock->GetTime());
            for (Walker& walker : walkers)
                Step(walker, now);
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
               alternative ? "pair pass (alternative algorithm on)"
                           : "own collision handling (alternative algorithm off)",
               small, large, kRuns, ratio, kTargetRatio, ratio <= kTargetRatio ? "met" : "not met");
    }
    return 0;
}
