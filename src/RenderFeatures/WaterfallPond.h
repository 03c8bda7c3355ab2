// CWaterfallPond: the shaded water surface -- the surface mesh drawn with the water effect,
// which mixes a bump-mapped planar reflection and a cube map, a refraction fogged by the water's
// depth and a highlight of the scene's first light; the pond keeps every parameter value, its
// own depth texture with the pass that fills it, and the links of its values to tuning keys.
#pragma once

#include "Graphics/DeviceObject.h"
#include "Graphics/Effect.h"
#include "Graphics/EffectUpdateObserver.h"
#include "Graphics/EffectVariable.h"
#include "Graphics/FxEffect.h"
#include "Graphics/RenderToTexture.h"
#include "RenderFeatures/WaterSurfaceMesh.h"
#include "Utils/Timer.h"
#include "Utils/TuningControl.h"

#include <d3d9.h>
#include <d3dx9math.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Camera;
class GeomObject;
class LightList;
class TuningControl;

// The pond's input texture slots, each bound to the effect parameter of its semantic.
enum class PondTexture
{
    Diffuse,     // "TextureDiffuse"
    Bump,        // "TextureBump"
    Bump1,       // "TextureBump1"
    Bump2,       // "TextureBump2"
    Specular,    // "TextureSpecular", only with the specular texture switched on
    Environment, // "TextureEnvironment"
    Reflection,  // "TextureReflection"
    Refraction,  // "TextureRefraction"
    Count
};

class CWaterfallPond : public CDeviceObject, public EffectUpdateObserver
{
public:
    CWaterfallPond();
    ~CWaterfallPond() override;
    CWaterfallPond(const CWaterfallPond&) = delete;
    CWaterfallPond& operator=(const CWaterfallPond&) = delete;

    // Links the values to the keys under the prefix; binding again (at every re-creation) runs
    // the setters with the current values and adds no second link.
    void BindSettings(const std::string& prefix, TuningControl& tuning);
    // E_FAIL while the depth texture is off; a failure switches it off for good.
    HRESULT CreateDepthTarget();
    void UpdateClipPlane();
    void AddDepthObject(GeomObject* object);

    // Stored, and given to the effect at once when it exists and declares the slot.
    void SetInputTexture(PondTexture slot, IDirect3DBaseTexture9* texture);
    // The window of the screen the reflection, refraction and depth textures cover.
    void SetProjectionScale(float x, float y, float z, float w);
    void SetProjectionShift(float x, float y);

    // The settings: each stores its value and sends it when the effect declares its semantic.
    void SetBumpSpeed(int layer, float x, float y); // layer 1 to 3
    void SetBumpTile(float tile);
    void SetBumpCorrection(float x, float y);
    void SetBumpAttenuationMin(float value);
    void SetBumpAttenuationMax(float value);
    void SetRefractIntensity(float value);
    void SetRefractAttenuation(float value);
    void SetRefractFogColor(float r, float g, float b);
    void SetRefractShadeColor(float r, float g, float b);
    void SetReflectIntensity(float value);
    void SetReflectShadeColor(float r, float g, float b);
    void SetFresnelPow(float value);
    void SetReflectionContrast(float value);
    void SetReflectionBrightness(float value);
    void SetPlanarVsCubemapFactor(float value);
    void SetSpecularPower(float value);
    void SetSpecularLevel(float value);
    void SetSpecularIntensity(float value);
    // The depth pass's values.
    void SetDepthFactor(float value);
    void SetClipPlaneShift(float value);

    // The frame's drawing: re-creation when needed, the depth texture, the water surface.
    void Render();

    // CDeviceObject: the effect goes; the next Render makes everything again.
    void ReleaseDeviceResources() override;
    // EffectUpdateObserver: a reloaded "WaterDepth" is copied and bound again.
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override;

    WaterSurfaceMesh& GetSurfaceMesh() { return m_SurfaceMesh; }
    // For the owner's checks and the tests.
    FxEffect* GetEffect() const { return m_pEffect.get(); }
    const std::string& GetLastError() const { return m_strLastError; }
    CRenderToTexture& GetDepthTarget() { return m_DepthTarget; }
    const D3DXVECTOR2& GetBumpOffset(int layer) const { return m_BumpOffsets[layer - 1]; }
    const D3DXPLANE& GetClipPlane() const { return m_ClipPlane; }
    const D3DXVECTOR4& GetProjectionScale() const { return m_ProjectionScale; }
    const D3DXVECTOR4& GetProjectionShift() const { return m_ProjectionShift; }
    size_t GetDepthBindingCount() const { return m_DepthBindings.size(); }

