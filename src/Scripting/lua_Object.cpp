// lua_Object and lua_GeomObject: the method lists, construction, destruction and the debug
// drawing.
#include "Scripting/lua_Object.h"

#include "Graphics/DebugInfo.h"
#include "Graphics/DeviceStateCache.h"
#include "Scene/AnimationController.h"
#include "Scene/Object.h"
#include "Utils/Log.h"

#include <d3dx9.h>

// Exposes the two wrapper classes to scripts and gives them their debug view. Each method table
// pairs the name a script uses with a member function, and the factories make wrappers that start
// without a scene object. The object is reached through a plain pointer, so drawing does nothing
// while it is null. The debug flag drives both the drawing and the line printed on destruction,
// and a kind number set during construction tells the two classes apart at run time.
const char* const lua_Object::kScriptClassName = "lua_Object";
const char* const lua_GeomObject::kScriptClassName = "lua_GeomObject";

// StartAnimation and StartUnblockedAnimation lead to the same member function, so a script gets
// the same behaviour by either name.
const ScriptMethod<lua_Object> lua_Object::kScriptMethods[] = {
    {"GetPosition", &lua_Object::GetPosition},
    {"SetPosition", &lua_Object::SetPosition},
    {"AddAnimation", &lua_Object::AddAnimation},
    {"StartAnimation", &lua_Object::StartAnimation},
    {"StopAnimation", &lua_Object::StopAnimation},
    {"Link", &lua_Object::Link},
    {"Unlink", &lua_Object::Unlink},
    {"Clone", &lua_Object::Clone},
    {"GetName", &lua_Object::GetName},
    {"IsAnimationStarted", &lua_Object::IsAnimationStarted},
    {"StartUnblockedAnimation", &lua_Object::StartAnimation},
    {"OutputDebugInfo", &lua_Object::OutputDebugInfo},
    {"SetBoundingBoxSize", &lua_Object::SetBoundingBoxSize},
    {"SetStartAnimationFromParent", &lua_Object::SetStartAnimationFromParent},
    {"GetDistanceToUnit", &lua_Object::GetDistanceToUnit},
    {"GetDistanceToCamera", &lua_Object::GetDistanceToCamera},
    {"SetAnimationSpeed", &lua_Object::SetAnimationSpeed},
    {"PrintHierarchyToLog", &lua_Object::PrintHierarchyToLog},
    {"SetMatrixFromObject", &lua_Object::SetMatrixFromObject},
    {"SetMatrixFromObjectAbs", &lua_Object::SetMatrixFromObjectAbs},
    {"RotateX", &lua_Object::RotateX},
    {"RotateY", &lua_Object::RotateY},
    {"RotateZ", &lua_Object::RotateZ},
    {"RotateParentZ", &lua_Object::RotateParentZ},
    {"SetScale", &lua_Object::SetScale},
    {"GetEulerAngles", &lua_Object::GetEulerAngles},
    {"GetParentName", &lua_Object::GetParentName},
    {nullptr, nullptr},
};

// Entries of lua_Object fit here because a pointer to a base member converts to a pointer to a
// derived one. Clone must name lua_GeomObject::Clone: the methods are not virtual, so the base
// entry would run lua_Object::Clone and add a plain Object.
const ScriptMethod<lua_GeomObject> lua_GeomObject::kScriptMethods[] = {
    {"GetPosition", &lua_Object::GetPosition},
    {"SetPosition", &lua_Object::SetPosition},
    {"AddAnimation", &lua_Object::AddAnimation},
    {"StartAnimation", &lua_Object::StartAnimation},
    {"StopAnimation", &lua_Object::StopAnimation},
    {"Link", &lua_Object::Link},
    {"Unlink", &lua_Object::Unlink},
    {"Clone", &lua_GeomObject::Clone},
    {"IsVisible", &lua_GeomObject::IsVisible},
    {"SetVisible", &lua_GeomObject::SetVisible},
    {"AddMeshAnimation", &lua_GeomObject::AddMeshAnimation},
    {"AddSkeletalAnimation", &lua_GeomObject::AddSkeletalAnimation},
    {"GetName", &lua_Object::GetName},
    {"IsAnimationStarted", &lua_Object::IsAnimationStarted},
    {"StartUnblockedAnimation", &lua_Object::StartAnimation},
    {"SetStartAnimationFromParent", &lua_Object::SetStartAnimationFromParent},
    {"SetMaterial", &lua_GeomObject::SetMaterial},
    {"GetMaterialName", &lua_GeomObject::GetMaterialName},
    {"GetDistanceToUnit", &lua_Object::GetDistanceToUnit},
    {"GetEulerAngles", &lua_Object::GetEulerAngles},
    {"GetParentName", &lua_Object::GetParentName},
    {nullptr, nullptr},
};

