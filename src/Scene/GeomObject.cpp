// GeomObject: construction from a pack, copies and clones, the mesh-frame animation, drawing one
// mesh with its overrides and lights; GeomObjectPart, its entry in the render queue.
#include "Scene/GeomObject.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/Material.h"
#include "Scene/Camera.h"
#include "Scene/Light.h"
#include "Scene/Scene.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>

// Draws the meshes of one scene object, each through its own render-queue part. GetPart makes the
// parts, Prepare gives a part its sort key and priority, and Draw sets the blend states and calls
// RenderMesh, which culls, applies overrides, switches lights off, draws and restores. Animate
// works apart from drawing: it evaluates the mesh-frame clock and writes blended vertices into the
// meshes' buffers. Copies and clones get mesh objects of their own, whose owner and index must
// match the object that holds them. The object being drawn is published in one process-wide
// pointer, so draws must not nest.
GeomObject* g_CurrentRenderObject = nullptr;

namespace
{
// A pack mesh frame carries 16-bit mesh indices.
const int kMaxMeshesPerFrame = 65535;
const float kMeshIndexStep = 9.99999975e-05f;
// Opaque parts add their vertex buffer's number to this base, so they stay below the transparent
// value while fewer than 100000 buffers have been numbered.
const int32_t kOpaquePriority = 100000;
const int32_t kTransparentPriority = 200000;

// The object named in drawing failures while one of its meshes draws.
class CurrentRenderObject
{
public:
    explicit CurrentRenderObject(GeomObject* object) { g_CurrentRenderObject = object; }
    // A destructor does the clearing so that RenderMesh's early returns for culled meshes clear
    // the pointer too.
    ~CurrentRenderObject() { g_CurrentRenderObject = nullptr; }
};

// Render states are DWORDs, and Direct3D expects a float state as its bit pattern, not converted
// to an integer: 1.0f must arrive as 0x3F800000, not as 1. The memcpy reads the bits without
// breaking the aliasing rules.
DWORD FloatBits(float value)
{
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Squared distance from a point to a box; 0 inside it.
float SquaredDistanceToBox(const D3DXVECTOR3& p, const D3DXVECTOR3& min, const D3DXVECTOR3& max)
{
    float sum = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        const float v = (&p.x)[axis], lo = (&min.x)[axis], hi = (&max.x)[axis];
        // An axis on which the point lies between the faces adds nothing. For a box from -1 to 1
        // on each axis, the point (3, 0, 2) gives 2 * 2 + 0 + 1 * 1 = 5.
        const float d = v < lo ? lo - v : (v > hi ? v - hi : 0.0f);
        sum += d * d;
    }
    return sum;
}
} // namespace

int GetVertexBufferOrder(IDirect3DVertexBuffer9* buffer)
{
    // Never emptied: a buffer keeps its place for the life of the process.
    static std::map<IDirect3DVertexBuffer9*, int> s_Order;
    auto found = s_Order.find(buffer);
    if (found != s_Order.end())
        return found->second;
    // The size before the insertion is the next free number, so buffers count 0, 1, 2 in the order
    // they are first met.
    const int index = static_cast<int>(s_Order.size());
    s_Order.emplace(buffer, index);
    return index;
}

