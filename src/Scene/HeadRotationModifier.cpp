// The head-rotation modifiers: the look cycle, the look rotation within the angle limits, the
// choice of targets and their tuning.
#include "Scene/HeadRotationModifier.h"

#include "Scene/Object.h"
#include "Utils/TuningControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>

namespace
{
// Not owned, and shared by every camera-aware head. It may be null, so its readers test it before
// use.
Object* g_pCityCamera = nullptr;

// Bounds the search: the selector may hand out candidates that fail the tests, so FindTarget gives
// up after this many picks.
const int kFindTargetAttempts = 10;

// r of the C library's generator, from 0 to 1.
float Random01()
{
    return rand() * (1.0f / 32767);
}

// Mean 0, standard deviation 0.1, kept off the vertical limit itself.
float RandomPitchFraction()
{
    // Static, so that successive calls continue one random sequence; a generator built on each
    // call would return the same first value every time.
    static std::mt19937 generator;
    std::normal_distribution<float> distribution(0.0f, 0.1f);
    return std::min(0.95f, std::max(-0.95f, distribution(generator)));
}

float Radians(float degrees)
{
    return D3DXToRadian(degrees);
}

D3DXVECTOR3 Position(const Object& object)
{
    const float* p = object.GetWorldPosition();
    return D3DXVECTOR3(p[0], p[1], p[2]);
}

// A unit axis of the object's world matrix, transformed as a direction.
D3DXVECTOR3 WorldAxis(const Object& object, float x, float y, float z)
{
    // The direction transform ignores the matrix's translation, and normalizing removes its scale,
    // so the results can be used directly in dot products and as rotation axes.
    const D3DXVECTOR3 axis(x, y, z);
    D3DXVECTOR3 result;
    D3DXVec3TransformNormal(&result, &axis, &object.world);
    D3DXVec3Normalize(&result, &result);
    return result;
}

D3DXVECTOR3 Forward(const Object& object)
{
    return WorldAxis(object, 1, 0, 0);
}

D3DXVECTOR3 Turned(const D3DXVECTOR3& v, const D3DXMATRIX& rotation)
{
    // A pure rotation keeps the length, so a unit vector stays a unit vector without normalizing.
    D3DXVECTOR3 result;
    D3DXVec3TransformNormal(&result, &v, &rotation);
    return result;
}

// Creates the parameter holding the member's present value when it is missing, and links it to
// the member under the owner's tag.
void LinkValue(TuningControl* tuning, const std::string& path, float* member, const void* owner)
{
    // The parameter is given the member's value before the link is added. The link holds a raw
    // pointer to the member, so it must be removed under the owner's tag before the member goes
    // away.
    tuning->GetValue(path, *member);
    tuning->AddParameterLink(
        path, [member](float value) { *member = value; }, owner);
}

// Two parameters that one link sets together.
void LinkPair(TuningControl* tuning, const std::string& firstPath, const std::string& secondPath,
              float* first, float* second, const void* owner)
{
    tuning->GetValue(firstPath, *first);
    tuning->GetValue(secondPath, *second);
    tuning->AddParameterLink(
        firstPath, secondPath,
        [first, second](float firstValue, float secondValue)
        {
            *first = firstValue;
            *second = secondValue;
        },
        owner);
}

// The signed angle from f to d about axis.
float AngleAbout(const D3DXVECTOR3& f, const D3DXVECTOR3& d, const D3DXVECTOR3& axis)
{
    // With f perpendicular to axis, the part of d along axis drops out of both terms. Example: f =
    // (1,0,0), d = (0,1,0), axis = (0,0,1) gives atan2f(1, 0), which is +90 degrees.
    D3DXVECTOR3 cross;
    D3DXVec3Cross(&cross, &f, &d);
    return atan2f(D3DXVec3Dot(&cross, &axis), D3DXVec3Dot(&f, &d));
}
} // namespace

void SetCityCamera(Object* camera)
{
    g_pCityCamera = camera;
}

bool InViewCone(const D3DXVECTOR3& point, const D3DXVECTOR3& eye, const D3DXVECTOR3& direction,
                float angle, float minDistance, float maxDistance)
{
    D3DXVECTOR3 v = point - eye;
    const float distance = D3DXVec3Length(&v);
    // Written as a negated range test so that a distance that is not a number is rejected too.
    if (!(distance >= minDistance && distance <= maxDistance))
        return false;
    D3DXVec3Normalize(&v, &v);
    // The cosine falls as the angle grows, so a larger dot product means nearer the axis. With a
    // limit of 60 degrees the bound is 0.5: a point 45 degrees off gives about 0.71 and passes.
    return D3DXVec3Dot(&v, &direction) >= cosf(Radians(angle));
}