    // Configuration, set by the owner before the first Render.
    std::string m_effectFileName = "water.fx";
    bool m_useDepthTexture = true;
    bool m_useRefraction = true;
    bool m_useSpecularTexture = false;
    bool m_useSpecularLight = false;
    LightList* m_lightList = nullptr;
    bool m_useSimpleDiffuse = false;
    Camera* m_camera = nullptr;
    uint32_t m_depthTextureWidth = 0;
    uint32_t m_depthTextureHeight = 0;
    D3DXVECTOR3 m_waterPosition = D3DXVECTOR3(0, 0, 0);
    bool m_needsCreate = true;

private:
    // The effect parameters by semantic, in the order they are looked up; the texture slots
    // come first, in the order of PondTexture.
    enum Param
    {
        kTextureDiffuse,
        kTextureBump,
        kTextureBump1,
        kTextureBump2,
        kTextureSpecular,
        kTextureEnvironment,
        kTextureReflection,
        kTextureRefraction,
        kTextureDepth,
        kMatrixWorld,
        kMatrixWorldView,
        kMatrixWorldViewProjection,
        kBumpTexCoordDispl1,
        kBumpTexCoordDispl2,
        kBumpTexCoordDispl3,
        kBumpTexCoordTile,
        kBumpCorrection,
        kRefractExpansionVertex,
        kRefractDisplVertex,
        kRefractIntensityPixel,
        kRefractDepth,
        kRefractFogColor,
        kRefractShadeColor,
        kRefractAttenuation,
        kReflectIntensityVertex,
        kReflectIntensityPixel,
        kReflectShadeColor,
        kProjectionScale,
        kProjectionShift,
        kFresnelPow,
        kBumpAttenuationMin,
        kBumpAttenuationMax,
        kEyePosition,
        kFogDensity,
        kFogDensity2,
        kFogColor,
        kLightPosition,
        kLightColor,
        kSpecularPower,
        kSpecularLevel,
        kSpecularIntensityPixel,
        kReflectionContrast,
        kReflectionBrightness,
        kPlanarVsCubemapFactor,
        kParamCount
    };
    static const char* const kSemantics[kParamCount];

    // One variable of the depth effect, resolved on first use and written by its callback.
    struct DepthVariableBinding
    {
        std::string name;
        EffectVariablePtr variable;
        bool resolved = false;
        std::function<void(EffectVariable&)> write;
    };

    // Each only when the effect exists and declares the parameter.
    void SendFloat(Param param, float value);
    void SendVector(Param param, const D3DXVECTOR4& value);
    void SendTexture(Param param, IDirect3DBaseTexture9* texture);
    void SendSettings();
    void SendDepthTexture();

    // The link of one to four keys under the prefix; bound again, the setter only runs with
    // the keys' current values.
    typedef std::function<void(const float* values)> SettingsSetter;
    void Link(TuningControl& tuning, const std::vector<std::string>& keys,
              const SettingsSetter& setter);

    void CreateResources();
    HRESULT CreateEffect();
    void GetEffectParameters();
    void UpdateEffectParameters();
    void CheckLight();
    void GetWaterDepthEffect();
    void BindDepthEffectVariables();
    void ApplyDepthEffectBindings();
    void RenderDepthTexture();

    WaterSurfaceMesh m_SurfaceMesh;
    std::unique_ptr<FxEffect> m_pEffect;
    FxHandle m_Handles[kParamCount] = {};
    std::string m_strLastError;
    IDirect3DBaseTexture9* m_InputTextures[static_cast<int>(PondTexture::Count)] = {};

    D3DXVECTOR2 m_BumpSpeeds[3] = {D3DXVECTOR2(0, 0), D3DXVECTOR2(0, 0), D3DXVECTOR2(0, 0)};
    D3DXVECTOR2 m_BumpOffsets[3] = {D3DXVECTOR2(0, 0), D3DXVECTOR2(0, 0), D3DXVECTOR2(0, 0)};
    float m_BumpTile = 0;
    D3DXVECTOR2 m_BumpCorrection = D3DXVECTOR2(0.5f, 0.5f);
    float m_BumpAttenuationMin = 0;
    float m_BumpAttenuationMax = 1000000.0f;
    float m_RefractIntensity = 0;
    float m_RefractAttenuation = 0;
    D3DXVECTOR4 m_RefractFogColor = D3DXVECTOR4(0, 0, 0, 0);
    D3DXVECTOR4 m_RefractShadeColor = D3DXVECTOR4(0, 0, 0, 0);
    float m_ReflectIntensity = 0;
    D3DXVECTOR4 m_ReflectShadeColor = D3DXVECTOR4(0, 0, 0, 0);
    float m_FresnelPow = 0;
    float m_ReflectionContrast = 0;
    float m_ReflectionBrightness = 0;
    float m_PlanarVsCubemapFactor = 0;
    float m_SpecularPower = 0;
    float m_SpecularLevel = 0;
    float m_SpecularIntensity = 0;
    D3DXVECTOR4 m_ProjectionScale = D3DXVECTOR4(1, 1, 1, 1);
    D3DXVECTOR4 m_ProjectionShift = D3DXVECTOR4(0, 0, 0, 0);

    D3DXMATRIX m_World;
    D3DXMATRIX m_WorldView;
    D3DXMATRIX m_ViewProjection;
    D3DXMATRIX m_ProjectionScaling;
    D3DXMATRIX m_ProjectionTranslation;
    CLocalTimer m_Timer;

    // The depth pass.
    CRenderToTexture m_DepthTarget;
    std::vector<GeomObject*> m_DepthObjects;
    float m_clipPlaneShift = 0;
    D3DXPLANE m_ClipPlane = D3DXPLANE(0, 0, -1, 0);
    float m_depthFactor = 0.01f;
    Effect m_DepthEffect;
    std::vector<DepthVariableBinding> m_DepthBindings;
    EffectVariablePtr m_WorldMatrixVariable;
    EffectVariablePtr m_DiffuseVariable;

    // The settings.
    std::string m_strSettingsPrefix;
    TuningControl* m_pTuning = nullptr;
    // The keys already linked in m_pLinkedTuning, by their joined paths.
    TuningControl* m_pLinkedTuning = nullptr;
    std::set<std::string> m_LinkedKeys;
    TuningLinkOwner m_TuningLinks;
};
