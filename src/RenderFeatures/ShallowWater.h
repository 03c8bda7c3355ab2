// ShallowWater: the river's water surface. In full mode it renders a planar reflection and a
// refraction of its registered objects into render targets each frame, blurs the reflection and
// has its pond draw the surface with the water effect; in simple mode the scene draws the water
// object with its own material, whose diffuse map shows an animated mix of its texture.
#pragma once

#include "Graphics/RenderToTexture.h"
#include "RenderFeatures/WaterfallPond.h"
#include "Utils/TuningControl.h"

#include <boost/intrusive_ptr.hpp>
#include <d3d9.h>
#include <d3dx9math.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CManagedTexture;
class CRandomBlur;
class Camera;
class DiffuseMap;
class GeomObject;
class Material;
class Mesh;
class RenderQueueObjectPart;
class TextureMixer;

// A registered object with the materials its meshes draw with in the water's passes. Both lists
// are empty or as long as the object's mesh list, null where a mesh keeps its own material.
struct CloneRecord
{
    GeomObject* object = nullptr;
    std::vector<Material*> sourceMaterials;
    std::vector<Material*> cloneMaterials;
};

class ShallowWater
{
public:
    enum Mode : int32_t
    {
        kSimpleMode = 0,
        kFullMode = 2
    };

    // The fog the reflection is drawn with.
    struct FogOverride
    {
        D3DXCOLOR colour = D3DXCOLOR(0, 0, 0, 0);
        float density = 0;
        bool enabled = false;
    };

    typedef std::function<void()> Callback;

    ShallowWater();
    ~ShallowWater();
    ShallowWater(const ShallowWater&) = delete;
    ShallowWater& operator=(const ShallowWater&) = delete;

    // The one-time set-up, after the owner has handed in the objects, textures and mode; links
    // the water's keys of the tree and binds the pond's settings under "Water".
    void Init(TuningControl& tuning);

    // The water plane and the two clip planes through the water object's position; nothing
    // without a water object.
    void UpdateClipPlanes();
    void SetClipPlaneShift(float shift);
    // Off: the projection window is the whole screen.
    void SetUseTextureSpaceOptimization(bool use);

    // The reflection and refraction passes (full mode) or the texture mixer (simple mode);
    // hides the water object in full mode, as the pond draws the surface. Returns 0.
    int RenderTextures(Camera* camera);
    // Blurs the reflection, hands the textures to the pond and has it draw the surface; nothing
    // in simple mode. Returns 0.
    int BlurTextures();

    // The object's render-queue entries go into the reflection; a record only when one of its
    // meshes got a clone. Neither touches the scene's render queue: that is the caller's.
    void AddReflectedObject(GeomObject* object);
    // Drawn into the refraction and the pond's depth pass; always gets a record.
    void AddUnderwaterObject(GeomObject* object);
    // Clones the material of every mesh that uses a map the water's passes cannot draw; the
    // clones are the water's for the rest of the run.
    CloneRecord CloneObjectMaterials(GeomObject* object);
    // Appends the record, taking over its lists.
    static void AddCloneRecord(std::vector<CloneRecord>& list, CloneRecord& record);

    // Set by the owner before Init.
    void SetMode(int32_t mode) { m_Mode = mode; }
    int32_t GetMode() const { return m_Mode; }
    void SetWaterObject(GeomObject* object) { m_pWaterObject = object; }
    GeomObject* GetWaterObject() const { return m_pWaterObject; }
    void SetSimpleWaterObject(GeomObject* object) { m_pSimpleWaterObject = object; }
    void SetEnvironmentTexture(IDirect3DBaseTexture9* texture) { m_pEnvironmentTexture = texture; }
    void SetBumpTexture(IDirect3DBaseTexture9* texture) { m_pBumpTexture = texture; }
    CWaterfallPond& GetPond() { return m_Pond; }
    // On after construction; off before Init: no refraction target and no depth pass.
    void SetRefractionEnabled(bool enabled) { m_bRefractionEnabled = enabled; }

    // The reflection's fog, stored by the owner every frame.
    void SetFogOverride(float r, float g, float b, float density);
    void EnableFogOverride(bool enable) { m_FogOverride.enabled = enable; }
    const FogOverride& GetFogOverride() const { return m_FogOverride; }

    // Filled by the owner; the water never removes anything from them.
    std::vector<RenderQueueObjectPart*>& GetReflectedParts() { return m_ReflectedParts; }
    std::vector<Callback>& GetBeforeReflectionCallbacks() { return m_BeforeReflectionCallbacks; }
    std::vector<Callback>& GetAfterReflectionCallbacks() { return m_AfterReflectionCallbacks; }