// ---- HeadRotationModifier ------------------------------------------------------------

HeadRotationModifier::HeadRotationModifier(Object* viewObject)
    : m_pViewObject(viewObject), m_bYawAboutZ(viewObject != nullptr)
{
    // The clock counts down from 0 and the rest interval starts at 0, so the first update that
    // reads a negative time already chooses a target.
    m_CycleClock.SetSpeed(-1);
    m_CycleClock.SetTime(0);
}

void HeadRotationModifier::Apply(Object* object)
{
    // Leaves before any state is touched: a hidden object keeps its stored rotation and its
    // matrix, and chooses no target.
    if (!object->IsVisible())
        return;
    Object* view = m_pViewObject ? m_pViewObject : object;
    // The view's axes are taken from the object's matrix before this update's head turn is added.
    // The angles are thus measured from the animated pose and do not feed back into themselves.
    if (view != object)
        view->UpdateWorld(object->world);

    // One reading serves the whole update. When a target is chosen below, m_bLooking stays false
    // until the next update, which then finds the clock above 0.
    const float t = static_cast<float>(m_CycleClock.GetTime());
    m_bLooking = t > 0;
    if (t < -m_fRestInterval)
    {
        ChooseTarget(view);
        // Draws the rest that will follow the look just chosen, not the one that has ended.
        DrawRestInterval();
    }

    bool stop = false;
    const D3DXQUATERNION wanted = ComputeLookRotation(view, &stop);
    // The next update reads a time no longer above 0, so the wanted rotation becomes the identity
    // and the head eases back.
    if (stop)
        m_CycleClock.SetTime(0); // the rest begins now
    const D3DXQUATERNION previous = m_Rotation;
    // Moves a fixed fraction of the remaining angle, so the turn starts fast and slows down. At
    // 0.02, a look 60 degrees away moves 1.2 degrees in the first update. The fraction counts per
    // update, so the speed follows the update rate.
    D3DXQuaternionSlerp(&m_Rotation, &previous, &wanted, m_fRotationSpeedFactor);

    // The turn acts in world axes about the object's position, after its own orientation.
    D3DXMATRIX rotation;
    D3DXMatrixRotationQuaternion(&rotation, &m_Rotation);
    D3DXMATRIX orientation = object->world;
    // The translation is taken out before the multiplication and put back afterwards; otherwise
    // the turn would swing the object around the world origin.
    orientation._41 = orientation._42 = orientation._43 = 0;
    D3DXMATRIX turned;
    D3DXMatrixMultiply(&turned, &orientation, &rotation);
    turned._41 = object->world._41;
    turned._42 = object->world._42;
    turned._43 = object->world._43;
    object->world = turned;
    if (object->frozen)
        object->ResetRecursive();
}

D3DXVECTOR3 HeadRotationModifier::YawAxis(Object* view) const
{
    return m_bYawAboutZ ? WorldAxis(*view, 0, 0, 1) : WorldAxis(*view, 0, 1, 0);
}

D3DXVECTOR3 HeadRotationModifier::PitchAxis(Object* view) const
{
    return m_bYawAboutZ ? WorldAxis(*view, 0, 1, 0) : WorldAxis(*view, 0, 0, 1);
}

D3DXQUATERNION HeadRotationModifier::ComputeLookRotation(Object* view, bool* stop)
{
    D3DXQUATERNION identity;
    D3DXQuaternionIdentity(&identity);
    *stop = false;
    // The zero vector stands for no target. A real target within about 0.03 units of the world
    // origin is treated the same way and gives the identity.
    const D3DXVECTOR3 target = m_bLooking ? GetTargetPoint() : D3DXVECTOR3(0, 0, 0);
    if (D3DXVec3LengthSq(&target) < 0.001f)
        return identity;

    D3DXVECTOR3 d = target - Position(*view);
    D3DXVec3Normalize(&d, &d);
    D3DXVECTOR3 f = Forward(*view);
    const D3DXVECTOR3 u = YawAxis(view);
    D3DXVECTOR3 q = PitchAxis(view);

    // Measured about the yaw axis, so the target's height has no effect here and is left to the
    // pitch.
    const float yaw = AngleAbout(f, d, u);
    D3DXQUATERNION yawRotation;
    D3DXQuaternionRotationAxis(&yawRotation, &u, yaw);
    if (fabsf(yaw) > Radians(m_fHorizAngleLimit))
        *stop = true;

    D3DXMATRIX yawMatrix;
    D3DXMatrixRotationQuaternion(&yawMatrix, &yawRotation);
    // The pitch axis must turn along with the forward axis. After the yaw, the target lies in the
    // plane of f and u, so one rotation about the turned q reaches it.
    f = Turned(f, yawMatrix);
    q = Turned(q, yawMatrix);

    const float pitch = AngleAbout(f, d, q);
    D3DXQUATERNION pitchRotation;
    D3DXQuaternionRotationAxis(&pitchRotation, &q, pitch);
    if (fabsf(pitch) > Radians(m_fVertAngleLimit))
        *stop = true;

    // Not clamped: a look beyond a limit is still aimed at in this one update.
    D3DXQUATERNION look;
    // D3DX applies the left quaternion first: the yaw, then the pitch about the axis that the yaw
    // has already turned.
    D3DXQuaternionMultiply(&look, &yawRotation, &pitchRotation);
    return look;
}

