// The registry of effects: EffectUpdateManager (the observers of effect changes), EffectFile (one
// listed effect description with its header and its effect) and EffectManager (the file list,
// the effect Lua state, the cache of built meta effects and the material set name).
#pragma once

#include "Graphics/EffectLuaState.h"

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class Effect;
class EffectUpdateObserver;
namespace pugi
{
class xml_document;
}
namespace Storage
{
class IStorage;
class IStorageFile;
} // namespace Storage

class EffectUpdateManager
{
public:
    EffectUpdateManager() = default;
    EffectUpdateManager(const EffectUpdateManager&) = delete;
    EffectUpdateManager& operator=(const EffectUpdateManager&) = delete;
    virtual ~EffectUpdateManager() = default;

    virtual void Register(EffectUpdateObserver* observer);
    // Removes every entry of the observer; one never registered is no error.
    virtual void Unregister(EffectUpdateObserver* observer);
    virtual void Notify(const std::weak_ptr<Effect>& effect);

    const std::vector<EffectUpdateObserver*>& GetObservers() const { return m_Observers; }

private:
    std::vector<EffectUpdateObserver*> m_Observers;
};

class EffectFile
{
public:
    EffectFile(Storage::IStorage* storage, EffectLuaState* luaState, const std::string& fileName);
    ~EffectFile();
    EffectFile(const EffectFile&) = delete;
    EffectFile& operator=(const EffectFile&) = delete;

    // Opens the file (and keeps it open) and reads the effect name and condition textures.
    void ReadHeader();
    // The file's effect, created and parsed on the first call.
    std::weak_ptr<Effect> LoadEffect();

    const std::string& GetFileName() const { return m_strFileName; }
    const std::string& GetEffectName() const { return m_strEffectName; }
    const std::vector<std::string>& GetConditionTextures() const { return m_ConditionTextures; }

private:
    void CloseFile();

    Storage::IStorage* m_pStorage;
    Storage::IStorageFile* m_pFile = nullptr;
    EffectLuaState* m_pLuaState;
    std::string m_strFileName;
    std::string m_strEffectName;
    std::vector<std::string> m_ConditionTextures;
    std::shared_ptr<Effect> m_pEffect;
    std::shared_ptr<pugi::xml_document> m_pHeaderDocument;
};

class EffectManager : public EffectUpdateManager
{
public:
    // Meta variable values of one build, and the cache key: effect file name and those values.
    typedef std::map<std::string, int> MetaVariableValues;
    typedef std::pair<std::string, MetaVariableValues> CompiledEffectKey;

    // Made on first use over the storage (the main storage when none is given); later calls
    // return the same manager.
    static EffectManager* Instance(Storage::IStorage* storage = nullptr);
    // The manager, or null when none exists.
    static EffectManager* ExistingInstance() { return s_pInstance; }
    // The singleton is cleared before the manager is destroyed.
    static void DeleteInstance();

    explicit EffectManager(Storage::IStorage* storage);
    ~EffectManager() override;

    void SetMaterialSetName(const std::string& name);
    const std::string& GetMaterialSetName() const { return m_strMaterialSetName; }

    // The effect whose name fully matches the pattern (the set-prefixed pattern first) and whose
    // condition textures are exactly the map names; null when none fits.
    Effect* FindEffect(const std::vector<std::string>& mapNames, const std::string& pattern);
    // FindEffect for a material's maps; a miss is logged as "<owner>: FAILED to find suitable
    // <what>\"<pattern>\" with maps: <names>".
    Effect* FindMaterialEffect(const std::vector<std::string>& mapNames, const std::string& pattern,
                               const char* what, const std::string& ownerName);
    // The effect of exactly that name, the set-prefixed name first; null when none has it.
    Effect* GetEffect(const std::string& name);

    void LoadEffectFileList();
    const std::vector<std::unique_ptr<EffectFile>>& GetEffectFiles() const { return m_EffectFiles; }

    EffectLuaState& GetLuaState() { return m_LuaState; }

    // The cache of built meta effects; null on a miss.
    const Effect* FindCompiledEffect(const CompiledEffectKey& key) const;
    void StoreCompiledEffect(const CompiledEffectKey& key, const Effect& effect);
    // Builds a meta effect whose text is updated: from the cache when the file and the values
    // were built before, else compiled and stored. True when the cache supplied it.
    bool BuildMetaEffect(Effect& effect, const MetaVariableValues& values);

private:
    void ListFilesOnce();

    static EffectManager* s_pInstance;

    std::vector<std::unique_ptr<EffectFile>> m_EffectFiles;
    bool m_bFilesListed = false;
    Storage::IStorage* m_pStorage;
    EffectLuaState m_LuaState;
    std::map<CompiledEffectKey, std::unique_ptr<Effect>> m_CompiledEffects;
    std::string m_strMaterialSetName;
};
