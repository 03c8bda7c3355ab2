// OccluderManager: occlusion volumes from the occluders in view.
#include "Scene/OccluderManager.h"

void OccluderManager::AddOccluder(GeomObject*) {}
void OccluderManager::Update(Object*) {}
bool OccluderManager::IsHidden(const D3DXVECTOR3*) const
{
    return false;
}
