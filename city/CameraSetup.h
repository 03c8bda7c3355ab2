// The city's cameras made ready for the selector: every camera fitted to the display, the
// "Camera_<group>_<index>" ones registered with their speed and field-of-view tuning, and the
// selector given the camera-groups file and its own tuning.
#pragma once

#include "city/CameraControl.h"
#include "city/CameraGroupsFile.h"

#include <map>
#include <string>

class Camera;
class Object;
class TuningControl;

// A selector camera's field of view over its shot, in radians.
struct CameraFovRange
{
    float start = 0;
    float end = 0;
};

// Every camera among objects (in their name order) takes the aspect and a new projection. A
// camera of a selector group is registered with the selector; one whose name is no selector
// name is logged and left out. Then the planes and the selector's tuning (LinkCameraTuning), the
// file's start groups, block lines and fade groups, and the speed factor.
void SetUpSelectorCameras(const std::map<std::string, Object*>& objects,
                          const CameraGroupsFile& groups, float aspect, TuningControl& tuning,
                          FrostHamletCameraControl& selector,
                          std::map<Camera*, CameraFovRange>& fovRanges);

// The near and far planes of every registered camera, then the selector's own tuning. Run again
// when a selector value changes: its links add up, each doing the same.
void LinkCameraTuning(TuningControl& tuning, CameraControl& selector);
