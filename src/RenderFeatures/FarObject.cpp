// FarObject: stand-in until the far plane drawing lands; it draws nothing.
#include "RenderFeatures/FarObject.h"

FarObject::FarObject(GeomObject* object, int32_t priorityBias, bool disableClipPlanes)
    : m_pObject(object), m_PriorityBias(priorityBias), m_bDisableClipPlanes(disableClipPlanes)
{
}

void FarObject::Prepare()
{
    priority = kPriority + m_PriorityBias;
    key = 0;
}

void FarObject::Draw() {}
