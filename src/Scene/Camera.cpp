// Camera: construction from pack data or by name, the wide-screen corrected projection, the
// view from the world matrix, applying to the device, and frustum-plane extraction.
#include "Scene/Camera.h"

#include "Graphics/DeviceStateCache.h"
#include "Scene/CameraReferenceRatio.h"
#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"

#include <cmath>
#include <utility>

// Builds a camera's projection from pack data or defaults and derives its view from the world
// matrix. Apply ties the steps together: it publishes the camera, refreshes the view, hands both
// matrices to the device cache and copies the extracted planes to the process-wide array. It does
// not rebuild the projection, so a changed field of view, plane or aspect needs UpdateProjection
// first.
Camera* g_CurrentCamera = nullptr;
D3DXPLANE g_FrustumPlanes[kFrustumPlaneCount] = {};

Camera::Camera(const ScenePack::Camera& message) : Object(message.object())
{
    D3DXMATRIX p;
    const auto& values = message.projectionmatrix().values();
    // Values the message lacks become 0, so an empty matrix is refused by ReadProjection instead
    // of being read out of bounds.
    for (int i = 0; i < 16; ++i)
        p.m[i / 4][i % 4] = i < values.size() ? values.Get(i) : 0.0f;
    // Such a matrix would divide by zero below; the camera keeps the default projection.
    if (!ReadProjection(p))
        g_Log.Print("Camera \"%s\": unusable projection, the default one is used\n", name.c_str());
    UpdateProjection();
    InitMirror();
}

Camera::Camera(const std::string& name) : Object(name)
{
    UpdateProjection();
    InitMirror();
}

Camera::~Camera()
{
    if (g_CurrentCamera == this)
        g_CurrentCamera = nullptr;
    if (GetBillboardCamera() == this)
        SetBillboardCamera(nullptr);
}

bool Camera::ReadProjection(const D3DXMATRIX& p)
{
    // A perspective matrix has 0 in _44, an orthographic one 1. Fields are written only after the
    // checks, so a refused matrix leaves the defaults whole.
    const bool ortho = p._44 > 0;
    if (p._11 == 0 || p._22 == 0 || p._33 == 0 || (!ortho && p._33 == 1))
        return false;
    orthographic = ortho;
    aspect = p._22 / p._11;
    if (orthographic)
    {
        orthoWidth = 2 / p._11;
        orthoHeight = 2 / p._22;
        nearPlane = -p._43 / p._33;
        farPlane = 1 / p._33 + nearPlane;
    }
    else
    {
        // Solves _33 = f / (f - n) and _43 = -n * f / (f - n). With n = 10 and f = 1000 they are
        // about 1.0101 and -10.101, which give back 1000 and then 1000 - 990 = 10.
        farPlane = p._43 / (1 - p._33);
        nearPlane = farPlane - farPlane / p._33;
        orthoWidth = 0;
        orthoHeight = 0;
    }
    fov = 2 * std::atan(1 / p._22);
    return true;
}

void Camera::InitMirror()
{
    // A reflection reverses the triangles' winding; the flip of y reverses it once more, so the
    // cull mode can stay.
    D3DXMatrixScaling(&mirrorPostScale, 1, -1, 1);
    const D3DXPLANE ground(0, 0, 1, 0);
    D3DXMatrixReflect(&mirrorMatrix, &ground);
}

void Camera::UpdateProjection()
{
    float fovY = fov;
    // At twice the reference aspect the tangent is halved: 90 degrees becomes about 53, and the
    // horizontal extent stays put.
    if (aspect > g_ReferenceAspect)
        fovY = 2 * std::atan(std::tan(fov / 2) * g_ReferenceAspect / aspect);
    if (orthographic)
        D3DXMatrixOrthoLH(&projection, orthoWidth, orthoHeight, nearPlane, farPlane);
    else
        D3DXMatrixPerspectiveFovLH(&projection, fovY, aspect, nearPlane, farPlane);
}

void Camera::UpdateView()
{
    D3DXMATRIX w = world;
    // Done on a copy, so the object's own world matrix keeps its z axis.
    w._31 = -w._31;
    w._32 = -w._32;
    w._33 = -w._33;
    w._34 = -w._34;
    D3DXMatrixInverse(&view, nullptr, &w);
    if (mirror)
        view = mirrorMatrix * view * mirrorPostScale;
    // For a world matrix without scale, the view's columns are the camera's axes in world space.
    const D3DXVECTOR3 viewUp(view._12, view._22, view._32);
    const D3DXVECTOR3 viewRight(view._11, view._21, view._31);
    D3DXVec3Normalize(&up, &viewUp);
    D3DXVec3Normalize(&right, &viewRight);
    if (axisExchange)
        std::swap(up.y, up.z);
}

CSimpleCamera::CSimpleCamera(const Camera& source) : Camera(source)
{
    // The copied links still name the source's relatives, which do not know this camera.
    parent = nullptr;
    children.clear();
    hasChildren = false;
    modifiers.clear();
}

void CSimpleCamera::UpdateView()
{
    view = mirror ? mirrorMatrix * storedView * mirrorPostScale : storedView;
}

const float* Camera::GetWorldPosition() const
{
    if (!axisExchange)
        return &world._41;
    exchangedPosition[0] = world._41;
    exchangedPosition[1] = world._43;
    exchangedPosition[2] = world._42;
    return exchangedPosition;
}

void Camera::SetPosition(float x, float y, float z)
{
    local._41 = x;
    local._42 = y;
    local._43 = z;
    UpdateWorld(parent ? parent->world : IdentityMatrix());
    UpdateTree();
}

void Camera::Apply()
{
    g_CurrentCamera = this;
    UpdateView();
    DeviceStateCache* cache = DeviceStateCache::Instance();
    cache->SetTransform(D3DTS_VIEW, view);
    cache->SetTransform(D3DTS_PROJECTION, projection);
    ExtractFrustumPlanes(frustumPlanes, view * projection);
    for (int i = 0; i < kFrustumPlaneCount; ++i)
        g_FrustumPlanes[i] = frustumPlanes[i];
}

void ExtractFrustumPlanes(D3DXPLANE* planes, const D3DXMATRIX& m)
{
    // Each plane is a signed sum of the matrix's columns c1 to c4.
    static const float kSigns[kFrustumPlaneCount][4] = {
        {1, 0, 0, 1},  // left: c4 + c1
        {-1, 0, 0, 1}, // right: c4 - c1
        {0, -1, 0, 1}, // top: c4 - c2
        {0, 1, 0, 1},  // bottom: c4 + c2
        {0, 0, 1, 0},  // near: c3
        {0, 0, -1, 1}, // far: c4 - c3
    };
    for (int p = 0; p < kFrustumPlaneCount; ++p)
    {
        float coefficients[4];
        // Points are row vectors, so row 0 gives the plane's a, row 1 its b, row 2 its c and row 3
        // its d.
        for (int row = 0; row < 4; ++row)
        {
            coefficients[row] = 0;
            for (int j = 0; j < 4; ++j)
                coefficients[row] += kSigns[p][j] * m.m[row][j];
        }
        planes[p] = D3DXPLANE(coefficients[0], coefficients[1], coefficients[2], coefficients[3]);
    }
}
