// FarObject: the queue entry's priority and the drawing of its meshes with a projection that puts
// every vertex at the same depth, just short of the far plane.
#include "RenderFeatures/FarObject.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/GeomObject.h"

FarObject::FarObject(GeomObject* object, int32_t priorityBias, bool disableClipPlanes)
    : m_pObject(object), m_PriorityBias(priorityBias), m_bDisableClipPlanes(disableClipPlanes)
{
}

void FarObject::Prepare()
{
    priority = kPriority + m_PriorityBias;
    key = 0;
}

void FarObject::Draw()
{
    if (!m_pObject)
        return;
    DeviceStateCache& cache = *DeviceStateCache::Instance();
    cache.PushStates();
    cache.SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    cache.SetRenderState(D3DRS_ZENABLE, FALSE);
    if (m_bDisableClipPlanes)
        cache.SetRenderState(D3DRS_CLIPPLANEENABLE, 0);

    // Clip z becomes the constant: nothing is cut by the far plane, however far the object lies.
    const D3DXMATRIX saved = cache.GetTransform(D3DTS_PROJECTION);
    D3DXMATRIX projection = saved;
    projection._33 = 0.0f;
    projection._43 = kDepth;
    cache.SetTransform(D3DTS_PROJECTION, projection);
    for (uint32_t i = 0; i < m_pObject->GetNumMeshes(); ++i)
        m_pObject->RenderMesh(cache, i);
    cache.SetTransform(D3DTS_PROJECTION, saved);
    cache.PopStates();
}
