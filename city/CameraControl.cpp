// CameraControl: the camera selector's shots, group choices and fades.
#include "city/CameraControl.h"

#include "Scene/Camera.h"

#include <algorithm>
#include <cmath>

namespace
{
// Chooses which registered camera is on screen, for how long and at what speed, and how dark each
// cut is. Update returns the current camera until the shot timer reaches the shot's length; then
// it freezes that camera, asks NextCamera for another and starts its path by kind. NextCamera goes
// through NextGroup and GetGroupSet, which take turns between the moving and static sets and
// exclude the groups blocked after the last one. Cuts, fades and speed changes share the shot
// timer and length, so those two must stay in step.
constexpr float kPi = 3.14159265358979f;
// A camera left behind at a cut keeps this speed: it stands practically still.
constexpr float kFrozenSpeed = 0.0001f;
// The number of extra group choices after one that gave no camera.
constexpr int kGroupRetries = 3;

bool HasCameras(const CameraListPtr& list)
{
    return list && list->GetCount() > 0;
}
} // namespace

CameraControl::CameraControl()
    : m_GroupSets{std::make_shared<GroupSet>(), std::make_shared<GroupSet>()}
{
    m_StartGroups.SetLastPick(0);
}

CameraControl::~CameraControl() = default;

void CameraControl::AddCamera(const CameraInfoPtr& info)
{
    const int index = info->group - 1;
    // A group number below 1 has no index, so the camera is dropped from both the group sets and
    // the sequential run.
    if (index < 0)
        return;
    GroupSet& set = *m_GroupSets[info->kind == CameraInfo::kStatic ? 0 : 1];
    // Pads with empty lists so that group g sits at index g - 1 in either set: in an empty set, a
    // first camera of group 3 makes three lists, two of them empty.
    while (set.GetCount() < index + 1)
        set.Add(std::make_shared<CameraList>());
    set.Get(index)->Add(info);
    m_AllCameras.push_back(info);
}

void CameraControl::AddMutualBlock(const std::vector<int>& groups)
{
    for (int a : groups)
        for (int b : groups)
            if (a != b)
                m_MutualBlocks[a - 1].insert(b - 1);
}

const std::set<int>& CameraControl::GetBlocksAfter(int group) const
{
    static const std::set<int> none;
    const auto found = m_MutualBlocks.find(group);
    return found == m_MutualBlocks.end() ? none : found->second;
}

GroupSetPtr CameraControl::GetGroupSet()
{
    for (int i = 0; i < 2; ++i)
    {
        // The turn starts at 1, so the moving set is asked first; the other set stands in when the
        // one whose turn it is has nothing to offer.
        const GroupSetPtr& set = m_GroupSets[(i + m_nTurn) % 2];
        if (set->GetCount() > 0 && !set->GetCandidates().empty())
            return set;
    }
    return nullptr;
}

CameraListPtr CameraControl::NextGroup()
{
    const GroupSetPtr set = GetGroupSet();
    if (!set)
        return nullptr;
    std::vector<int32_t>& excluded = set->GetExcluded();
    excluded.clear();
    if (m_nCurrentGroup >= 0)
    {
        const std::set<int>& blocked = GetBlocksAfter(m_nCurrentGroup);
        excluded.assign(blocked.begin(), blocked.end());
    }
    int group;
    if (m_StartGroups.GetCount() > 0)
    {
        // A start group is taken without regard to the exclusions above, and clearing the list
        // makes it count for one choice only.
        group = m_StartGroups.Select();
        m_StartGroups.Clear();
        // A start group this set lacks yields no list, and its count has nothing to grow.
        set->CountUse(group);
    }
    else
    {
        group = set->SelectIndex();
    }
    m_nCurrentGroup = group;
    return set->Get(group);
}

CameraInfoPtr CameraControl::NextCamera()
{
    CameraListPtr list = NextGroup();
    // At most four choices in all, since the padded lists of a set can be empty.
    for (int retry = 0; retry < kGroupRetries && !HasCameras(list); ++retry)
        list = NextGroup();
    if (!HasCameras(list))
        return nullptr;
    // The turn passes to the other set only when a camera was found.
    ++m_nTurn;
    const CameraInfoPtr& info = list->Select();
    ++info->uses;
    return info;
}

