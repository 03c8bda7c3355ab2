// GeomObject: construction, cloning, mesh-frame animation, drawing one mesh; GeomObjectPart.
#include "Scene/GeomObject.h"

GeomObject* g_CurrentRenderObject = nullptr;

int GetVertexBufferOrder(IDirect3DVertexBuffer9*)
{
    return 0;
}

MeshFrameAnimation::Result MeshFrameAnimation::Evaluate()
{
    return {};
}

GeomObjectPart::GeomObjectPart(GeomObject* owner, uint32_t meshIndex, bool transparent)
    : owner(owner), meshIndex(meshIndex), transparent(transparent)
{
    priority = transparent ? 200000 : 100000;
}
void GeomObjectPart::Draw() {}
void GeomObjectPart::Prepare() {}

GeomObject::GeomObject(const std::string& name) : Object(name) {}
GeomObject::GeomObject(const ScenePack::GeomObject&, Scene*) : Object(std::string()) {}
GeomObject::GeomObject(const GeomObject& source, const std::string& name, bool)
    : Object(source, name)
{
}
GeomObject::~GeomObject() {}
GeomObject* GeomObject::Clone(GeomObject*, const std::string&, Scene*, Object*, bool, bool, bool)
{
    return nullptr;
}
bool GeomObject::IsTransparent() const
{
    return false;
}
void GeomObject::Animate() {}
RenderQueueObjectPart* GeomObject::GetPart(uint32_t)
{
    return nullptr;
}
void GeomObject::SetVisible(bool, bool) {}
void GeomObject::EnableAmbient(bool, bool) {}
void GeomObject::SetEnableHardwareSkinning(bool) {}
void GeomObject::RenderMesh(DeviceStateCache&, uint32_t) {}
bool GeomObject::PrepareRender()
{
    return false;
}
void GeomObject::ApplyRenderStateOverrides(DeviceStateCache&) {}
void GeomObject::DisableLightsNotAffecting(std::set<Light*>&) {}
void GeomObject::CopyMeshesFrom(const GeomObject&, bool) {}
