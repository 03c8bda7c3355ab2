// The cameras' reference aspect ratio: a camera whose view is wider than this narrows its
// vertical field of view, so the horizontal extent stays that of the reference.
#pragma once

// One value for the whole process; the application sets it before any scene is loaded.
inline float g_ReferenceAspect = 16.0f / 9.0f;
