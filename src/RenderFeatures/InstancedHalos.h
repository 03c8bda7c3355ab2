// InstancedHalos: the soft glows round the city's lamps. Every placeholder object named
// prefix_kind_number leaves the scene, leaving its world position to the group of its kind;
// all halos of all kinds are drawn as camera-facing quads with one indexed draw through an own
// copy of the effect "InstHalos", which sizes, pulls and fades each one by the kind's values.
#pragma once

#include "RenderFeatures/CardEffect.h"
#include "Utils/TuningControl.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class Camera;
class Scene;

// One kind's halos and the values read once from its tuning branch.
struct HaloGroup
{
    std::vector<D3DXVECTOR3> positions;
    float size = 0;
    float shift = 0;
    float unityDistance = 0;
    // Cosines of 180 degrees less the hiding angles.
    float cosHideStart = 1;
    float cosHideEnd = 1;
    float red = 0, green = 0, blue = 0, alpha = 0;

    // Reads the kind's keys of the branch ("Halo.sidewalk."); a missing key is made with 0.
    void ReadTuning(TuningControl& tuning, const std::string& branch);
};

// The vertex of the halo buffer, four a halo.
struct HaloVertex
{
    float x, y, z;
    D3DCOLOR colour;
    float u, v;
    float cosHideStart, cosHideEnd;
    float size, shift, unityDistance;
};
static_assert(sizeof(HaloVertex) == 44, "halo vertices are 44 bytes");

class InstancedHalos
{
public:
    // The code of the 44-byte vertex: position, colour, two pairs and a triple of floats.
    static constexpr DWORD kFvf =
        D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX3 | D3DFVF_TEXCOORDSIZE3(2);

    InstancedHalos();
    ~InstancedHalos();
    InstancedHalos(const InstancedHalos&) = delete;
    InstancedHalos& operator=(const InstancedHalos&) = delete;

    // Called once, at scene set-up: collects the objects named prefix_kind_number, reads the
    // kinds' keys under prefix.kind., links "Fog.Mode", loads the texture and the effect, fills
    // the buffers and deletes the objects.
    void AddObjects(Scene& scene, TuningControl& tuning, const std::string& prefix);
    // Draws every halo for the camera; nothing without halos.
    void Render(const Camera& camera);
    size_t GetHaloCount() const;

    // The kind a name gives under the prefix, false when the name is no halo's.
    static bool ParseKind(const std::string& prefix, const std::string& name, std::string* kind);

    const std::map<std::string, HaloGroup>& GetGroups() const { return m_Groups; }
    CardEffect& GetCardEffect() { return m_Effect; }
    IDirect3DTexture9* GetHaloTexture() const { return m_pHaloTexture; }
    const CardEffect::VertexBufferPtr& GetVertexBuffer() const { return m_VertexBuffer; }
    const CardEffect::IndexBufferPtr& GetIndexBuffer() const { return m_IndexBuffer; }

private:
    void FillBuffers();

    std::map<std::string, HaloGroup> m_Groups;
    CardEffect::VertexBufferPtr m_VertexBuffer;
    CardEffect::IndexBufferPtr m_IndexBuffer;
    CardEffect m_Effect;
    IDirect3DTexture9* m_pHaloTexture = nullptr;
    TuningLinkOwner m_TuningLinks;
};
