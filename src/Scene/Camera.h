// Camera: the scene object that carries a projection and turns its world matrix into a view,
// the current camera and its frustum planes, and the extraction of frustum planes from a matrix.
#pragma once

#include "Scene/Object.h"

#include <d3dx9math.h>

#include <string>

namespace ScenePack
{
class Camera;
}

enum FrustumPlane
{
    kFrustumLeft,
    kFrustumRight,
    kFrustumTop,
    kFrustumBottom,
    kFrustumNear,
    kFrustumFar,
    kFrustumPlaneCount
};

class Camera : public Object, public BillboardCamera
{
public:
    explicit Camera(const ScenePack::Camera& message);
    explicit Camera(const std::string& name);
    // The process-wide camera pointers never outlive the camera.
    ~Camera() override;

    ObjectType GetType() const override { return ObjectType::Camera; }
    // With the axis-exchange flag set, (x, z, y): the y-up order the sound listener works in.
    const float* GetWorldPosition() const override;
    const float* GetPosition() const { return GetWorldPosition(); }

    // Sets the device's view and projection, and publishes this camera and its planes.
    virtual void Apply();
    // Moves the local translation and updates the world matrices of the camera's subtree.
    virtual void SetPosition(float x, float y, float z);
    // The view looks along the object's -z axis; also refreshes the up and right vectors.
    virtual void UpdateView();
    // The sound listener's name for refreshing the view before it reads it.
    void UpdateMatrices() { UpdateView(); }
    // Rebuilds the projection after a change of FOV, planes or aspect.
    void UpdateProjection();

    const D3DXMATRIX& GetBillboardWorld() override { return world; }
    const D3DXMATRIX& GetBillboardView() override { return view; }
    void RefreshBillboardView() override { UpdateView(); }
    D3DXVECTOR3 GetBillboardUpAxis() override { return up; }
    bool GetBillboardAxisSwap() override { return axisExchange; }

    D3DXPLANE frustumPlanes[kFrustumPlaneCount] = {};
    bool mirror = false;
    bool orthographic = false;
    D3DXMATRIX mirrorPostScale;
    // The reflection renderers put the reflection in their water plane here.
    D3DXMATRIX mirrorMatrix;
    D3DXMATRIX projection;
    D3DXMATRIX view;
    D3DXVECTOR3 up{0, 1, 0};
    D3DXVECTOR3 right{1, 0, 0};
    float fov = D3DX_PI / 2; // vertical, radians, before the wide-screen narrowing
    float nearPlane = 10;
    float farPlane = 10000;
    float aspect = 4.0f / 3.0f; // width over height
    float orthoWidth = 1;
    float orthoHeight = 1;
    // Set: the position and the up vector are handed out in y-up order.
    bool axisExchange = false;

private:
    void InitMirror();
    bool ReadProjection(const D3DXMATRIX& p);

    mutable float exchangedPosition[3] = {};
};

// A camera whose position and view its owner writes directly (the dynamic environment view):
// the view is the stored one, mirrored while the mirror flag is set; up and right stay as they are.
class CSimpleCamera : public Camera
{
public:
    explicit CSimpleCamera(const std::string& name) : Camera(name) {}
    // A copy of another camera's camera and object fields, outside the tree: it has no parent,
    // children or modifiers, so moving it moves nothing of the source's.
    explicit CSimpleCamera(const Camera& source);

    const float* GetWorldPosition() const override { return position; }
    void UpdateView() override;

    float position[3] = {};
    D3DXMATRIX storedView = IdentityMatrix();
};

// Null until a camera is applied.
extern Camera* g_CurrentCamera;
extern D3DXPLANE g_FrustumPlanes[kFrustumPlaneCount];

// Unnormalised planes, positive inside. From view x projection they are in world space; from a
// projection alone in view space.
void ExtractFrustumPlanes(D3DXPLANE* planes, const D3DXMATRIX& m);
