// The alternative pair collision pass: it looks 1.5 s ahead along the paths of every pair of
// units and, for a predicted meeting, slows the later of two crossing units or makes one of two
// units on one line step aside, then gives them their speed back once the meeting is over.
#include "Scripting/UnitManager.h"

#include "Scripting/Path.h"
#include "Scripting/Unit.h"
#include "Scripting/WalkSurface.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>
#include <vector>

namespace
{
const D3DXVECTOR3 kUp(0.0f, 0.0f, 1.0f);
const float kPredictionStep = 0.033333335f;
const float kPredictionTime = 1.5f;
const float kCrossingMin = 0.34906587f;
const float kCrossingMax = 2.6179938f;

// The heading projected onto the ground plane.
D3DXVECTOR3 HorizontalHeading(const CUnit& unit)
{
    D3DXVECTOR3 across;
    D3DXVec3Cross(&across, &unit.m_Direction, &kUp);
    D3DXVECTOR3 flat;
    D3DXVec3Cross(&flat, &kUp, &across);
    D3DXVec3Normalize(&flat, &flat);
    return flat;
}

// The right of the unit's heading.
D3DXVECTOR3 SideOf(const CUnit& unit)
{
    D3DXVECTOR3 side;
    D3DXVec3Cross(&side, &unit.m_Direction, &kUp);
    D3DXVec3Normalize(&side, &side);
    return side;
}

float PredictionSpeed(const CUnit& unit, bool useSavedSpeeds)
{
    const bool held = unit.m_SlowedDown || unit.m_PairHold;
    return useSavedSpeeds && held ? unit.m_SavedSpeed : unit.m_Speed;
}

// A unit that does not move never arrives.
float ArrivalTime(const CUnit& unit, const D3DXVECTOR3& point)
{
    if (unit.m_Speed <= 0.0f)
        return std::numeric_limits<float>::infinity();
    const D3DXVECTOR3 d = point - unit.m_Position;
    return D3DXVec3Length(&d) / unit.m_Speed;
}

void Stop(CUnit& unit)
{
    if (unit.m_State == CUnit::kResolve || unit.m_SteppingAside)
        return;
    if (!unit.m_SlowedDown && !unit.m_PairHold)
        unit.m_SavedSpeed = unit.m_Speed;
    unit.m_PairHold = true;
    unit.m_Speed = 0.0f;
}

// Too far apart for the look-ahead to bother with their paths.
bool IsFarApart(const CUnit& a, const CUnit& b)
{
    const D3DXVECTOR3 apart = a.m_Position - b.m_Position;
    return D3DXVec3Length(&apart) > 20.0f * (a.m_Radius + b.m_Radius);
}

// The look-ahead's tests: the float sum of the steps reaches the whole time after this many.
int PredictionSteps()
{
    static const int steps = []
    {
        int count = 0;
        float t = 0.0f;
        do
        {
            ++count;
            t += kPredictionStep;
        } while (t < kPredictionTime);
        return count;
    }();
    return steps;
}

// The unit's places along its path at the look-ahead's steps, up to the first one past the
// path's end. A unit takes the same places in each of its pairs, so the pass works them out
// once a unit.
std::vector<D3DXVECTOR3> Track(CUnit& unit, bool useSavedSpeeds)
{
    std::vector<D3DXVECTOR3> places;
    places.reserve(size_t(PredictionSteps()));
    const float speed = PredictionSpeed(unit, useSavedSpeeds);
    float distance = unit.m_PathDistance;
    for (int step = 0; step < PredictionSteps(); ++step)
    {
        D3DXVECTOR3 place = unit.m_Position;
        if (!unit.m_Path.GetPositionAtDistance(&distance, &place))
            break;
        places.push_back(place);
        distance += speed * kPredictionStep;
    }
    return places;
}

// The first step at which the two stand closer than their radii, while both are on their paths.
bool FirstContact(const CUnit& a, const std::vector<D3DXVECTOR3>& trackA, const CUnit& b,
                  const std::vector<D3DXVECTOR3>& trackB, D3DXVECTOR3* meetingPoint)
{
    const float reach = a.m_Radius + b.m_Radius;
    const size_t steps = std::min(trackA.size(), trackB.size());
    for (size_t step = 0; step < steps; ++step)
    {
        const D3DXVECTOR3 d = trackA[step] - trackB[step];
        if (D3DXVec3LengthSq(&d) >= reach * reach)
            continue;
        if (meetingPoint)
            *meetingPoint = (trackA[step] + trackB[step]) * 0.5f;
        return true;
    }
    return false;
}

bool IsOn(WalkSurface* surface, const D3DXVECTOR3& point)
{
    return surface && surface->IsOnSurface(point);
}
} // namespace

bool UnitManager::PredictCollision(CUnit* a, CUnit* b, D3DXVECTOR3* meetingPoint,
                                   bool useSavedSpeeds)
{
    if (IsFarApart(*a, *b))
        return false;
    return FirstContact(*a, Track(*a, useSavedSpeeds), *b, Track(*b, useSavedSpeeds), meetingPoint);
}

