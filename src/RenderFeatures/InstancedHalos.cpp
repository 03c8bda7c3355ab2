// InstancedHalos: the collection of the halo objects by kind, the kinds' tuning, the buffers
// filled once and the one draw of every halo.
#include "RenderFeatures/InstancedHalos.h"

#include "Graphics/DXUtil.h"
#include "Graphics/StateValues.h"
#include "RenderFeatures/CardSources.h"
#include "Scene/Camera.h"
#include "Scene/GeomObject.h"
#include "Scene/Scene.h"

#include <cmath>
#include <regex>

namespace
{
const char* const kEffectName = "InstHalos";
const char* const kTextureName = "Light_halo01.png";
const char* const kBufferName = "Halos";
const DWORD kDynamicWriteOnly = D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY;
// Multiplying degrees by this gives the radians std::cos expects.
const float kDegrees = 0.017453292f;
// The two triangles of a quad whose corners run (0, 0), (1, 0), (1, 1), (0, 1).
const uint16_t kQuadIndices[6] = {0, 3, 1, 1, 3, 2};
// Corner n becomes vertex 4 * i + n of halo i, so this order must agree with kQuadIndices. A
// halo's four vertices share one position and differ only in this pair, stored as u and v.
const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};

std::regex KindPattern(const std::string& prefix)
{
    // The whole name has to match, so the lazy group grows until only an underscore and digits are
    // left: with the prefix "Halo", "Halo_side_walk_12" gives the kind "side_walk". The prefix
    // goes in unescaped, so regex characters in it keep their special meaning.
    return std::regex(prefix + "_(.*?)_[0-9]+", std::regex::ECMAScript);
}
} // namespace

void HaloGroup::ReadTuning(TuningControl& tuning, const std::string& branch)
{
    // Returns a copy of the number, so a later change of the key reaches neither the group nor the
    // vertices already filled from it.
    const auto value = [&tuning, &branch](const char* key)
    { return *tuning.GetValue(branch + key, 0); };
    alpha = value("color.a");
    blue = value("color.b");
    green = value("color.g");
    red = value("color.r");
    shift = value("shift");
    size = value("size");
    unityDistance = value("unityDistance");
    // cos(180 - a) equals -cos(a): an angle of 60 is stored as -0.5, 90 as 0, and a key left at 0
    // as -1.
    cosHideStart = std::cos((180 - value("hideStartAngle")) * kDegrees);
    cosHideEnd = std::cos((180 - value("hideEndAngle")) * kDegrees);
}

InstancedHalos::InstancedHalos()
{
    m_Effect.GetClock().SetTime(0);
}

InstancedHalos::~InstancedHalos()
{
    if (m_pHaloTexture)
        m_pHaloTexture->Release();
}

bool InstancedHalos::ParseKind(const std::string& prefix, const std::string& name,
                               std::string* kind)
{
    std::smatch match;
    // On a failed match *kind keeps its old content, so callers must look at the result first.
    if (!std::regex_match(name, match, KindPattern(prefix)))
        return false;
    *kind = match[1].str();
    return true;
}

size_t InstancedHalos::GetHaloCount() const
{
    // Counted afresh from the groups. FillBuffers sizes the buffers by this number and Render
    // draws by it, so the positions must not change once the buffers are filled.
    size_t count = 0;
    for (const auto& entry : m_Groups)
        count += entry.second.positions.size();
    return count;
}

void InstancedHalos::AddObjects(Scene& scene, TuningControl& tuning, const std::string& prefix)
{
    // Compiled once for the whole walk, where ParseKind would compile it again for each name.
    const std::regex pattern = KindPattern(prefix);
    std::vector<GeomObject*> collected;
    for (Object* object : scene.FindObjects(".*"))
    {
        std::smatch match;
        if (!std::regex_match(object->name, match, pattern))
            continue;
        // The position is copied into the group because the object is deleted at the end of this
        // method.
        const float* p = object->GetWorldPosition();
        m_Groups[match[1].str()].positions.emplace_back(p[0], p[1], p[2]);
        collected.push_back(static_cast<GeomObject*>(object));
    }
    // Has to run before FillBuffers, which writes these values into the vertices. The kind
    // "sidewalk" under the prefix "Halo" reads "Halo.sidewalk.size" and its siblings.
    for (auto& entry : m_Groups)
        entry.second.ReadTuning(tuning, prefix + "." + entry.first + ".");

    // The callback keeps this object's address, so the object must outlive the link.
    tuning.AddParameterLink(
        "Fog.Mode", [this](float mode) { m_Effect.SetFogMode(mode); }, m_TuningLinks.Tag(tuning));
    if (!m_pHaloTexture)
        m_pHaloTexture = DXUtil::LoadTexture(kTextureName);
    m_Effect.Acquire(kEffectName);
    FillBuffers();
    CardSources::DeleteObjects(scene, collected);
}

void InstancedHalos::FillBuffers()
{
    const size_t count = GetHaloCount();
    if (count == 0)
        return;
    // Twice the size of the 16-bit pattern, as the indices are stored with 32 bits: 24 bytes a
    // halo.
    m_IndexBuffer = CBufferManager<IB>::Instance()->CreateBuffer(
        static_cast<UINT>(sizeof(kQuadIndices) * 2 * count), D3DFMT_INDEX32, kDynamicWriteOnly,
        D3DPOOL_DEFAULT, false, kBufferName);
    m_VertexBuffer = CBufferManager<VB>::Instance()->CreateBuffer(
        static_cast<UINT>(4 * sizeof(HaloVertex) * count), kFvf, kDynamicWriteOnly, D3DPOOL_DEFAULT,
        false, kBufferName);

    uint32_t* index = reinterpret_cast<uint32_t*>(m_IndexBuffer->GetData(true));
    // Each halo owns four successive vertices, so halo 2 has base 8 and gets the indices 8, 11, 9,
    // 9, 11, 10.
    for (uint32_t i = 0; i < count; ++i)
        index = CardSources::WriteOffsetIndices(index, kQuadIndices, 6, 4 * i);

    HaloVertex* vertex = reinterpret_cast<HaloVertex*>(m_VertexBuffer->GetData(true));
    for (const auto& entry : m_Groups)
    {
        // The kind's values are repeated in every vertex, which lets halos of different kinds
        // share one draw call.
        const HaloGroup& group = entry.second;
        const D3DCOLOR colour = UnitColor(group.red, group.green, group.blue, group.alpha);
        for (const D3DXVECTOR3& p : group.positions)
            for (const auto& corner : kCorners)
                *vertex++ = {p.x,
                             p.y,
                             p.z,
                             colour,
                             corner[0],
                             corner[1],
                             group.cosHideStart,
                             group.cosHideEnd,
                             group.size,
                             group.shift,
                             group.unityDistance};
    }
}

void InstancedHalos::Render(const Camera& camera)
{
    const size_t count = GetHaloCount();
    // The vertex buffer stays null until FillBuffers has run with at least one halo.
    if (!m_VertexBuffer || count == 0)
        return;
    const float* eye = camera.GetPosition();
    m_Effect.Begin(m_pHaloTexture, D3DXVECTOR3(eye[0], eye[1], eye[2]), false);
    // Four vertices and two triangles a halo: 10 halos draw 40 vertices and 20 triangles.
    CardEffect::DrawBuffers(m_VertexBuffer, sizeof(HaloVertex), m_IndexBuffer,
                            static_cast<UINT>(4 * count), static_cast<UINT>(2 * count));
    m_Effect.End();
}