// Turns the clock into a pair of neighbouring frames and a weight between them. Each early return
// after the time is set leaves frame and weight at their defaults.
MeshFrameAnimation::Result MeshFrameAnimation::Evaluate()
{
    Result result;
    if (!started)
        return result;
    const float t = static_cast<float>(timer.GetTime());
    // A pass without length has nowhere to go; it stays at its start.
    const bool hasLength = length > 0;
    float phase = hasLength ? std::fmod(t, length) : 0.0f;
    // The count is of whole passes: with a length of 2 seconds and 3 loops, the animation ends at
    // 6 seconds, where floor(6 / 2) reaches 3. With loops at 0 it ends at the first evaluation.
    if (loops != -1 && (!hasLength || std::floor(t / length) >= loops))
    {
        // Only the flag drops here; the rest still runs, so the closing pose is returned once
        // before Animate begins to skip the object. The phase is set by hand because fmod would
        // give 0 at the exact end of a pass.
        started = false;
        phase = resetToStartAtEnd ? 0.0f : length;
    }
    const float a = phase + start;
    result.animationTime = a;

    const std::vector<float>& T = frameTimes;
    const int c = static_cast<int>(T.size());
    if (c < 2)
        return result;
    const float span = T[c - 1] - T[0];
    // Guesses the frame as if all were evenly spaced, which lands on or near the right one and
    // keeps the search short. Five frames from 0 to 4 seconds at 2.5 seconds give 4 * 2.5 / 4 =
    // 2.5, so frame 2.
    const double guess = span > 0 ? double(c - 1) * (a - T[0]) / span : 0.0;
    // Also a guess that is not a number.
    if (!(guess > -1.0 && guess < double(c)))
        return result;
    int g = static_cast<int>(guess);
    // There is no frame after the last one to blend towards, so the last pair is used at full
    // weight. This also holds a time slightly past the end: with the five frames above, 4.1
    // seconds gives frame 3 and weight 1.
    if (g == c - 1)
    {
        result.frame = static_cast<uint32_t>(c - 2);
        result.weight = 1;
        return result;
    }
    const auto within = [&](int i) { return T[i] <= a && a <= T[i + 1]; };
    // Uneven spacing is put right by walking from the guess. Times 0, 3 and 4 at 2 seconds give
    // guess 1, but frame 1 starts at 3, so the walk goes back to frame 0 with weight 2 / 3.
    if (a >= T[g])
    {
        while (g < c - 1 && !within(g))
            ++g;
    }
    else
    {
        for (--g; g >= 0 && !within(g);)
            --g;
    }
    // The walk ran off an end, as it does for a time just before the first frame: a guess between
    // -1 and 0 is cut to 0 and then stepped down to -1.
    if (g < 0 || g >= c - 1)
        return result;
    const float gap = T[g + 1] - T[g];
    result.frame = static_cast<uint32_t>(g);
    // Two frames may carry the same time; the test keeps their zero gap from dividing.
    result.weight = gap > 0 ? (a - T[g]) / gap : 0.0f;
    return result;
}

GeomObjectPart::GeomObjectPart(GeomObject* owner, uint32_t meshIndex, bool transparent)
    : owner(owner), meshIndex(meshIndex), transparent(transparent)
{
    priority = transparent ? kTransparentPriority : kOpaquePriority;
}

// Refreshes the distance key at each call, but works out the buffer priority only once.
void GeomObjectPart::Prepare()
{
    float d = 0;
    if (g_CurrentCamera)
    {
        const float* eye = g_CurrentCamera->GetWorldPosition();
        const float* at = owner->GetWorldPosition();
        const D3DXVECTOR3 between(eye[0] - at[0], eye[1] - at[1], eye[2] - at[2]);
        d = D3DXVec3Length(&between);
        // A NaN compares false with everything and would break the order of a sort by key.
        if (std::isnan(d))
            d = 0;
    }
    // The index separates meshes of one object, which share its distance: at distance 5, mesh 2
    // gets about 5.0002.
    key = d + meshIndex * kMeshIndexStep;
    // Negated, farther parts get the smaller keys: distances 10 and 20 become -10 and -20, so
    // ascending order runs from back to front, as blending needs.
    if (transparent)
        key = -key;
    if (priorityComputed || transparent || meshIndex >= owner->GetNumMeshes())
        return;
    const VertexBufferPtr& buffer = owner->GetMesh(meshIndex)->vertexBuffer;
    if (!buffer)
        return;
    buffer->Update();
    // Without a device buffer yet (no device) the grouping waits for a later frame.
    if (!buffer->GetDeviceBuffer())
        return;
    // Set only once a device buffer was found, so an earlier failure is tried again. From then on
    // the priority is fixed, and opaque parts that share a buffer share it.
    priorityComputed = true;
    priority = kOpaquePriority + GetVertexBufferOrder(buffer->GetDeviceBuffer());
}

