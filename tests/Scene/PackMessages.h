// Scene-pack messages for tests and the fuzz driver: raw wire fields for the cases the message
// classes cannot write, and a few message builders.
#pragma once

#include "ScenePack/Scene.pb.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace PackWire
{
// Seven bits go into each byte, lowest first, and the top bit marks that more bytes follow. 300
// becomes AC 02: the low seven bits are 2C, with the top bit set, and the remaining 2 ends it. The
// loop body runs before its test, so zero still yields one byte.
inline std::string Varint(uint64_t value)
{
    std::string bytes;
    do
    {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        // The value has already been shifted here, so it is nonzero exactly when another byte has
        // to follow.
        bytes += static_cast<char>(value ? byte | 0x80 : byte);
    } while (value);
    return bytes;
}

inline std::string Tag(int number, int wireType)
{
    // The wire type fills the low three bits and must stay below 8, or it would run into the field
    // number. Field 3 with wire type 2 gives 26, the single byte 1A.
    return Varint(static_cast<uint64_t>(number) << 3 | wireType);
}

inline std::string VarintField(int number, uint64_t value)
{
    return Tag(number, 0) + Varint(value);
}

// The length counts payload bytes, so a payload built from other fields makes a nested message.
// Field 1 holding "abc" becomes 0A 03 61 62 63.
inline std::string BytesField(int number, const std::string& payload)
{
    return Tag(number, 2) + Varint(payload.size()) + payload;
}

// Yields the bare four bytes in memory order, which on little-endian machines is the wire's order
// for a 32-bit field. There is no tag, so the caller has to put one in front.
inline std::string FloatBytes(float value)
{
    std::string bytes(4, '\0');
    std::memcpy(&bytes[0], &value, 4);
    return bytes;
}
} // namespace PackWire

namespace PackMessages
{
inline void SetColor(ScenePack::Color* color, float r, float g, float b, float a = 1)
{
    color->set_r(r);
    color->set_g(g);
    color->set_b(b);
    color->set_a(a);
}

// Values go out row by row: index 13 is m[3][1], the y of the translation. Each call adds another
// frame at time 0 instead of replacing an earlier one.
inline void SetMatrix(ScenePack::ObjectProperties* object, const D3DXMATRIX& m)
{
    ScenePack::MatrixFrame* frame = object->add_matrixframe();
    frame->set_time(0);
    for (int i = 0; i < 16; ++i)
        frame->mutable_matrix()->add_values(m.m[i / 4][i % 4]);
}

inline void SetProperties(ScenePack::ObjectProperties* object, const std::string& name,
                          const std::string& parent)
{
    object->set_name(name);
    // An empty parent leaves the field unset instead of storing an empty name.
    if (!parent.empty())
        object->set_parentname(parent);
}

// The pack owns the message; the returned pointer lets a test change it further, for example to
// exclude an object or to set a matrix.
inline ScenePack::Light* AddLight(ScenePack::Scene& pack, const std::string& name,
                                  const std::string& parent = std::string())
{
    ScenePack::Light* light = pack.add_light();
    SetProperties(light->mutable_object(), name, parent);
    light->set_type(ScenePack::Light::POINT);
    SetColor(light->mutable_diffuse(), 1, 1, 1);
    SetColor(light->mutable_specular(), 0, 0, 0);
    SetColor(light->mutable_ambient(), 0, 0, 0);
    light->set_range(1000);
    light->set_attenconst(1);
    return light;
}

inline ScenePack::Camera* AddCamera(ScenePack::Scene& pack, const std::string& name,
                                    const std::string& parent = std::string())
{
    ScenePack::Camera* camera = pack.add_camera();
    SetProperties(camera->mutable_object(), name, parent);
    D3DXMATRIX projection;
    // A 60 degree vertical field of view at 4:3, with the near plane at 1 and the far plane at
    // 1000.
    D3DXMatrixPerspectiveFovLH(&projection, D3DX_PI / 3, 4.0f / 3.0f, 1, 1000);
    for (int i = 0; i < 16; ++i)
        camera->mutable_projectionmatrix()->add_values(projection.m[i / 4][i % 4]);
    return camera;
}

inline ScenePack::Material* AddMaterial(ScenePack::Scene& pack, const std::string& name)
{
    ScenePack::Material* material = pack.add_material();
    material->set_name(name);
    SetColor(material->mutable_diffuse(), 1, 1, 1);
    SetColor(material->mutable_ambient(), 1, 1, 1);
    SetColor(material->mutable_specular(), 0, 0, 0);
    SetColor(material->mutable_emissive(), 0, 0, 0);
    material->set_power(10);
    material->set_twosided(false);
    return material;
}

inline ScenePack::GeomObject* AddNode(ScenePack::Scene& pack, const std::string& name,
                                      const std::string& parent = std::string())
{
    ScenePack::GeomObject* object = pack.add_geomobject();
    SetProperties(object->mutable_object(), name, parent);
    return object;
}

// One mesh (positions only) of the box [lo, hi] as twelve triangles.
inline void AddBoxMesh(ScenePack::GeomObject* object, const D3DXVECTOR3& lo, const D3DXVECTOR3& hi,
                       const std::string& material = "Plain")
{
    // Only the first call adds a frame. Later calls put further meshes into frame 0, so two calls
    // give one object two meshes.
    if (object->meshframe_size() == 0)
        object->add_meshframe()->set_time(0);
    ScenePack::Mesh* mesh = object->mutable_meshframe(0)->add_mesh();
    mesh->set_materialname(material);
    mesh->set_vertexformat(D3DFVF_XYZ);
    std::string vertices;
    for (int i = 0; i < 8; ++i)
    {
        const float p[3] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        // Three floats, 12 bytes, per vertex, as D3DFVF_XYZ lays them out; eight vertices make 96
        // bytes.
        vertices.append(reinterpret_cast<const char*>(p), sizeof(p));
    }
    mesh->set_numvertices(8);
    mesh->set_vertices(vertices);
    // Each group of six indices is one face: low z, high z, low y, high y, low x, high x. Vertex
    // numbers follow the bit rule of the loop above, so the low z face uses 0 to 3. In a box with
    // lo.z equal to hi.z the first two faces coincide and the other four have no area.
    static const uint16_t kIndices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                          2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
    mesh->set_numindices(36);
    mesh->set_indices(std::string(reinterpret_cast<const char*>(kIndices), sizeof(kIndices)));
}
} // namespace PackMessages
