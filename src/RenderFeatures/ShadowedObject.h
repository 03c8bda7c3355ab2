// A shadowed object: a geometry object whose meshes' colours a shadow volume scales down, with
// the colours it started with.
#pragma once

#include <d3d9.h>

class GeomObject;
class Object;
class Scene;

class CShadowedObject
{
public:
    // Keeps the first mesh's colours (all zero without a mesh). copyMaterials gives every mesh a
    // copy of its material of its own, named after it with "_ShadVol" and a process-wide count,
    // and enters the copy into the scene's materials when a scene is given, so that darkening
    // this object leaves the others that shared the material alone.
    CShadowedObject(Object* positionObject, GeomObject* meshObject, Scene* scene,
                    bool copyMaterials);
    virtual ~CShadowedObject() = default;
    CShadowedObject(const CShadowedObject&) = delete;
    CShadowedObject& operator=(const CShadowedObject&) = delete;

    // Every mesh's material takes the first colours with red, green and blue scaled by factor.
    void ApplyLightFactor(float factor);

    const D3DMATERIAL9& GetBaseMaterial() const { return m_BaseMaterial; }
    Object* GetPositionObject() const { return m_pPositionObject; }
    GeomObject* GetMeshObject() const { return m_pMeshObject; }

private:
    D3DMATERIAL9 m_BaseMaterial = {};
    Object* m_pPositionObject;
    GeomObject* m_pMeshObject;
};