void HeadRotationModifier::ChooseTarget(Object* view)
{
    D3DXVECTOR3 f = Forward(*view);
    D3DXVECTOR3 q = PitchAxis(view);
    const D3DXVECTOR3 u = YawAxis(view);

    // Uniform between minus and plus the limit: with 80 degrees, a draw of 0.75 gives 120 - 80 =
    // 40 degrees.
    const float yaw = Random01() * m_fHorizAngleLimit * 2 - m_fHorizAngleLimit;
    D3DXMATRIX yawMatrix;
    D3DXMatrixRotationAxis(&yawMatrix, &u, Radians(yaw));
    f = Turned(f, yawMatrix);
    q = Turned(q, yawMatrix);

    D3DXMATRIX pitchMatrix;
    // Clusters around level: with a limit of 60 degrees, a fraction of 0.1 is 6 degrees, and the
    // largest, 0.95, is 57.
    D3DXMatrixRotationAxis(&pitchMatrix, &q, Radians(m_fVertAngleLimit * RandomPitchFraction()));
    f = Turned(f, pitchMatrix);

    // A fixed world point 100 units away, not a direction, so the head keeps correcting its turn
    // while the object moves.
    m_LookPoint = Position(*view) + 100 * f;
    StartLook();
}

D3DXVECTOR3 HeadRotationModifier::GetTargetPoint()
{
    return m_LookPoint;
}

void HeadRotationModifier::StartLook()
{
    // A positive time starts the look. With the range 3 to 5, a draw of 0.5 sets the clock to 4.
    m_CycleClock.SetTime(Random01() * (m_fMaxLookTime - m_fMinLookTime) + m_fMinLookTime);
}

void HeadRotationModifier::DrawRestInterval()
{
    m_fRestInterval = Random01() * (m_fNextTargetIntervalMax - m_fNextTargetIntervalMin) +
                      m_fNextTargetIntervalMin;
}

void HeadRotationModifier::RegisterTuning(TuningControl* tuning, const std::string& prefix)
{
    const void* owner = m_TuningLinks.Tag(*tuning);
    LinkPair(tuning, prefix + ".MinLookTime", prefix + ".MaxLookTime", &m_fMinLookTime,
             &m_fMaxLookTime, owner);

    const std::string minRest = prefix + ".NextTargetIntervalMin";
    const std::string maxRest = prefix + ".NextTargetIntervalMax";
    tuning->GetValue(minRest, m_fNextTargetIntervalMin);
    tuning->GetValue(maxRest, m_fNextTargetIntervalMax);
    // Not a plain pair link, because the interval already drawn has to be replaced for a new range
    // to affect the current cycle.
    tuning->AddParameterLink(
        minRest, maxRest,
        [this](float low, float high)
        {
            m_fNextTargetIntervalMin = low;
            m_fNextTargetIntervalMax = high;
            DrawRestInterval();
        },
        owner);

    LinkValue(tuning, prefix + ".RotationSpeedFactor", &m_fRotationSpeedFactor, owner);
    LinkPair(tuning, prefix + ".HorizAngleLimit", prefix + ".VertAngleLimit", &m_fHorizAngleLimit,
             &m_fVertAngleLimit, owner);
    tuning->AddParameterLink(
        prefix + ".DrawDebugInfo", [this](float value) { m_bDrawDebugInfo = value > 0.5f; }, owner);
}

// ---- TargetedHeadRotationModifier ------------------------------------------------------

