// The camera set-up: the registration of the pack cameras with the selector and their tuning.
#include "city/CameraSetup.h"

#include "Scene/Camera.h"
#include "Utils/Log.h"
#include "Utils/TuningControl.h"

#include <cmath>
#include <memory>
#include <regex>

namespace
{
// The length of the camera's path: its keys' positions placed by the parent's present world
// matrix, one straight step from key to key.
float PathLength(const Object& camera)
{
    const D3DXMATRIX parentWorld = camera.parent ? camera.parent->world : IdentityMatrix();
    float length = 0;
    D3DXVECTOR3 previous(0, 0, 0);
    for (size_t k = 0; k < camera.GetKeyCount(); ++k)
    {
        const D3DXMATRIX& key = camera.GetMatrixKeyFrame(k).matrix;
        const D3DXVECTOR3 local(key._41, key._42, key._43);
        D3DXVECTOR3 position;
        D3DXVec3TransformCoord(&position, &local, &parentWorld);
        if (k > 0)
        {
            const D3DXVECTOR3 step = position - previous;
            length += D3DXVec3Length(&step);
        }
        previous = position;
    }
    return length;
}

// The shot's length and the path speed that plays the whole animation over it. A path without
// length makes a shot without length whose camera stands; a Speed of 0 or less would stop the
// camera for ever or run it backwards, so it counts as the smallest one.
void Retime(CameraInfo& info, float pathLength, float animationLength, float speed)
{
    if (speed <= 0)
        speed = CameraControl::kSmallest;
    info.duration = pathLength / speed;
    info.rate = info.duration > 0 ? animationLength / info.duration : 0;
}

bool OnScreen(const CameraControl& selector, const CameraInfo& info)
{
    return selector.GetCurrent() && selector.GetCurrent()->camera == info.camera;
}

void RegisterCamera(Camera& camera, int group, const CameraGroupsFile& groups,
                    TuningControl& tuning, FrostHamletCameraControl& selector,
                    std::map<Camera*, CameraFovRange>& fovRanges)
{
    const void* tag = selector.TuningTag(tuning);
    const std::string key = "CameraSettings." + camera.name;
    auto info = std::make_shared<CameraInfo>();
    info->camera = &camera;
    info->group = group;
    info->kind = groups.KindOf(group);
    info->forward = (NextRandom() & 1) != 0;
    const float animationLength = (camera.animTimeEnd - camera.animTimeStart) * 0.001f;
    const float pathLength = PathLength(camera);
    Retime(*info, pathLength, animationLength, *tuning.GetValue(key + ".Speed", 1.0f));
    selector.AddCamera(info);

    CameraControl* control = &selector;
    tuning.AddParameterLink(
        key + ".Speed",
        [control, info, pathLength, animationLength](float speed)
        {
            Retime(*info, pathLength, animationLength, speed);
            if (OnScreen(*control, *info))
                control->RetimeShot();
        },
        tag);
    if (info->kind == CameraInfo::kCycled)
    {
        tuning.AddParameterLink(
            key + ".CycleTime",
            [control, info](float seconds)
            {
                info->duration = seconds;
                if (OnScreen(*control, *info))
                    control->RetimeShot();
            },
            tag);
    }
    tuning.GetValue(key + ".FOV.Start", camera.fov);
    tuning.GetValue(key + ".FOV.End", camera.fov);
    Camera* fovCamera = &camera;
    tuning.AddParameterLink(
        key + ".FOV.Start", key + ".FOV.End",
        [&fovRanges, fovCamera](float start, float end) {
            fovRanges[fovCamera] = CameraFovRange{start, end};
        },
        tag);
}
} // namespace

void SetUpSelectorCameras(const std::map<std::string, Object*>& objects,
                          const CameraGroupsFile& groups, float aspect, TuningControl& tuning,
                          FrostHamletCameraControl& selector,
                          std::map<Camera*, CameraFovRange>& fovRanges)
{
    static const std::regex selectorName("Camera_(\\d+)_(\\d+)");
    for (const auto& entry : objects)
    {
        if (entry.second->GetType() != ObjectType::Camera)
            continue;
        Camera& camera = static_cast<Camera&>(*entry.second);
        camera.aspect = aspect;
        camera.UpdateProjection();
        std::smatch match;
        if (!std::regex_match(camera.name, match, selectorName))
        {
            g_Log.Print("FAILED to match camera name: %s\n", camera.name.c_str());
            continue;
        }
        const int group = ReadDigitRuns(match[1].str()).front();
        // Group 0 counts as no group: the selector refuses it.
        RegisterCamera(camera, group, groups, tuning, selector, fovRanges);
    }

    LinkCameraTuning(tuning, selector);
    CRandomSelector<int>& startGroups = selector.GetStartGroups();
    for (int group : groups.startGroups)
    {
        if (group >= 1 && group <= selector.GetMovingGroups()->GetCount())
            startGroups.Add(group - 1);
    }
    for (const std::vector<int>& line : groups.blockLines)
        selector.AddMutualBlock(line);
    selector.GetFadeGroups() = groups.fadeGroups;

    tuning.GetValue("Camera.SpeedFactor", 1.0f);
    tuning.GetValue("Camera.SpeedFactorForVideo", 1.0f);
    CameraControl* control = &selector;
    // The second value is not used: a change of it only applies the first again.
    tuning.AddParameterLink(
        "Camera.SpeedFactor", "Camera.SpeedFactorForVideo",
        [control](float factor, float) { control->ApplySpeedFactor(factor); },
        selector.TuningTag(tuning));
}

void LinkCameraTuning(TuningControl& tuning, CameraControl& selector)
{
    CameraControl* control = &selector;
    tuning.AddParameterLink(
        "ControlledCamera.NearPlane", "ControlledCamera.FarPlane",
        [control](float nearPlane, float farPlane)
        {
            for (const CameraInfoPtr& info : control->GetAllCameras())
            {
                info->camera->nearPlane = nearPlane;
                info->camera->farPlane = farPlane;
                info->camera->UpdateProjection();
            }
        },
        selector.TuningTag(tuning));
    selector.RegisterTuning(tuning);
}