void UnitManager::DetectCollisionPairs()
{
    std::set<std::pair<const CUnit*, const CUnit*>> recorded;
    for (const std::shared_ptr<UnitPair>& pair : m_Pairs)
    {
        recorded.insert({pair->unitA, pair->unitB});
        recorded.insert({pair->unitB, pair->unitA});
    }
    // Each unit's places, worked out when a first pair needs them.
    std::vector<std::vector<D3DXVECTOR3>> tracks(m_Units.size());
    std::vector<bool> tracked(m_Units.size(), false);
    auto trackOf = [&](size_t index) -> const std::vector<D3DXVECTOR3>&
    {
        if (!tracked[index])
        {
            tracks[index] = Track(*m_Units[index], false);
            tracked[index] = true;
        }
        return tracks[index];
    };
    for (size_t i = 0; i < m_Units.size(); ++i)
    {
        CUnit* a = m_Units[i];
        if (!CUnit::IsLive(a))
            continue;
        for (size_t j = i + 1; j < m_Units.size(); ++j)
        {
            CUnit* b = m_Units[j];
            // The gate first: most pairs are far apart, and it is cheaper than the lookup.
            if (!CUnit::IsLive(b) || IsFarApart(*a, *b) || recorded.count({a, b}))
                continue;
            D3DXVECTOR3 meeting;
            if (!FirstContact(*a, trackOf(i), *b, trackOf(j), &meeting))
                continue;
            auto pair = std::make_shared<UnitPair>();
            pair->unitA = a;
            pair->unitB = b;
            pair->meetingPoint = meeting;
            m_Pairs.push_back(pair);
            recorded.insert({a, b});
        }
    }
}

bool UnitManager::ResolveCollisionPair(UnitPair& pair)
{
    CUnit& a = *pair.unitA;
    CUnit& b = *pair.unitB;
    const bool resolving = a.m_State == CUnit::kResolve || b.m_State == CUnit::kResolve;
    auto release = [&]()
    {
        a.ResumeMovement();
        b.ResumeMovement();
        return true;
    };

    if (pair.state == UnitPair::kActing)
    {
        const float elapsed = float(m_Timer.GetTime()) - pair.startTime;
        if (elapsed > pair.longestArrival)
            return release();
        if (elapsed > 1.0f && !PredictCollision(&a, &b, nullptr, true))
            return release();
        return false;
    }
    if (pair.state == UnitPair::kWaitingForResolve)
    {
        if (resolving)
            return false;
        if (!PredictCollision(&a, &b, nullptr, true))
            return release();
        pair.state = UnitPair::kDetected;
        return false;
    }

    if (resolving)
    {
        pair.state = UnitPair::kWaitingForResolve;
        Stop(a);
        Stop(b);
        return false;
    }
    const D3DXVECTOR3 headingA = HorizontalHeading(a);
    const D3DXVECTOR3 headingB = HorizontalHeading(b);
    const float dot = std::min(std::max(D3DXVec3Dot(&headingA, &headingB), -1.0f), 1.0f);
    const float angle = std::acos(dot);
    const float arrivalA = ArrivalTime(a, pair.meetingPoint);
    const float arrivalB = ArrivalTime(b, pair.meetingPoint);

    if (angle >= kCrossingMin && angle <= kCrossingMax)
    {
        CUnit& later = arrivalA >= arrivalB ? a : b;
        later.HoldSpeed(0.5f, later.m_PairHold);
    }
    else
    {
        bool bSteps = a.m_Speed < b.m_Speed;
        if (!bSteps)
        {
            const D3DXVECTOR3 side = SideOf(a);
            if (IsOn(m_pSurface, a.m_Position + side))
                a.StepAside(side);
            else if (IsOn(m_pSurface, a.m_Position - side))
                a.StepAside(-side);
            else
                bSteps = true;
        }
        if (bSteps)
        {
            const D3DXVECTOR3 side = SideOf(b);
            b.StepAside(IsOn(m_pSurface, b.m_Position + side) ? side : -side);
        }
    }
    pair.state = UnitPair::kActing;
    pair.startTime = float(m_Timer.GetTime());
    pair.longestArrival = std::max(arrivalA, arrivalB);
    return false;
}

void UnitManager::RunPairPass()
{
    DetectCollisionPairs();
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
    {
        if (ResolveCollisionPair(**it))
            it = m_Pairs.erase(it);
        else
            ++it;
    }
}

void UnitManager::DropPairsOf(CUnit* unit)
{
    for (auto it = m_Pairs.begin(); it != m_Pairs.end();)
    {
        UnitPair& pair = **it;
        if (pair.unitA != unit && pair.unitB != unit)
        {
            ++it;
            continue;
        }
        CUnit* partner = pair.unitA == unit ? pair.unitB : pair.unitA;
        if (partner && partner != unit)
            partner->ResumeMovement();
        it = m_Pairs.erase(it);
    }
}
