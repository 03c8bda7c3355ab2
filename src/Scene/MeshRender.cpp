// Mesh drawing: the frustum and occluder tests, the passes and their streams, the skinning
// stream and palette, the debug vectors.
#include "Scene/Mesh.h"

void Mesh::TestFrustum() {}
void Mesh::TestOccluders(IDirect3DDevice9*) {}
void Mesh::Render(IDirect3DDevice9*) {}
void Mesh::SetEnableHardwareSkinning(bool) {}
void Mesh::CreateBoneInfoBuffer() {}
void Mesh::BindBones() {}
UINT Mesh::SetBoneMatrices(IDirect3DDevice9*, UINT stream)
{
    return stream;
}
void Mesh::DrawDebugVectors() {}
