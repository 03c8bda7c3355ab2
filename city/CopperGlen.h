// CopperGlen: the renderer's application class, the city scene on top of the screensaver
// application.
#pragma once

#include "D3DApplication/ScreensaverApp.h"
#include "Graphics/DynamicEnvironmentRenderer.h"
#include "Graphics/EffectUpdateObserver.h"
#include "Graphics/FvfBatchList.h"
#include "RenderFeatures/FarObject.h"
#include "RenderFeatures/InstancedHalos.h"
#include "RenderFeatures/InstancedImpostors.h"
#include "RenderFeatures/LeavesManager.h"
#include "RenderFeatures/RainParticleSystem.h"
#include "RenderFeatures/ShadowVolumeController.h"
#include "RenderFeatures/ShallowWater.h"
#include "Scene/RenderQueue.h"
#include "city/AngleFadeGroup.h"
#include "city/AutomaticDoors.h"
#include "city/CameraControl.h"
#include "city/CameraSetup.h"
#include "city/CarSystem.h"
#include "city/CityFrame.h"
#include "city/ClockChimes.h"
#include "city/FogController.h"
#include "city/InteractiveCameraControl.h"
#include "city/LeavesGroups.h"
#include "city/LightGroup.h"
#include "city/RotationObject.h"

#include <d3dx9math.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class Camera;
class CNoiseRotation;
class CNoiseTranslation;
class CWaterParticleSystem;
class GeomObject;
class Light;
class Material;
class Object;
class UnitController;

