// Material: the fixed-function colours and states of a scene-pack material.
#include "Graphics/Material.h"

Material::Material() {}

Material::Material(const ScenePack::Material&, const TextureImageTable&, Scene*) {}

Material::Material(const Material& source, const std::string& newName) : Material(source)
{
    name = newName;
}

int Material::BeginTechnique()
{
    return 1;
}

HRESULT Material::ApplyPass(IDirect3DDevice9*, int)
{
    return S_OK;
}