void CameraControl::RegisterTuning(TuningControl& tuning)
{
    const int initial = static_cast<int>(*tuning.GetValue("CameraSelector.InitialCameraGroup", 0));
    // The upper bound is the number of moving groups, so the cameras must be registered before
    // this call. A value of 3 leaves index 2 as the sole start group; 0 keeps the start groups
    // already set.
    if (initial >= 1 && initial <= GetMovingGroups()->GetCount())
    {
        m_StartGroups.Clear();
        m_StartGroups.Add(initial - 1);
    }
    tuning.GetValue("CameraSelector.MaxConsecutiveForwards", 3);
    tuning.GetValue("CameraSelector.MaxConsecutiveBackwards", 2);
    tuning.AddParameterLink(
        "CameraSelector.MinConsecutiveForwards", "CameraSelector.MaxConsecutiveForwards",
        "CameraSelector.MinConsecutiveBackwards", "CameraSelector.MaxConsecutiveBackwards",
        [this](float minForwards, float maxForwards, float minBackwards, float maxBackwards)
        {
            m_nMinConsecutiveForwards = std::max(0, static_cast<int>(minForwards));
            // Relies on the minimum stored just before: with a minimum of 4 and a maximum of 2,
            // the maximum becomes 4, so the two bounds cannot contradict each other.
            m_nMaxConsecutiveForwards =
                std::max(m_nMinConsecutiveForwards, static_cast<int>(maxForwards));
            m_nMinConsecutiveBackwards = std::max(0, static_cast<int>(minBackwards));
            m_nMaxConsecutiveBackwards =
                std::max(m_nMinConsecutiveBackwards, static_cast<int>(maxBackwards));
        },
        TuningTag(tuning));
}

Camera* CameraControl::Update()
{
    if (m_ShotTimer.GetTime() < m_fShotDuration)
        return m_Current ? m_Current->camera : nullptr;
    FreezeCurrentCamera();
    // Counted before StartShot, because ChooseForwards recognises the first shot by a count of 1.
    ++m_nShotCount;
    m_ShotTimer.SetTime(0);
    // When no camera is found the current one stays and gets another shot.
    if (CameraInfoPtr info = NextCamera())
        m_Current = info;
    if (!m_Current)
        return nullptr;
    // A duration of 10 at factor 2 lasts 5 seconds. The absolute value keeps the length positive
    // for a negative factor.
    m_fShotDuration = m_Current->duration / std::fabs(m_fSpeedFactor);
    StartShot();
    return m_Current->camera;
}

void CameraControl::CountRun(bool forwards)
{
    // The sign holds the direction and the size the length of the run: forwards turns 2 into 3 and
    // -2 into 1, backwards turns 3 into -1 and -1 into -2.
    if (forwards)
        m_nReversiveRun = m_nReversiveRun > 0 ? m_nReversiveRun + 1 : 1;
    else
        m_nReversiveRun = m_nReversiveRun <= 0 ? m_nReversiveRun - 1 : -1;
}

bool CameraControl::ChooseForwards(CameraInfo& info) const
{
    const int run = m_nReversiveRun;
    const bool preferForwards = info.forward || m_nShotCount == 1;
    bool forwards = preferForwards;
    if (preferForwards)
    {
        // Overrides the preference while a backward run is still too short or once a forward run
        // is full: with a maximum of 3, a run of 3 forces this shot backwards. The camera's
        // preference is then left unflipped, so it asks for forwards again next time.
        if ((run < 0 && -run < m_nMinConsecutiveBackwards) ||
            (run >= 0 && run >= m_nMaxConsecutiveForwards))
            forwards = false;
    }
    else if ((run < 0 && -run >= m_nMaxConsecutiveBackwards) ||
             (run >= 0 && run < m_nMinConsecutiveForwards))
    {
        forwards = true;
    }
    // The same camera alternates while the bounds let it choose.
    if (forwards == preferForwards)
        info.forward = !info.forward;
    return forwards;
}

void CameraControl::StartShot()
{
    CameraInfo& info = *m_Current;
    Camera& camera = *info.camera;
    const uint32_t start = static_cast<uint32_t>(camera.animTimeStart);
    const uint32_t end = static_cast<uint32_t>(camera.animTimeEnd);
    const float speed = info.rate * m_fSpeedFactor;
    switch (info.kind)
    {
    case CameraInfo::kReversive:
    {
        const bool forwards = ChooseForwards(info);
        CountRun(forwards);
        if (forwards)
            camera.StartMatrixAnimation(start, end, static_cast<float>(start), speed, 1, true,
                                        false);
        else
            camera.StartMatrixAnimation(start, end, start - 0.1f, -speed, 1, true, false);
        break;
    }
    // Setting the speed also wakes a camera that FreezeCurrentCamera slowed down. The first start
    // lies at a random fraction of the path: for a path from 1000 to 5000, a draw near 16384 of
    // 32767 starts at about 3000.
    case CameraInfo::kCycled:
        CountRun(true);
        // A cycled camera runs on from where it stands; only its first shot picks a place.
        if (camera.IsMatrixAnimationStarted(true))
            camera.SetMatrixAnimationSpeed(speed);
        else
            camera.StartMatrixAnimation(
                start, end,
                start +
                    NextRandom() / 32767.0f * (static_cast<float>(end) - static_cast<float>(start)),
                speed, -1, true, false);
        break;
    default:
        CountRun(true);
        camera.StartMatrixAnimation(start, end, 0, speed, -1, true, false);
        break;
    }
}