void GeomObjectPart::Draw()
{
    static DeviceStateCache* s_pCache = DeviceStateCache::Instance();
    // These are set outside RenderMesh's push and pop, so the object's own overrides are laid over
    // them and taken off again. Both branches set the blend switch, so a part does not depend on
    // what was drawn before it.
    if (transparent)
    {
        s_pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        s_pCache->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
        s_pCache->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    }
    else
    {
        s_pCache->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    s_pCache->SetRenderState(D3DRS_ALPHATESTENABLE, transparent ? TRUE : FALSE);
    owner->RenderMesh(*s_pCache, meshIndex);
}

GeomObject::GeomObject(const std::string& name) : Object(name)
{
    localBoundsMin = GetBoundsMin();
    localBoundsMax = GetBoundsMax();
}

GeomObject::GeomObject(const ScenePack::GeomObject& message, Scene* scene)
    : Object(message.object())
{
    // Only two or more frames make an animation. A single frame supplies the drawn meshes and
    // leaves no frame times or software meshes behind.
    const int frameCount = message.meshframe_size();
    if (frameCount >= 2)
        meshFrames->resize(frameCount);
    for (int i = 0; i < frameCount; ++i)
    {
        const ScenePack::MeshFrame& frame = message.meshframe(i);
        int meshCount = frame.mesh_size();
        if (meshCount > kMaxMeshesPerFrame)
        {
            g_Log.Error("Object \"%s\" mesh frame %d has %d meshes, only the first %d "
                        "are used\n",
                        name.c_str(), i, meshCount, kMaxMeshesPerFrame);
            meshCount = kMaxMeshesPerFrame;
        }
        // Pack times are in thousandths; the animation clock runs in seconds, so 1500 becomes 1.5.
        const float time = frame.time() * 0.001f;
        // The drawn meshes come from the first frame alone; later frames add only software copies
        // to blend from.
        if (i == 0)
        {
            for (int j = 0; j < meshCount; ++j)
                meshes.emplace_back(new Mesh(frame.mesh(j), scene, this, static_cast<uint32_t>(j),
                                             frameCount == 1));
        }
        if (frameCount < 2)
            continue;
        meshFrameAnimation.frameTimes.push_back(time);
        MeshFrame& target = (*meshFrames)[i];
        target.time = time;
        for (int j = 0; j < meshCount; ++j)
            target.meshes.emplace_back(new SoftwareMesh(frame.mesh(j)));
    }
    localBoundsMin = GetBoundsMin();
    localBoundsMax = GetBoundsMax();
}

GeomObject::GeomObject(const GeomObject& source, const std::string& name, bool cloneMeshes)
    : Object(source, name), CObjectInformation(source), excludingLights(source.excludingLights),
      useExcludingLights(source.useExcludingLights), meshFrameAnimation(source.meshFrameAnimation),
      meshFrames(source.meshFrames), visible(source.visible), ambientColor(source.ambientColor),
      ambientEnabled(source.ambientEnabled), renderStateOverrides(source.renderStateOverrides),
      debugFlags(source.debugFlags), occludable(source.occludable),
      localBoundsMin(source.localBoundsMin), localBoundsMax(source.localBoundsMax),
      lightCulling(source.lightCulling)
{
    CopyMeshesFrom(source, cloneMeshes);
}

void GeomObject::CopyMeshesFrom(const GeomObject& source, bool cloneMeshes)
{
    meshes.clear();
    for (const boost::intrusive_ptr<Mesh>& mesh : source.meshes)
    {
        // Either way the result is a separate Mesh object, so its owner, index and material can be
        // changed without touching the source's.
        Mesh* copy = cloneMeshes ? mesh->Clone() : new Mesh(*mesh);
        copy->owner = this;
        // Read before the mesh is added, so the size is the position it is about to take.
        copy->meshIndex = static_cast<uint32_t>(meshes.size());
        meshes.emplace_back(copy);
    }
}

GeomObject::~GeomObject()
{
    // Meshes held elsewhere (clones' copies, render features) must not point back at us.
    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
        if (mesh->owner == this)
            mesh->owner = nullptr;
    if (g_CurrentRenderObject == this)
        g_CurrentRenderObject = nullptr;
}

GeomObject* GeomObject::Clone(GeomObject* source, const std::string& postfix, Scene* scene,
                              Object* parent, bool cloneMeshes, bool attach, bool recursive)
{
    if (!source || !scene)
    {
        g_Log.Error("GeomObject::Clone needs a source and a scene\n");
        return nullptr;
    }
    // The clone's materials are looked up by the postfixed name, so meshes that shared a material
    // share its copy too, and a second clone with the same postfix reuses it. An empty postfix
    // therefore finds a material already registered under the source's name.
    GeomObject* clone = new GeomObject(*source, source->name + postfix, cloneMeshes);
    for (const boost::intrusive_ptr<Mesh>& mesh : clone->meshes)
    {
        Material* material = mesh->GetMaterial();
        if (!material)
            continue;
        const std::string materialName = material->GetName() + postfix;
        Material* own = scene->GetMaterial(materialName);
        if (!own)
        {
            own = new Material(*material, materialName);
            scene->AddMaterial(own);
        }
        mesh->SetMaterial(own);
    }
    if (attach)
        Object::AddChild(parent ? parent : source->parent, clone);
    if (recursive)
    {
        // Clones made without attach join their source's children: the count is taken first.
        const size_t childCount = source->children.size();
        for (size_t i = 0; i < childCount; ++i)
        {
            // Indexed afresh on each turn, because the child list may grow during the loop and a
            // growing vector invalidates iterators.
            Object* child = source->children[i];
            // Only geometry objects can be cloned; lights, cameras and plain objects stay.
            if (child->GetType() == ObjectType::GeomObject)
                Clone(static_cast<GeomObject*>(child), postfix, scene, clone, cloneMeshes, attach,
                      recursive);
        }
    }
    // Comes after the recursion, so cloned children are added to the scene before their parent.
    if (attach)
        scene->AddObject(clone);
    return clone;
}

bool GeomObject::IsTransparent() const
{
    // The first mesh's material answers for the whole object, whereas the render-queue parts go by
    // each mesh's own flag.
    if (meshes.empty())
        return false;
    const Material* material = meshes[0]->GetMaterial();
    return material && material->HasTransparencyMaps();
}

RenderQueueObjectPart* GeomObject::GetPart(uint32_t index)
{
    if (index >= meshes.size())
        return nullptr;
    // The queue asks in index order; any gap is filled so that part i is always mesh i's.
    while (parts.size() <= index)
    {
        const uint32_t i = static_cast<uint32_t>(parts.size());
        // The transparent flag is read when the part is made; a later change on the mesh does not
        // reach an existing part. The part stays owned by the list, and the caller gets a plain
        // pointer.
        parts.push_back(std::make_shared<GeomObjectPart>(this, i, meshes[i]->transparent));
    }
    return parts[index].get();
}

void GeomObject::SetVisible(bool isVisible, bool recursive)
{
    visible = isVisible;
    if (!recursive)
        return;
    // The walk stops at a child of another kind, so geometry below a light or camera keeps its
    // visibility, unlike in EnableAmbient.
    for (Object* child : children)
        if (child->GetType() == ObjectType::GeomObject)
            static_cast<GeomObject*>(child)->SetVisible(isVisible, true);
}

void GeomObject::EnableAmbient(bool enable, bool recursive)
{
    ambientEnabled = enable;
    if (!recursive)
        return;
    // Breadth first through every kind of object, so geometry below a light or a dummy is met.
    std::deque<Object*> work(1, this);
    while (!work.empty())
    {
        Object* object = work.front();
        work.pop_front();
        if (object->GetType() == ObjectType::GeomObject)
            static_cast<GeomObject*>(object)->ambientEnabled = enable;
        work.insert(work.end(), object->children.begin(), object->children.end());
    }
}

void GeomObject::SetEnableHardwareSkinning(bool enable)
{
    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
        mesh->SetEnableHardwareSkinning(enable);
}

void GeomObject::Animate()
{
    if (frozen || !meshFrameAnimation.started)
        return;
    const MeshFrameAnimation::Result at = meshFrameAnimation.Evaluate();
    const std::vector<MeshFrame>& frames = *meshFrames;
    // Blending needs a following frame; this also turns away an object without frames.
    if (at.frame + 1 >= frames.size())
        return;
    BlendMeshFrames(frames[at.frame], frames[at.frame + 1], at.weight);
}

void GeomObject::BlendMeshFrames(const MeshFrame& from, const MeshFrame& to, float w)
{
    // Frames of a bad pack may differ in mesh or vertex counts: only what all of them have.
    const size_t meshCount = std::min({to.meshes.size(), from.meshes.size(), meshes.size()});
    for (size_t i = 0; i < meshCount; ++i)
    {
        Mesh& mesh = *meshes[i];
        const SoftwareMesh& a = *from.meshes[i];
        const SoftwareMesh& b = *to.meshes[i];
        // The vertices are written as raw floats, so a stride smaller than a software vertex could
        // spill into the next vertex.
        if (!mesh.vertexBuffer || mesh.stride < sizeof(SoftwareMesh::Vertex))
            continue;
        BYTE* data = mesh.vertexBuffer->GetData(true);
        if (!data)
            continue;
        // The smaller of the two counts keeps writes inside the buffer: 3200 bytes at a stride of
        // 32 hold 100 vertices, whatever the mesh claims.
        const size_t vertexCount =
            std::min(size_t(mesh.vertexCount), size_t(mesh.vertexBuffer->GetSize() / mesh.stride));
        for (size_t j = 0; j < vertexCount; ++j)
        {
            // Tangent frames may have split vertices: a copy follows the frame's vertex it was
            // split from.
            const size_t source = j < mesh.vertexMapping.size() ? mesh.vertexMapping[j] : j;
            if (source >= a.vertices.size() || source >= b.vertices.size())
                continue;
            float* v = reinterpret_cast<float*>(data + j * mesh.stride);
            const float* p = &a.vertices[source].position.x;
            const float* q = &b.vertices[source].position.x;
            // Six floats are blended: the position and the three that follow it in the vertex.
            // With weight 0.25, values 10 and 20 give 7.5 + 5 = 12.5. Fields further on in the
            // vertex are left alone.
            for (int k = 0; k < 6; ++k)
                v[k] = (1 - w) * p[k] + w * q[k];
        }
    }
}

void GeomObject::RenderMesh(DeviceStateCache& cache, uint32_t meshIndex)
{
    if (meshes.empty() || !visible || meshIndex >= meshes.size())
    {
        // An object that is hidden or has no such mesh can still show its debug drawing, with
        // pushed states of its own.
        if (debugFlags == 0)
            return;
        cache.PushStates();
        cache.SetTransform(D3DTS_WORLD, world);
        DrawDebugInformation(meshIndex);
        cache.PopStates();
        return;
    }
    CurrentRenderObject current(this);
    DeviceStateCache::Instance()->SetTransform(D3DTS_WORLD, world);
    Mesh& mesh = *meshes[meshIndex];
    if (mesh.culling)
    {
        // The cheaper question comes first: occluders are tested only for a mesh inside the
        // frustum. Both returns lie before PushStates, so pushes and pops stay paired.
        mesh.TestFrustum();
        if (!mesh.inFrustum)
            return;
        mesh.TestOccluders(cache.GetDevice());
        if (mesh.occluded)
            return;
    }
    cache.PushStates();
    ApplyRenderStateOverrides(cache);
    // A set, so a light that is both excluded and out of range is switched back on once.
    std::set<Light*> switchedOff;
    DisableLightsNotAffecting(switchedOff);
    mesh.Render(cache.GetDevice());
    if (debugFlags != 0)
        DrawDebugInformation(meshIndex);
    // Only lights still on and holding a device slot come back; a refused switch is tried
    // again here.
    for (Light* light : switchedOff)
        light->EnableSlot();
    cache.PopStates();
}

bool GeomObject::PrepareRender()
{
    DeviceStateCache::Instance()->SetTransform(D3DTS_WORLD, world);
    bool any = false;
    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
    {
        // Called for every mesh, even after one was found visible, because each mesh's inFrustum
        // flag has to be fresh.
        mesh->TestFrustum();
        any = any || mesh->inFrustum;
    }
    return any;
}

void GeomObject::ApplyRenderStateOverrides(DeviceStateCache& cache)
{
    const RenderStateOverrides& o = renderStateOverrides;
    // Depth writing has no "set" flag and is applied at each draw; the named states below are left
    // as they stand unless their flag is on.
    cache.SetRenderState(D3DRS_ZWRITEENABLE, o.zWrite);
    if (ambientEnabled)
        cache.SetRenderState(D3DRS_AMBIENT, ambientColor);
    if (o.sourceBlendSet)
        cache.SetRenderState(D3DRS_SRCBLEND, o.sourceBlend);
    if (o.destinationBlendSet)
        cache.SetRenderState(D3DRS_DESTBLEND, o.destinationBlend);
    if (o.fogColorSet)
        cache.SetRenderState(D3DRS_FOGCOLOR, o.fogColor);
    if (o.alphaTestSet)
        cache.SetRenderState(D3DRS_ALPHATESTENABLE, o.alphaTest);
    if (o.fogEnableSet)
        cache.SetRenderState(D3DRS_FOGENABLE, o.fogEnable ? TRUE : FALSE);
    if (o.depthBiasSet)
        cache.SetRenderState(D3DRS_DEPTHBIAS, o.depthBias);
    if (o.alphaBlendSet)
        cache.SetRenderState(D3DRS_ALPHABLENDENABLE, o.alphaBlend ? TRUE : FALSE);
    if (o.fogDensitySet)
        cache.SetRenderState(D3DRS_FOGDENSITY, FloatBits(o.fogDensity));
    if (o.fogVertexModeSet)
        cache.SetRenderState(D3DRS_FOGVERTEXMODE, o.fogVertexMode);
    // Applied last, so an entry here wins over a named override of the same state.
    for (const auto& state : o.further)
        cache.SetRenderState(state.first, state.second);
}

void GeomObject::DisableLightsNotAffecting(std::set<Light*>& switchedOff)
{
    const auto switchOff = [&switchedOff](Light* light)
    {
        light->DisableSlot();
        // Kept even when the device refused, so that the re-enabling step tries it again.
        switchedOff.insert(light);
    };
    // Exclusion by hand works without light culling and for any technique; only the range test
    // below depends on them.
    if (useExcludingLights)
    {
        for (Light* light : excludingLights)
            if (light && light->switchedOn)
                switchOff(light);
    }
    LightList* list = LightList::GetCurrent();
    if (!lightCulling || !list || !DrawsWithOmniPass())
        return;
    for (Light* light : list->GetLights())
        if (light->switchedOn && IsOutOfLightRange(*light))
            switchOff(light);
}

// Only per-light multipass ("OmniPass") techniques gain from switching lights off: each light
// left on costs whole passes.
bool GeomObject::DrawsWithOmniPass() const
{
    for (const boost::intrusive_ptr<Mesh>& mesh : meshes)
    {
        Material* material = mesh->GetMaterial();
        if (!material)
            continue;
        const Technique* technique = material->GetTechnique();
        // One mesh with another technique keeps the range test off for the whole object. Meshes
        // without a material have no say.
        if (!technique || technique->GetName() != "OmniPass")
            return false;
    }
    return true;
}

bool GeomObject::IsOutOfLightRange(const Light& light) const
{
    // A directional light has range 0 and reaches everything: measured like a point light it
    // would go dark for every object whose box does not hold its position.
    if (light.light.Type == D3DLIGHT_DIRECTIONAL)
        return false;
    D3DXMATRIX toObject;
    // A world matrix without an inverse, such as one scaled to 0, leaves the light on rather than
    // risk a dark object.
    if (!D3DXMatrixInverse(&toObject, nullptr, &world))
        return false;
    const float* position = light.GetWorldPosition();
    const D3DXVECTOR3 p(position[0], position[1], position[2]);
    // A second point one range away along world z carries the range through the same transform. On
    // an object scaled evenly by 2, a range of 10 becomes 5, matching its unscaled bounds.
    const D3DXVECTOR3 q = p + D3DXVECTOR3(0, 0, light.range);
    D3DXVECTOR3 pObject, qObject;
    D3DXVec3TransformCoord(&pObject, &p, &toObject);
    D3DXVec3TransformCoord(&qObject, &q, &toObject);
    const D3DXVECTOR3 reach = qObject - pObject;
    // The range measured in object space, so a scaled object keeps its lights right.
    const float rangeSquared = D3DXVec3LengthSq(&reach);
    // Both sides are squared, which saves the root; a light that just touches the box stays on.
    return SquaredDistanceToBox(pObject, localBoundsMin, localBoundsMax) > rangeSquared;
}
