// The shadowed object's colour copy, its own materials and the scaling of its colours.
#include "RenderFeatures/ShadowedObject.h"

#include "Graphics/Material.h"
#include "Scene/GeomObject.h"
#include "Scene/Mesh.h"
#include "Scene/Scene.h"
#include "Utils/Utils.h"

namespace
{
// Remembers the colours of an object's first mesh and writes a scaled copy of them into the
// materials of its meshes. Each ApplyLightFactor call starts again from the remembered colours, so
// factors do not pile up: 0.5 applied twice leaves half the light, not a quarter. Unless the
// constructor was told to copy materials, the write also shows on whatever else shares them.
unsigned long g_MaterialCopies = 0;

// Alpha is left alone, so darkening does not change transparency.
void ScaleColour(D3DCOLORVALUE& colour, float factor)
{
    colour.r *= factor;
    colour.g *= factor;
    colour.b *= factor;
}
} // namespace

CShadowedObject::CShadowedObject(Object* positionObject, GeomObject* meshObject, Scene* scene,
                                 bool copyMaterials)
    : m_pPositionObject(positionObject), m_pMeshObject(meshObject)
{
    if (!meshObject || meshObject->GetNumMeshes() == 0)
        return;
    if (const Material* first = meshObject->GetMesh(0)->GetMaterial())
        m_BaseMaterial = first->colours;
    if (!copyMaterials)
        return;
    for (uint32_t i = 0; i < meshObject->GetNumMeshes(); ++i)
    {
        Mesh* mesh = meshObject->GetMesh(i);
        const Material* source = mesh->GetMaterial();
        if (!source)
            continue;
        // Counted per mesh, so two meshes sharing one source still get differently named copies.
        ++g_MaterialCopies;
        Material* copy = new Material(
            *source, FormatString("%s_ShadVol%lu", source->name.c_str(), g_MaterialCopies));
        mesh->SetMaterial(copy);
        // Without a scene the copy is left to the mesh, which may draw after this object went.
        if (scene)
            scene->AddMaterial(copy);
    }
}

void CShadowedObject::ApplyLightFactor(float factor)
{
    if (!m_pMeshObject)
        return;
    D3DMATERIAL9 colours = m_BaseMaterial;
    ScaleColour(colours.Diffuse, factor);
    ScaleColour(colours.Ambient, factor);
    ScaleColour(colours.Specular, factor);
    ScaleColour(colours.Emissive, factor);
    // The whole structure is assigned, so the first mesh's specular power and alphas replace those
    // of the other meshes too.
    for (uint32_t i = 0; i < m_pMeshObject->GetNumMeshes(); ++i)
        if (Material* material = m_pMeshObject->GetMesh(i)->GetMaterial())
            material->colours = colours;
}