Object* TargetedHeadRotationModifier::FindTarget(Object* view, int group)
{
    // The group index is not checked; it must be from 0 to kTargetGroupCount - 1.
    LookTargetGroup& candidates = m_TargetGroups[group];
    if (candidates.GetCount() == 0)
        return nullptr;
    const D3DXVECTOR3 eye = Position(*view);
    const D3DXVECTOR3 forward = Forward(*view);
    for (int attempt = 0; attempt < kFindTargetAttempts; ++attempt)
    {
        // Picks may repeat or be null, so a large group can yield nothing although one of its
        // members would fit.
        Object* candidate = candidates.Select();
        if (candidate && candidate->IsVisible() &&
            InViewCone(Position(*candidate), eye, forward, m_fTargetAngleLimit,
                       m_fTargetMinDistance, m_fTargetMaxDistance))
            return candidate;
    }
    return nullptr;
}

bool TargetedHeadRotationModifier::ChooseTargetObject(Object* view)
{
    m_pTarget = FindTarget(view, 0);
    // With a preference of 0.7, group 2 is tried for draws above 0.7, about three times in ten,
    // and only after group 0 gave nothing.
    if (!m_pTarget && m_fGroupPreference < Random01())
        m_pTarget = FindTarget(view, 2);
    // Also reached when group 2 was tried in vain.
    if (!m_pTarget)
        m_pTarget = FindTarget(view, 1);
    if (m_pTarget)
        return true;
    // The qualified name bypasses virtual dispatch; a plain call would come back into the override
    // and recurse. m_pTarget is null here, so GetTargetPoint uses the new look point.
    HeadRotationModifier::ChooseTarget(view);
    return false;
}

void TargetedHeadRotationModifier::ChooseTarget(Object* view)
{
    if (ChooseTargetObject(view))
        StartLook();
}

D3DXVECTOR3 TargetedHeadRotationModifier::GetTargetPoint()
{
    // Read anew on each call, so the head follows a moving target. The pointer is kept until the
    // next choice and must stay valid while it is looked at.
    return m_pTarget ? Position(*m_pTarget) : m_LookPoint;
}

void TargetedHeadRotationModifier::RegisterTuning(TuningControl* tuning, const std::string& prefix)
{
    HeadRotationModifier::RegisterTuning(tuning, prefix);
    const void* owner = m_TuningLinks.Tag(*tuning);
    LinkValue(tuning, prefix + ".TargetAngleLimit", &m_fTargetAngleLimit, owner);
    LinkPair(tuning, prefix + ".TargetMinDistance", prefix + ".TargetMaxDistance",
             &m_fTargetMinDistance, &m_fTargetMaxDistance, owner);

    const std::string lowPriority = prefix + ".LowPriorityGroupProbability";
    // The parameter is the complement of the member: a preference of 0.7 appears as 0.3, and the
    // link converts it back.
    tuning->GetValue(lowPriority, 1 - m_fGroupPreference);
    tuning->AddParameterLink(
        lowPriority, [this](float value) { m_fGroupPreference = 1 - value; }, owner);
}

// ---- CameraAwareTargetedHeadRotationModifier -------------------------------------------

void CameraAwareTargetedHeadRotationModifier::ChooseTarget(Object* view)
{
    Object* camera = g_pCityCamera;
    // The camera shares the angle limit of the target objects but has its own distance range, and
    // its visibility is not tested.
    if (Random01() < m_fCameraTrackingProbability && camera &&
        InViewCone(Position(*camera), Position(*view), Forward(*view), m_fTargetAngleLimit,
                   m_fCameraMinDistance, m_fCameraMaxDistance))
    {
        m_bTrackingCamera = true;
    }
    else
    {
        m_bTrackingCamera = false;
        // On false the base class has already started the look, so the clock must not be set
        // again.
        if (!ChooseTargetObject(view))
            return;
    }
    StartLook();
}

D3DXVECTOR3 CameraAwareTargetedHeadRotationModifier::GetTargetPoint()
{
    // Asks for the current camera rather than a remembered one, so a camera change takes effect
    // during a look. With none set, the target or look point takes over.
    if (m_bTrackingCamera && g_pCityCamera)
        return Position(*g_pCityCamera);
    return TargetedHeadRotationModifier::GetTargetPoint();
}

void CameraAwareTargetedHeadRotationModifier::RegisterTuning(TuningControl* tuning,
                                                             const std::string& prefix)
{
    TargetedHeadRotationModifier::RegisterTuning(tuning, prefix);
    const void* owner = m_TuningLinks.Tag(*tuning);
    LinkPair(tuning, prefix + ".CameraMinDistance", prefix + ".CameraMaxDistance",
             &m_fCameraMinDistance, &m_fCameraMaxDistance, owner);
    LinkValue(tuning, prefix + ".CameraTrackingProbability", &m_fCameraTrackingProbability, owner);
}