class CopperGlen : public CScreensaverApp,
                   public EffectUpdateObserver,
                   public CDynamicEnvironmentRenderer
{
public:
    explicit CopperGlen(std::string commandLine);
    ~CopperGlen() override;

    HRESULT FrameMove() override;
    // The base's sound set-up, the scene's sounds, then the music: the built-in track, or the
    // user's playlist when UsePlaylist is set.
    void InitSounds() override;
    bool OnKeyDown(HWND hWnd, const InputEvent& press) override
    {
        return CScreensaverApp::OnKeyDown(hWnd, press);
    }
    // While the user looks around with the mouse, moving it must not end the screensaver.
    bool OnMouseMove(HWND hWnd, const InputEvent& move) override
    {
        return m_InteractiveCamera.enabled || CScreensaverApp::OnMouseMove(hWnd, move);
    }
    void InitScene() override;
    void ReleaseScene() override;
    void RenderScene() override;
    void SetDefaultSettings() override;
    int ReadSettings() override;
    // Re-runs the part of the set-up that the changed branch needs.
    void OnTuningChanged(const std::string& path, float& value) override;

    // A selector camera's field of view over its shot, in radians.
    using FovRange = CameraFovRange;

    // A clock hand turned about its X axis from its rest matrix.
    struct ClockHand
    {
        D3DXMATRIX rest;
        Object* object = nullptr;
    };

protected:
    std::unique_ptr<Scene> MakeScene(IDirect3DDevice9* device);
    // The member takes the new scene and deletes the one it held.
    static void ReplaceScene(std::unique_ptr<Scene>& member, std::unique_ptr<Scene> scene);
    void ReleaseTextures();

    // Set-up steps, in the order InitScene runs them.
    void LoadScenePacks();
    void LoadTextures();
    void LoadColorRamps();
    void RegisterSceneTuning();
    void BindUnitMaterialsTuning(const std::vector<GeomObject*>& objects);
    // Reads the camera-groups file and registers every camera of the packs with the selector.
    void InitCameras();
    // The planes of every selector camera and the selector's own tuning.
    void InitCameraTuning();
    // The look-around control from the LookAround and FollowCursor settings.
    void InitInteractiveCamera();
    void InitFogController();
    // The yachts rock and drift on the water; a yacht the scene lacks is left out.
    void InitYachts();
    // Hands "Water_01" to the water with the objects it reflects and those seen under it.
    void InitWater();
    // The tunnels' volumes round "Tunnel_shadow_car.*" over the car clones, with their tuning.
    void InitTunnelShadows();
    // Gives the object a noise sway and drift whose tuning lies under prefix.
    void AddNoiseMotion(GeomObject* object, const std::string& prefix);

    // The rain round the camera, when the graphics quality allows it.
    void InitRain();
    void ReleaseRain();
    // The traffic: the car models sorted into kinds with their parking groups, the car system
    // started and warmed up, the clones' materials, lighting and drawing lists.
    void InitCars();
    void PrepareCarModelTangents(GeomObject* parent);
    void PrepareCarClonePart(GeomObject* part);
    void PrepareCarBody(GeomObject* part);
    // The part draws with the effect, its variables bound under prefix, from the car-shadow
    // queue with the tuned depth bias.
    void MoveToCarShadows(GeomObject* part, const char* effect, const char* prefix);
    // What the traffic shows and hides cars through: the light groups follow.
    void SetCarVisible(GeomObject* object, bool visible);
    // The traffic tests what it can see against the new camera; parked cars shuffle every few
    // shots.
    void SetTrafficCamera(Camera* camera);
    // The pedestrians: their pack, controller and scripts over the walk surface.
    void InitUnits();
    // A spray system for every emitter set "Emitter%02i_main01" the main scene holds.
    void InitWaterParticles();
    // The lamps' halos of the main scene, by the kinds' keys under "Halo".
    void InitHalos();
    // The ".*Imposter" objects become impostor cards, which follow "Fog.Mode".
    void InitImpostors();
    // Sways the foliage that the optional "Leaves.txt" names.
    void InitLeaves();
    // The group's keys "Leaves." + group + ".WaveSpeed.X" and so on drive the leaves.
    void BindLeavesTuning(Leaves* leaves, const std::string& group);

    // The scene clock's seconds over which the picture, the music and the sounds fade in; the
    // camera selector owns the fade afterwards.
    static constexpr double kFadeInSeconds = 3;
    // The frame's volumes at the scene clock's time t: the music and the sounds rise with the
    // picture over the fade-in, then the sounds follow the camera selector's fades.
    void ApplyVolumes(double t);
    // The music's volume during the fade-in; the first call starts the music.
    void FadeInMusic(int volume);
    void AddPlaylistTracks();

    // The frame's steps, in the order RenderScene runs them.
    // One frame of traffic.
    void UpdateCars();
    // The roads and pavements, drawn before the cars' blob shadows lie on them.
    void RenderGroundObjects();
    void RenderCarShadows();
    // The frame's camera step: selection, fade, field of view, look-around, then the device.
    void UpdateCamera();
    void TurnClockHands();
    // The units' frame and the scripts' render call; their camera call when the camera changed.
    void UpdateUnits();
    // The frame's fog step: the controller's colour and the fog states through the cache.
    void ApplyFog();
    void SwitchOnSun(bool on);
    void RenderBlendedObjects();
    // The water's reflection and refraction with the frame's camera, before the main view.
    void RenderWaterTextures();
    // The water surface, drawn after the scene's objects without writing depth.
    void BlurWaterTextures();
    // The car clones take their colours darkened by the tunnels round them.
    void UpdateTunnelDarkening();
    // The batch list, right after the scene's objects.
    void RenderBatches();
    // The values the frame took from the tuning at its first call.
    FrameTuning& GetFrameTuning();

    // Every spray system advanced (unless its worker does) and drawn with the current camera.
    void RenderWaterParticles();
    void ReleaseWaterParticles();
    // The rain after the glass: the camera applied again, then the rain's frame.
    void RenderRain();
    void RenderHalos();
    // The impostor cards and the halos in the water's reflection, with its mirrored camera.
    void RenderReflectionCards();

    // --- The lights: the scene's lamps filed into light groups, each member drawn with the
    // eight lights of its group that suit it best and the sun.
    void InitLights();
    // The light's tuning under "Light." + group + ".", shared by every light of the group.
    void BindLightTuning(Light* light, const std::string& group);
    void DrawLightGroups();
    // The object joins the group (made when missing) with its current visibility; an object
    // without meshes stays out.
    void JoinLightGroup(const std::string& group, GeomObject* object);
    void JoinLightGroup(const std::string& group, Light* light);
    // The object's flag in every group it belongs to.
    void SetLightGroupFlag(GeomObject* object, bool shown);
    // The members of a group, in the group's order; none when the group does not exist.
    std::vector<GeomObject*> LightGroupObjects(const std::string& group) const;
    std::map<std::string, LightGroup> m_LightGroups;
    // --- end of the lights

    // --- The sky: the sky scene's box and moon drawn behind everything, the reflection's sky,
    // and the moon's glow drawn last.
    void InitSkybox();
    void RenderSky();
    void RenderReflectionSky();
    void RenderMoonGlow();
    // The scene's objects of the pattern leave its queue for the list, drawn unfogged with the
    // clamped "Skybox" effect.
    void TakeSkyObjects(Scene& scene, const std::string& pattern, RenderQueue& list);
    void PrepareMoon(GeomObject* moon);
    void PrepareMoonGlow(GeomObject* glow);
    // "Moon.Glow.scale", ".alpha" and ".color.r", ".g", ".b" drive the glow.
    void BindMoonGlowTuning(GeomObject* glow);
    // The list's parts in queue order, under the projection in force made a sky projection.
    void DrawSkyList(RenderQueue& list);
    // The sky box and the moon; the reflection's sky. The sky scenes own the objects.
    RenderQueue m_SkyList;
    RenderQueue m_ReflectionSkyList;
    // Materials by the group whose tuning they share.
    std::map<std::string, std::set<Material*>> m_MaterialGroups;
    // --- end of the sky

    // --- The dynamic environment view and reloaded effects.
    void RenderDynamicEnvironment() override;
    void OnEffectUpdate(const std::weak_ptr<Effect>& effect) override;
    // Set when a waterfall effect was reloaded: the next waterfall texture pass calls every
    // tuning link once and clears it.
    bool m_bWaterfallLinksPending = false;
    // --- end of the environment view

    // --- The waterfall: its two targets, materials and draw lists, and the water's fog clone.
    void InitWaterfall();
    void InitWaterFog();
    void RenderWaterfallTextures();
    void RenderWaterFog();
    void RenderWaterfall();
    // One waterfall row: its material set up for the refraction targets, its foam's material,
    // and the objects that draw them.
    void InitWaterfallRow(const char* waterfallName, const std::string& prefix,
                          const char* foamName);
    // The targets' textures go to the materials again when a device reset made them anew.
    void BindWaterfallTargets();
    // The removed water object goes before the main scene it still hangs in.
    void ReleaseWaterfall();
    // Offered by the water's two lists: skips objects without meshes and the units, whose
    // meshes all skin on the hardware.
    static bool IsWaterListObject(const GeomObject* object);
    // What lies under the water and what it mirrors, from the two lists and by name.
    void AddWaterObjects();
    // The sky box on the reflection's far plane, then the objects seen only in the reflection.
    void AddReflectionSky();
    // The reflection pass's additions, drawn with the mirrored camera after its objects.
    void RenderReflectionAdditions();

    // What lies behind the falling water, drawn from the camera with a widened projection: its
    // colours and its view depth.
    CRenderToTexture m_WaterfallTarget;
    CRenderToTexture m_WaterfallDepthTarget;
    // The textures the materials were given last; the scene owns the materials.
    IDirect3DTexture9* m_pBoundWaterfallTexture = nullptr;
    IDirect3DTexture9* m_pBoundWaterfallDepthTexture = nullptr;
    std::vector<Material*> m_WaterfallMaterials;
    std::vector<Material*> m_FoamMaterials;
    // Drawn by RenderWaterfall once for every mesh of theirs that matched; the foam is in both.
    std::vector<GeomObject*> m_WaterfallObjects;
    std::vector<GeomObject*> m_FoamObjects;
    // Drawn only into the waterfall's targets.
    std::vector<GeomObject*> m_UnderwaterHighObjects;
    std::shared_ptr<class CObjectList> m_UnderwaterHighList;
    std::unique_ptr<Material> m_WaterfallDepthMaterial;
    D3DXVECTOR3 m_ProjectionScale = D3DXVECTOR3(1, 1, 1);
    // The clone of the water drawn with the fog over it; the main scene owns it.
    GeomObject* m_WaterFogObject = nullptr;
    std::shared_ptr<CObjectList> m_UnderwaterList;
    std::shared_ptr<CObjectList> m_AbovewaterList;
    // "Water_01" once the main scene let it go: the water draws it from then on.
    std::unique_ptr<GeomObject> m_pRemovedWaterObject;
    // --- end of the waterfall

    // --- The materials: multi-materials with their colour ramps, and tangents at load.
    void InitMultiMaterials();
    void InitBatchColorRamps();
    void InitBumpInformation();
    void BindColorRamps(const std::set<Material*>& materials);
    void SetColorRamp(Material* material, float minimum, float maximum);
    // --- end of the materials

    // --- The lamps: the billboards named for their halos, drawn sorted after the glass.
    // The lamp leaves the scene's drawing for the lamp list; its first mesh glows with the
    // additive lamp effect, tuned under "Halo.", in white through its ambient override.
    void AddLamp(GeomObject* lamp);
    // With whatever camera is current: the water's reflection draws the lamps as well.
    void RenderLamps();
    RenderQueue m_LampList;
    // --- end of the lamps

    // --- The pedestrians' parts lit by their light group, with heads that look round.
    // The controller's units, without empty entries; none before the units' set-up.
    std::vector<class CUnit*> Units() const;
    // Turns the figure to walk forward, lights its parts by the group "Units" and gives its head
    // dummy a look round the sights.
    void PrepareUnit(class CUnit* unit, const std::vector<Object*>& targets);
    // One object below a unit's root dummy: the head dummy is noted, the figure itself and skate
    // boards are left alone, any other geometry is lit by the group "Units".
    void PrepareUnitPart(Object* part, GeomObject* unitGeometry, Object** headDummy);
    // The units' parts but skate boards take the ambient colour.
    void ApplyUnitsAmbient(D3DCOLOR colour);
    // Held here for the scene's life; the head bones' modifier lists only point at them.
    std::vector<std::shared_ptr<class CameraAwareTargetedHeadRotationModifier>> m_HeadModifiers;
    // --- end of the pedestrians

    // --- The scene sounds and chimes: the sounds at the scene's dummies, the cars' engines and
    // horns, their tuning, the clock tower's quarters and hours, the listener at the camera.
    // The seashore restarts whenever it stops; the waterfalls, the river, the rain and the
    // clock's gears start once.
    void ResumeLoopingSounds() override;
    // The listener stands "Sounds.CameraCenterShift" units ahead of the camera.
    void UpdateSoundPositions() override;
    // The 3D distances of every scene sound from its "Sounds." branch, the engines' pitches, the
    // rain's loudest volume and the listener's rolloff; again on every change under "Sounds".
    void ApplySoundTuning();
    // The moving cars' engines and horns, with sound on.
    void InitCarSounds();
    // The car's horn: a beep now and then, never while the picked beep still plays.
    void OnCarHorn(size_t car, SoundObject* engine);
    void UpdateClockChimes();
    // The packs were counted before the sounds' sizes were known: each step of a sound's load
    // raises the total as it counts.
    void OnSoundLoadingStep() override;
    // The sounds at the scene's dummies, with sound on.
    void InitSceneSounds();
    // A positioned sound at the named object of any kind; none without the object.
    SoundObject* CreateSoundAt(const char* file, const char* objectName);
    // The sound list owns every sound below.
    std::map<std::string, SoundObject*> m_ChimeSounds;
    SoundObject* m_pClockGearsSound = nullptr;
    SoundObject* m_pWaterfallSound1 = nullptr;
    SoundObject* m_pWaterfallSound2 = nullptr;
    SoundObject* m_pRiverSound = nullptr;
    // The rain's sound keeps its full volume through the selector's fades.
    SoundObject* m_pRainSound = nullptr;
    std::vector<SoundObject*> m_SeashoreSounds;
    CRandomSelector<SoundObject*> m_CarBeepSounds;
    // By moving car: the system clock in 100-nanosecond ticks at its last beep.
    std::map<size_t, int64_t> m_LastBeepTimes;
    // The ambient sounds that ResumeLoopingSounds started; each starts once a run.
    std::set<SoundObject*> m_StartedAmbientSounds;
    // The quarters and hours; the schedule's state lasts the run.
    ClockChimes m_ClockChimes;
    // --- end of the scene sounds

    // --- The props: the clock's hands, the lift barrier, the store doors and the rotors.
    // The hands of the clock tower with their rest matrices, in name order.
    void InitClockObjects();
    // The lift barrier, and the store doors "Store_slide_door_01", "_02" ... while the units run.
    void InitDoors();
    void UpdateDoors();
    // Every ".*rotor.*|.*(R|r)otation.*" object, its speeds under "RotationObjects." + group.
    void InitRotationObjects();
    void UpdateRotationObjects();
    // In creation order; the city owns them.
    std::vector<std::unique_ptr<AutomaticDoors>> m_Doors;
    // Addressed by index from their tuning links.
    std::vector<RotationObject> m_RotationObjects;
    // --- end of the props

    // --- Glass and angle-faded halos: the glass list with its reflective effects, the halos
    // that dim when seen from aside.
    // Every ".*_glass.*" object leaves the scene's drawing for the glass list; its first
    // material (unless it is a car's) reflects the environment through a ".*Glass" effect tuned
    // under "Glass." + its name + ".".
    void InitGlass();
    void PrepareGlassMaterial(Material* material);
    // Sorted by priority, then key: the lighthouse lamp's glass first, then the rest back to
    // front.
    void RenderGlass();
    // The scene's geometry objects whose whole names match join the group, made when missing.
    void AddAngleFadeObjects(const std::string& group, Scene& scene, const std::string& pattern);
    // Links prefix + "." + group + ".StartDisappearAngle" and ".EndDisappearAngle" (degrees) to
    // the angles of every group there is now.
    void RegisterAngleFadeTuning(TuningControl& tuning, const std::string& prefix);
    void UpdateAngleFade();
    std::map<std::string, AngleFadeGroup> m_AngleFadeGroups;
    // The glass objects' parts; the main scene owns them.
    RenderQueue m_GlassList;
    // --- end of the glass

    // --- Material adjustments and the rails: vertex-colour materials, material groups, the
    // rails lit by the station's lamps.
    // Materials of meshes with vertex colours draw with the vertex-colour effects, each once.
    void InitVertexColorMaterials();
    // EnvAlpha materials without an Environment map get the scene's cube; materials named with
    // a blank join the group of their first word.
    void InitMaterialGroups();
    // Every group's materials take the values under "Materials." + group + "." into the
    // effects they have now.
    void BindMaterialGroupsTuning();
    // "Railway_01" lit by the group "Rails", its EnvAlpha materials drawn with the rails'
    // effect under "Rails.".
    void InitRailwayLights();
    // The Environment map takes the scene's cube (none when it failed to load); a map that
    // was not there yet makes the material dirty.
    void GiveDynamicEnvironment(Material& material);
    void MakeRailsMaterial(Material& material);
    // The main scene's "Railway_01"; the scene owns it.
    GeomObject* m_pRailway = nullptr;
    // --- end of the material adjustments

    // --- The height fog: its variables written into every effect that declares them.
    void InitExpHeightFog();
    void ApplyExpHeightFog();
    // Off while the water draws its reflection and refraction textures, on for the rest.
    void SwitchExpHeightFog(bool on);
    // The effects to write, gathered afresh on every call.
    std::set<Effect*> CollectHeightFogEffects();
    // Takes the scene's materials whose effect declares the height fog.
    void CollectHeightFogMaterials(Scene& scene);
    // Stores the vector in the effect's variable of that name; logs when it has none.
    static void WriteHeightFogVector(Effect& effect, const char* name, const D3DXVECTOR4& value);
    std::set<Material*> m_HeightFogMaterials;
    // No fog map is loaded: the effects are given an empty one.
    IDirect3DTexture9* m_FogMapTexture = nullptr;
    // The switch's values, taken at its first call.
    bool m_bHeightFogSwitchRead = false;
    float m_HeightFogDensity = 0;
    D3DXVECTOR4 m_HeightFogParams = D3DXVECTOR4(0, 0, 0, 0);
    // --- end of the height fog

    // --- The wet reflections: the city mirrored in the wet ground, blurred.
    // The square target and its blur, their tuning links, the wet materials and the objects
    // drawn into the mirror image. A target that cannot be made leaves everything dry.
    void InitWetObjects();
    void InitWetTuning();
    // The object's materials with an EnvAlpha map take the wet effects; always true.
    bool MakeObjectWet(GeomObject* object);
    // Taken only with something to draw.
    bool AddReflectedObject(GeomObject* object);
    // The mirror image from the main camera into the target, blurred, handed to the wet
    // materials as "Projection".
    void RenderWetReflections();
    void DrawWetReflection(Camera& camera);
    void BindWetProjection(IDirect3DTexture9* texture);
    // The integer part of the tuned side, at least 1.
    static UINT WetTextureSize(float value);
    // Each channel rounded to 0..255, alpha 255.
    static D3DCOLOR WetClearColor(const D3DXCOLOR& colour);
    CRenderToTexture m_WetReflectionTarget;
    std::shared_ptr<CRandomBlur> m_pWetReflectionBlur;
    D3DXPLANE m_WetSurfacePlane = D3DXPLANE(0, 0, 1, 0);
    D3DXCOLOR m_WetBackColor = D3DXCOLOR(0, 0, 0, 1);
    std::shared_ptr<CObjectList> m_pWetObjectList;
    std::shared_ptr<CObjectList> m_pReflectedObjectList;
    // The main scene owns the objects and the materials.
    std::set<GeomObject*> m_ReflectedObjects;
    std::set<Material*> m_WetProjectionMaterials;
    // "Fog.DensityReflection" as the first pass found it: later edits do not reach it.
    bool m_bWetFogDensityRead = false;
    float m_WetFogDensity = 0;
    // --- end of the wet reflections

    // The lines of "3DSoundCameras.txt".
    std::vector<std::string> ThreeDSoundCameraNames;
    FrostHamletCameraControl m_CameraSelector;
    InteractiveCameraControl m_InteractiveCamera;
    FogController m_FogController;
    std::map<Camera*, FovRange> CameraFovRanges;
    // The main scene's "Starlight Sun"; the scene owns it.
    Light* m_pSunLight = nullptr;
    bool m_RainEnabled = true;
    // The colour ramps of "ColorRamp.txt".
    TuningControl m_ColorRampTuning;
    std::unique_ptr<Scene> m_pSkyboxScene;
    IDirect3DTexture9* m_pBumpTexture = nullptr;
    IDirect3DCubeTexture9* m_pWaterEnvironmentTexture = nullptr;
    IDirect3DCubeTexture9* m_pDynamicEnvironmentTexture = nullptr;
    IDirect3DCubeTexture9* m_pWaterfallEnvironmentTexture = nullptr;
    IDirect3DCubeTexture9* m_pSpecularTexture = nullptr;
    std::vector<ClockHand> m_HourHands;
    std::vector<ClockHand> m_MinuteHands;
    // Drawn blended after the main scene, once for every time they are listed; the main scene
    // owns them.
    std::vector<GeomObject*> m_BlendedObjects;
    std::unique_ptr<Scene> m_pReflectionScene;
    // The reflection scene's water; that scene owns them.
    std::set<GeomObject*> m_ReflectionWaterObjects;
    // Held here for the scene's life; the objects' modifier lists only point at them.
    std::vector<std::shared_ptr<CNoiseRotation>> m_NoiseRotations;
    std::vector<std::shared_ptr<CNoiseTranslation>> m_NoiseTranslations;
    // The camera the frame's camera step saw last.
    Camera* m_pLastCamera = nullptr;
    // The river: its water surface, and the sky box it reflects, drawn on the far plane.
    ShallowWater m_Water;
    std::unique_ptr<FarObject> m_pReflectionSky;
    // The tunnels' darkening of the car clones, and the batch list drawn after the scene's
    // objects (the city adds no batch to it); both point into the main scene.
    CShadowVolumeController m_ShadowVolumeController;
    FvfBatchList m_BatchList;
    // The cards: impostors seen only in the reflections, and the lamps' halos.
    InstancedImpostors m_Impostors;
    InstancedHalos m_Halos;
    // The rain and its atlas and three colour ramps; ReleaseScene lets them go.
    std::unique_ptr<CRainParticleSystem> m_pRain;
    IDirect3DTexture9* m_pRainTextures[4] = {};
    // The waterfall spray: its systems, in the order of their emitter sets, and their atlas.
    std::vector<std::shared_ptr<CWaterParticleSystem>> m_WaterParticleSystems;
    IDirect3DTexture9* m_pWaterParticleTexture = nullptr;
    // The swaying foliage: the manager of the main scene's leaves (released before that scene),
    // the groups of "Leaves.txt", and whether their objects sway (otherwise they only draw
    // unblended).
    std::unique_ptr<LeavesManager> m_pLeavesManager;
    std::vector<LeavesGroup> m_LeavesGroups;
    bool m_bAnimatedLeaves = false;
    // The pedestrians: off only when a caller switches them off before the set-up; the
    // controller exists while the walk surface does, and the camera its scripts saw last.
    bool m_UnitsEnabled = true;
    std::unique_ptr<UnitController> m_pUnitController;
    Camera* m_pUnitsCamera = nullptr;
    // The traffic, made after the units' controller so that its crosswalks leave the units'
    // proxy before it goes; ReleaseScene replaces it with an empty one.
    std::unique_ptr<CarSystem> m_pCarSystem = std::make_unique<CarSystem>();
    // Drawn first, then the car-shadow queue (blob shadows and beams) over them; the main scene
    // owns the objects.
    std::vector<GeomObject*> m_GroundObjects;
    RenderQueue m_CarShadowQueue;
    std::set<Material*> m_CarGlassMaterials;
    // The music starts once, at the first frame of the fade-in.
    bool m_bMusicStarted = false;
    // Tags the set-up's links into the application's tuning, which go with the city.
    TuningLinkOwner m_TuningLinks;
};
