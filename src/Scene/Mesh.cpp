// Mesh: construction from a pack, buffers, copies, the ray test and vertex conversion.
#include "Scene/Mesh.h"

Mesh::Mesh(const ScenePack::Mesh&, Scene*, GeomObject*, uint32_t, bool) {}
Mesh::Mesh(const Mesh& source) : RefCounter(source) {}
Mesh::~Mesh() {}
Mesh* Mesh::Clone() const
{
    return new Mesh(*this);
}
void Mesh::SetMaterial(Material* newMaterial)
{
    material = newMaterial;
}
void Mesh::SetBufferUsage(DWORD) {}
void Mesh::CopyVerticesAsFVF(void*, uint32_t, DWORD) const {}
bool Mesh::IntersectRay(D3DXVECTOR3*, uint32_t*, const D3DXVECTOR3&, const D3DXVECTOR3&,
                        const D3DXMATRIX&) const
{
    return false;
}
void Mesh::AddPostfixToBoneNames(const std::string&) {}
std::string Mesh::GetBufferName() const
{
    return {};
}
DWORD Mesh::GetVertexBufferUsage() const
{
    return 0;
}
bool IntersectLineTriangle(const D3DXVECTOR3&, const D3DXVECTOR3&, const D3DXVECTOR3&,
                           const D3DXVECTOR3&, const D3DXVECTOR3&, D3DXVECTOR3*)
{
    return false;
}
