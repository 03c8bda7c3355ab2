// CameraControl: the camera selector that shows the city shot after shot, least-used groups and
// cameras first, never a group right after one it may not follow; FrostHamletCameraControl,
// which chooses one shot ahead so that a cut can fade towards the group that follows.
#pragma once

#include "Utils/RandomSelector.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <map>
#include <memory>
#include <set>
#include <vector>

class Camera;

// One registered camera; shared between the selector's lists. The scene owns the camera.
struct CameraInfo
{
    enum Kind
    {
        kOrdinary = 0,
        kStatic = 1,
        kCycled = 2,
        kReversive = 3
    };

    Camera* camera = nullptr;
    // Animation speed at which the whole path takes one shot at speed factor 1.
    float rate = 0;
    // Shot length in seconds at speed factor 1.
    float duration = 0;
    // Counted from 1.
    int group = 0;
    int uses = 0;
    int kind = kOrdinary;
    // The preferred direction of a reversive camera's next shot.
    bool forward = true;
};

using CameraInfoPtr = std::shared_ptr<CameraInfo>;
using CameraList = CRandomSelector<CameraInfoPtr>;
using CameraListPtr = std::shared_ptr<CameraList>;
using GroupSet = CRandomSelector<CameraListPtr>;
using GroupSetPtr = std::shared_ptr<GroupSet>;

class CameraControl
{
public:
    CameraControl();
    virtual ~CameraControl();

    virtual GroupSetPtr GetGroupSet();
    virtual CameraListPtr NextGroup();
    virtual CameraInfoPtr NextCamera();
    virtual void RegisterTuning(TuningControl& tuning);
    // Once a frame: the camera on screen, or none before any camera is registered.
    virtual Camera* Update();
    // A run through all cameras in registration order; the city does not use it.
    virtual Camera* UpdateSequential();
    // 0 black, 1 the full picture.
    virtual float GetFade();

    void AddCamera(const CameraInfoPtr& info);
    // The numbers of one line: none of them may directly follow another of them.
    void AddMutualBlock(const std::vector<int>& groups);
    void FreezeCurrentCamera();
    void ApplySpeedFactor(float factor);
    void RetimeShot();

    const std::vector<CameraInfoPtr>& GetAllCameras() const { return m_AllCameras; }
    const CameraInfoPtr& GetCurrent() const { return m_Current; }
    // The group indices (from 0) tried first at the next group choice, then emptied.
    CRandomSelector<int>& GetStartGroups() { return m_StartGroups; }
    const GroupSetPtr& GetMovingGroups() const { return m_GroupSets[1]; }
    const GroupSetPtr& GetStaticGroups() const { return m_GroupSets[0]; }
    int GetShotCount() const { return m_nShotCount; }
    float GetShotDuration() const { return m_fShotDuration; }
    CLocalTimer& GetShotTimer() { return m_ShotTimer; }
    void SetBlackTime(float seconds) { m_fBlackTime = seconds; }
    float GetBlackTime() const { return m_fBlackTime; }
    float GetSpeedFactor() const { return m_fSpeedFactor; }
    int GetCurrentGroup() const { return m_nCurrentGroup; }
    // The group indices (from 0) that may not follow the group index.
    const std::set<int>& GetBlocksAfter(int group) const;
    // The tag of tuning links that capture the selector or its cameras: they go with it.
    const void* TuningTag(TuningControl& tuning) { return m_TuningLinks.Tag(tuning); }

    // A speed factor nearer 0 than this, or a camera Speed of 0 or less, is taken as this one:
    // the shots grow very long but keep a finite length.
    static constexpr float kSmallest = 1.1920929e-7f;

protected:
    // Starts the current camera's path for a new shot, by its kind.
    void StartShot();
    // Whether a reversive shot runs forwards; also keeps the camera's preference.
    bool ChooseForwards(CameraInfo& info) const;
    // Counts one more shot of the current direction into the run.
    void CountRun(bool forwards);
    // The sequential run: whether the shot has run out, and the next camera in registration
    // order as a shot whose length and speed take the factor.
    bool SequentialShotDue();
    void BeginSequentialShot(float speedFactor);

    // Element 0 the static groups, element 1 the moving ones; group g at index g - 1.
    std::vector<GroupSetPtr> m_GroupSets;
    std::vector<CameraInfoPtr> m_AllCameras;
    std::map<int, std::set<int>> m_MutualBlocks;
    CameraInfoPtr m_Current;
    CLocalTimer m_ShotTimer;
    float m_fShotDuration = 0;
    int m_nShotCount = 0;
    float m_fBlackTime = 1.0f;
    float m_fSpeedFactor = 1.0f;
    int m_nTurn = 1;
    int m_nCurrentGroup = -1;
    CRandomSelector<int> m_StartGroups;
    // n > 0: the last n shots ran forwards; -n: the last n reversive shots ran backwards.
    int m_nReversiveRun = 0;
    int m_nMinConsecutiveForwards = 0;
    int m_nMaxConsecutiveForwards = 3;
    int m_nMinConsecutiveBackwards = 0;
    int m_nMaxConsecutiveBackwards = 2;
    TuningLinkOwner m_TuningLinks;
};

class FrostHamletCameraControl : public CameraControl
{
public:
    CameraInfoPtr NextCamera() override;
    Camera* UpdateSequential() override;
    float GetFade() override;

    // Counted from 1.
    std::set<int>& GetFadeGroups() { return m_FadeGroups; }
    const CameraInfoPtr& GetNext() const { return m_Next; }
    const CameraInfoPtr& GetPrevious() const { return m_Previous; }

private:
    CameraInfoPtr m_Next;
    CameraInfoPtr m_Previous;
    std::set<int> m_FadeGroups;
};