lua_Object* lua_Object::CreateForScript(lua_State*)
{
    // Both m_pObject and m_pScene are still null here, so methods guarded by HasObject only log
    // until the two are filled in.
    return new lua_Object;
}

lua_GeomObject* lua_GeomObject::CreateForScript(lua_State*)
{
    return new lua_GeomObject;
}

// Kept out of the header because the unique_ptr needs the complete AnimationController, which the
// header only declares.
lua_Object::lua_Object() : m_pAnimations(std::make_unique<AnimationController>()) {}

lua_Object::~lua_Object()
{
    // Reads the object's name through the plain pointer, so with debug output on the object must
    // still exist when its wrapper is destroyed.
    if (m_DebugOutput)
        g_Log.Print("\tLuaObject \"%s\" deleted.\n", m_pObject ? m_pObject->name.c_str() : "");
}

lua_GeomObject::lua_GeomObject()
{
    // The base constructor has already stored kObjectKind; ClassName and lua_Proxy::DeleteScene
    // rely on the value set here.
    m_Kind = kGeomObjectKind;
}

void lua_Object::DrawDebugInfo()
{
    if (!m_DebugOutput || !m_pObject)
        return;
    const float* world = m_pObject->GetWorldPosition();
    const D3DXVECTOR3 position(world[0], world[1], world[2]);
    CDebugInfo& overlay = CDebugInfo::GetInstance();
    const D3DXCOLOR white(1.0f, 1.0f, 1.0f, 1.0f);

    DeviceStateCache* cache = DeviceStateCache::Instance();
    // Without a cache, a device or a viewport only the name is left out; the cube is still drawn.
    IDirect3DDevice9* device = cache ? cache->GetDevice() : nullptr;
    D3DVIEWPORT9 viewport{};
    if (device && SUCCEEDED(device->GetViewport(&viewport)))
    {
        // Two steps, because the view-space depth is needed as well: the divide by w can mirror a
        // point behind the camera into the -1 to 1 range, and view.z > 0 rejects it.
        D3DXVECTOR3 view, projected;
        D3DXVec3TransformCoord(&view, &position, &cache->GetTransform(D3DTS_VIEW));
        D3DXVec3TransformCoord(&projected, &view, &cache->GetTransform(D3DTS_PROJECTION));
        if (projected.x > -1.0f && projected.x < 1.0f && projected.y > -1.0f &&
            projected.y < 1.0f && view.z > 0.0f)
        {
            // Maps -1..1 to pixels and turns y over, as screen rows count downwards. In an 800 by
            // 600 viewport at the origin, (0, 0.5) becomes x = 400 * 1 = 400 and y = 600 - 300 *
            // 1.5 = 150.
            const float x = (0.5f * viewport.Width + viewport.X) * (projected.x + 1.0f);
            const float y =
                viewport.Height - (0.5f * viewport.Height + viewport.Y) * (projected.y + 1.0f);
            overlay.DrawText(static_cast<UINT>(x), static_cast<UINT>(y), m_pObject->name.c_str(),
                             white, false);
        }
    }

    // The twelve edges of the cube: the lower face, the upper face, and the four joining them.
    const float half = 0.5f * m_BoundingBoxSize;
    // Bits 1, 2 and 4 of the index choose the positive side in x, y and z. With size 50, corner 5
    // lies at +25, -25, +25 from the position. Only the position is used, so the cube stays
    // aligned with the world axes however the object is turned.
    auto corner = [&](int i)
    {
        return D3DXVECTOR3(position.x + ((i & 1) ? half : -half),
                           position.y + ((i & 2) ? half : -half),
                           position.z + ((i & 4) ? half : -half));
    };
    // Neighbours in this order differ in one bit, so each line is an edge; plain 0, 1, 2, 3 would
    // draw a diagonal from 1 to 2.
    static const int kRing[4] = {0, 1, 3, 2};
    for (int face = 0; face < 2; ++face)
        for (int i = 0; i < 4; ++i)
            overlay.AddLine(corner(kRing[i] | face * 4), corner(kRing[(i + 1) % 4] | face * 4),
                            white);
    for (int i = 0; i < 4; ++i)
        overlay.AddLine(corner(kRing[i]), corner(kRing[i] | 4), white);
}