    const std::vector<CloneRecord>& GetReflectedRecords() const { return m_ReflectedRecords; }
    const std::vector<CloneRecord>& GetUnderwaterRecords() const { return m_UnderwaterRecords; }
    const D3DXPLANE& GetWaterPlane() const { return m_WaterPlane; }
    const D3DXPLANE& GetReflectionClipPlane() const { return m_ReflectionClipPlane; }
    const D3DXPLANE& GetRefractionClipPlane() const { return m_RefractionClipPlane; }
    CRenderToTexture& GetReflectionTarget() { return m_ReflectionTarget; }
    CRenderToTexture& GetRefractionTarget() { return m_RefractionTarget; }
    CRandomBlur* GetReflectionBlur() const { return m_pReflectionBlur.get(); }
    IDirect3DTexture9* GetReflectionResult() const { return m_pReflectionResult; }
    TextureMixer* GetMixer() const { return m_pMixer.get(); }
    DiffuseMap* GetDiffuseMap() const { return m_pDiffuseMap; }
    int32_t GetReflectionWidth() const { return m_ReflectionWidth; }
    int32_t GetReflectionHeight() const { return m_ReflectionHeight; }
    int32_t GetRefractionWidth() const { return m_RefractionWidth; }
    int32_t GetRefractionHeight() const { return m_RefractionHeight; }

    // The projection window over a screen rectangle (pixels of a width x height viewport),
    // widened by 0.04 of the screen on every side: scale (x, y, 1, 1) and shift (x, y).
    static void ScreenWindow(float left, float top, float right, float bottom, float width,
                             float height, D3DXVECTOR4* scale, D3DXVECTOR2* shift);
    // The projection matrix the passes draw with: the camera's, through the pond's projection
    // window; the refraction takes the shift's y mirrored.
    D3DXMATRIX ProjectionWindow(const D3DXMATRIX& projection, bool refraction);

private:
    void ReadTargetSizes(TuningControl& tuning);
    HRESULT CreateTargets();
    void InitReflectionBlur(TuningControl& tuning);
    void SetupSimpleDiffuse(TuningControl& tuning);
    void SetTextureSpaceWindow(Camera& camera);
    void RenderReflection(Camera& camera);
    void RenderRefraction(Camera& camera);
    void DrawReflectedParts();
    void RenderMixer();

    int32_t m_Mode = kFullMode;
    IDirect3DDevice9* m_pDevice = nullptr;
    IDirect3DBaseTexture9* m_pEnvironmentTexture = nullptr;
    IDirect3DBaseTexture9* m_pBumpTexture = nullptr;
    CWaterfallPond m_Pond;
    GeomObject* m_pWaterObject = nullptr;
    GeomObject* m_pSimpleWaterObject = nullptr;
    CRenderToTexture m_ReflectionTarget;
    std::vector<CloneRecord> m_ReflectedRecords;
    std::vector<RenderQueueObjectPart*> m_ReflectedParts;
    std::vector<Callback> m_AfterReflectionCallbacks;
    std::vector<Callback> m_BeforeReflectionCallbacks;
    std::unique_ptr<CRandomBlur> m_pReflectionBlur;
    IDirect3DTexture9* m_pReflectionResult = nullptr;
    int32_t m_ReflectionWidth = 0;
    int32_t m_ReflectionHeight = 0;
    FogOverride m_FogOverride;
    CRenderToTexture m_RefractionTarget;
    int32_t m_RefractionWidth = 0;
    int32_t m_RefractionHeight = 0;
    int32_t m_DepthTextureWidth = 0;
    int32_t m_DepthTextureHeight = 0;
    DiffuseMap* m_pDiffuseMap = nullptr;
    boost::intrusive_ptr<CManagedTexture> m_MixerTarget;
    // The texture the mixer and the diffuse map were last given.
    IDirect3DTexture9* m_pMixerTexture = nullptr;
    std::unique_ptr<TextureMixer> m_pMixer;
    std::vector<CloneRecord> m_UnderwaterRecords;
    bool m_bRefractionEnabled = true;
    D3DXPLANE m_ReflectionClipPlane = D3DXPLANE(0, 0, 0, 0);
    D3DXPLANE m_RefractionClipPlane = D3DXPLANE(0, 0, 0, 0);
    D3DXPLANE m_WaterPlane = D3DXPLANE(0, 0, 0, 0);
    float m_ClipPlaneShift = 0;
    bool m_bUseTextureSpaceOptimization = true;
    std::vector<std::unique_ptr<Material>> m_CloneMaterials;
    // Tags the links into the tuning tree, which go with the water.
    TuningLinkOwner m_TuningLinks;
};