Camera* CameraControl::UpdateSequential()
{
    if (SequentialShotDue())
        BeginSequentialShot(m_fSpeedFactor);
    return m_Current ? m_Current->camera : nullptr;
}

bool CameraControl::SequentialShotDue()
{
    // The check for an empty list also guards the modulo by the camera count in
    // BeginSequentialShot.
    return !m_AllCameras.empty() && m_ShotTimer.GetTime() >= m_fShotDuration;
}

void CameraControl::BeginSequentialShot(float speedFactor)
{
    FreezeCurrentCamera();
    // Uses the count before it is raised, so the run starts at the first camera and wraps: with
    // three cameras, a count of 4 gives index 1.
    m_Current = m_AllCameras[m_nShotCount % m_AllCameras.size()];
    ++m_Current->uses;
    ++m_nShotCount;
    m_ShotTimer.SetTime(0);
    m_fShotDuration = m_Current->duration / std::fabs(speedFactor);
    Camera& camera = *m_Current->camera;
    camera.StartMatrixAnimation(camera.animTimeStart, camera.animTimeEnd, 0,
                                m_Current->rate * speedFactor, 1, true, false);
}

float CameraControl::GetFade()
{
    const float black = m_fBlackTime;
    // Avoids dividing by a black time of zero; without one the picture is always full.
    if (black < kSmallest)
        return 1;
    const float t = static_cast<float>(m_ShotTimer.GetTime());
    const float d = m_fShotDuration;
    float x = 1;
    if (t <= black)
        x = t / black;
    else if (t > d - black)
        x = (d - t) / black;
    // A timer already past the shot's end would make x negative; clamping keeps the picture black
    // until the cut.
    x = std::clamp(x, 0.0f, 1.0f);
    // Eases the linear ramp along half a sine wave: x of 0, 0.25, 0.5 and 1 gives about 0, 0.15,
    // 0.5 and 1.
    return (std::sin(x * kPi - kPi / 2) + 1) / 2;
}

void CameraControl::FreezeCurrentCamera()
{
    if (m_Current && m_Current->camera->IsMatrixAnimationStarted(true))
        m_Current->camera->SetMatrixAnimationSpeed(kFrozenSpeed);
}

void CameraControl::ApplySpeedFactor(float factor)
{
    if (std::fabs(factor) < kSmallest)
        factor = kSmallest;
    // Taken before RetimeShot overwrites the length, so the shot keeps its relative position: 4
    // seconds into 10, a change from factor 1 to 2 gives 2 seconds into 5.
    const float fraction =
        m_fShotDuration > 0 ? static_cast<float>(m_ShotTimer.GetTime()) / m_fShotDuration : 1.0f;
    m_fSpeedFactor = factor;
    RetimeShot();
    m_ShotTimer.SetTime(fraction * m_fShotDuration);
}

void CameraControl::RetimeShot()
{
    if (!m_Current)
        return;
    // Worked out from the camera's own duration rather than the last length, so repeated changes
    // do not add up rounding.
    m_fShotDuration = m_Current->duration / std::fabs(m_fSpeedFactor);
    Camera& camera = *m_Current->camera;
    float speed = m_Current->rate * m_fSpeedFactor;
    // A camera playing its path backwards keeps its direction.
    if (camera.timer.GetSpeed() <= 0)
        speed = -speed;
    camera.SetMatrixAnimationSpeed(speed);
}

CameraInfoPtr FrostHamletCameraControl::NextCamera()
{
    // The first call draws twice, once for this shot and once for the one after. Because of the
    // draw ahead, the base class's turn and current group belong to the coming shot, not to the
    // one on screen.
    CameraInfoPtr result = m_Next ? m_Next : CameraControl::NextCamera();
    m_Next = CameraControl::NextCamera();
    return result;
}

Camera* FrostHamletCameraControl::UpdateSequential()
{
    if (SequentialShotDue())
    {
        m_Previous = m_Current;
        // Without the speed factor: the run shows each path at its own pace.
        BeginSequentialShot(1.0f);
        // BeginSequentialShot has already raised the count, so this index is the camera that
        // follows the current one.
        m_Next = m_AllCameras[m_nShotCount % m_AllCameras.size()];
    }
    return m_Current ? m_Current->camera : nullptr;
}

float FrostHamletCameraControl::GetFade()
{
    const auto fades = [this](const CameraInfoPtr& info)
    { return info && m_FadeGroups.count(info->group) > 0; };
    // The fade in depends on the current group and the fade out on the next. With only group 4
    // fading, a cut from 2 to 4 darkens on both sides, while a cut from 4 to 2 is hard.
    if (m_ShotTimer.GetTime() <= m_fBlackTime)
        return fades(m_Current) ? CameraControl::GetFade() : 1.0f;
    return fades(m_Next) ? CameraControl::GetFade() : 1.0f;
}
