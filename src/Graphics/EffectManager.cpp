// The effect registry: observers, the listed effect files with their headers, the choice of an
// effect by name pattern and map set or by exact name, and the cache of built meta effects.
#include "Graphics/EffectManager.h"

#include "Graphics/Effect.h"
#include "Graphics/EffectParser.h"
#include "Graphics/EffectUpdateObserver.h"
#include "Utils/DataPattern.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"
#include "Utils/Utils.h"

#include <pugixml.hpp>

#include <algorithm>
#include <regex>

namespace
{
// Patterns come from data and scripts: a bad one is logged and matches nothing.
const char* const kPatternKind = "effect name pattern";

// Equal sizes plus a search in one direction decide the match, so the order of the names doesn't
// matter: {"a", "b"} fits a file listing {"b", "a"} but not one listing {"a", "b", "c"}. Names
// compare case-sensitively, and an empty request fits a file that lists no condition textures.
bool HasExactlyTheMaps(const EffectFile& file, const std::vector<std::string>& mapNames)
{
    const std::vector<std::string>& textures = file.GetConditionTextures();
    if (textures.size() != mapNames.size())
        return false;
    for (const std::string& name : mapNames)
    {
        if (std::find(textures.begin(), textures.end(), name) == textures.end())
            return false;
    }
    return true;
}

// Comments and nested elements ahead of the text are skipped. A null element has no children and
// gives "", which is how a missing Name ends up as an empty name. The pointer belongs to the
// document, so callers copy it at once.
const char* ElementText(const pugi::xml_node& element)
{
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling())
    {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            return child.value();
    }
    return "";
}
} // namespace

// --- Observers ---------------------------------------------------------------

void EffectUpdateManager::Register(EffectUpdateObserver* observer)
{
    // The pointer is kept without ownership and without a check for duplicates; an observer
    // registered twice is told twice.
    m_Observers.push_back(observer);
}

void EffectUpdateManager::Unregister(EffectUpdateObserver* observer)
{
    m_Observers.erase(std::remove(m_Observers.begin(), m_Observers.end(), observer),
                      m_Observers.end());
}

// The list is walked as a copy: an observer may register or unregister while it is told.
void EffectUpdateManager::Notify(const std::weak_ptr<Effect>& effect)
{
    // An observer removed during the walk is still called in this round, so it has to stay alive
    // until Notify returns; one added during the walk waits for the next round.
    std::vector<EffectUpdateObserver*> observers = m_Observers;
    for (EffectUpdateObserver* observer : observers)
        observer->OnEffectUpdate(effect);
}

// --- Effect files ------------------------------------------------------------

EffectFile::EffectFile(Storage::IStorage* storage, EffectLuaState* luaState,
                       const std::string& fileName)
    : m_pStorage(storage), m_pLuaState(luaState), m_strFileName(fileName)
{
}

// Closing goes through m_pStorage, so the storage must outlive every listed file.
EffectFile::~EffectFile()
{
    CloseFile();
}

void EffectFile::CloseFile()
{
    // The null check, with the reset at the end, lets ReadHeader and the destructor both call this
    // whether or not a file is open.
    if (!m_pFile)
        return;
    m_pFile->ReleaseData();
    m_pStorage->Close(m_pFile);
    m_pFile = nullptr;
}

void EffectFile::ReadHeader()
{
    // Everything from an earlier read is dropped first, so the header can be read again. This
    // includes the effect: weak pointers handed out by LoadEffect expire unless someone else
    // shares it.
    CloseFile();
    m_strEffectName.clear();
    m_ConditionTextures.clear();
    m_pEffect.reset();
    m_pHeaderDocument = std::make_shared<pugi::xml_document>();
    m_pFile = m_pStorage->Open(m_strFileName.c_str());
    if (!m_pFile)
    {
        // The record stays listed with an empty name, so only an empty name finds it.
        g_Log.Error("Failed to open effect file \"%s\".\n", m_strFileName.c_str());
        return;
    }
    uint32_t size = m_pFile->GetSize();
    pugi::xml_parse_result parsed =
        m_pHeaderDocument->load_buffer(m_pFile->GetData(static_cast<int32_t>(size)), size);
    // pugixml keeps what it read before an error; a broken header counts as empty.
    if (!parsed)
        m_pHeaderDocument->reset();
    // The content is read again when the effect is first asked for.
    m_pFile->ReleaseData();

    // The root is taken by position, whatever its tag. pugixml leaves out declarations and
    // comments by default, so they don't take its place. Null nodes can be chained, so an empty
    // document gives an empty name and no textures.
    pugi::xml_node root = m_pHeaderDocument->first_child();
    m_strEffectName = ElementText(root.child("Name"));
    pugi::xml_node condition = root.child("Condition");
    for (pugi::xml_node texture = condition.child("Texture"); texture;
         texture = texture.next_sibling("Texture"))
        m_ConditionTextures.push_back(ElementText(texture));
}

std::weak_ptr<Effect> EffectFile::LoadEffect()
{
    if (m_pEffect)
        return m_pEffect;
    // The effect is stored before anything is read. A file that didn't open or parse therefore
    // yields the same bare effect on each later call, until ReadHeader drops it.
    m_pEffect = std::make_shared<Effect>();
    m_pEffect->GetMetaText().luaState = m_pLuaState;
    m_pEffect->SetFileName(m_strFileName);
    if (!m_pFile)
        return m_pEffect;
    // The data has to stay loaded until both SetMetaText and the parser are done with it; it is
    // released only at the end.
    uint32_t size = m_pFile->GetSize();
    const char* text = static_cast<const char*>(m_pFile->GetData(static_cast<int32_t>(size)));
    // A meta effect gets its techniques per build, from the text its Lua blocks print.
    if (!MetaEffect::SetMetaText(*m_pEffect, text, size))
    {
        EffectParser parser;
        parser.ParseText(text, size, *m_pEffect);
        if (!parser.GetMessages().empty())
        {
            g_Log.Print("Messages on load effect file %s:\n", m_strFileName.c_str());
            for (const std::string& message : parser.GetMessages())
                g_Log.Print("%s\n", message.c_str());
        }
    }
    m_pFile->ReleaseData();
    return m_pEffect;
}

// --- Manager -----------------------------------------------------------------

EffectManager* EffectManager::s_pInstance = nullptr;

EffectManager* EffectManager::Instance(Storage::IStorage* storage)
{
    if (!s_pInstance)
        s_pInstance = new EffectManager(storage ? storage : &Storage::CMainStorage::GetInstance());
    return s_pInstance;
}

void EffectManager::DeleteInstance()
{
    EffectManager* instance = s_pInstance;
    // Code that runs during the destruction and asks for ExistingInstance sees null instead of a
    // half-destroyed manager.
    s_pInstance = nullptr;
    delete instance;
}

EffectManager::EffectManager(Storage::IStorage* storage) : m_pStorage(storage)
{
    m_LuaState.Initialise(storage);
}

EffectManager::~EffectManager()
{
    // The build state is shared beyond this manager, so its storage pointer is cleared only when
    // it is the one this manager used.
    EffectLua::BuildState& build = EffectLua::GetBuildState();
    if (build.libraryStorage == m_pStorage)
        build.libraryStorage = nullptr;
}

void EffectManager::SetMaterialSetName(const std::string& name)
{
    if (!m_strMaterialSetName.empty())
        g_Log.Print("EffectManager::SetMaterialSetName(): Material set name is already set. "
                    "Loaded materials won't be changed.\n");
    m_strMaterialSetName = name;
}

// Appends to the list and leaves m_bFilesListed alone. Lookups come through ListFilesOnce, which
// keeps the listing to one run. The order of FindFiles becomes the order of the search.
void EffectManager::LoadEffectFileList()
{
    std::vector<std::string> names;
    if (!m_pStorage->FindFiles(".*\\.xml", &names))
        names.clear();
    for (const std::string& name : names)
    {
        m_EffectFiles.push_back(std::make_unique<EffectFile>(m_pStorage, &m_LuaState, name));
        m_EffectFiles.back()->ReadHeader();
    }
}

void EffectManager::ListFilesOnce()
{
    if (m_bFilesListed)
        return;
    LoadEffectFileList();
    // Set even when nothing was found, so an empty storage is not searched again at each lookup.
    m_bFilesListed = true;
}

Effect* EffectManager::FindEffect(const std::vector<std::string>& mapNames,
                                  const std::string& pattern)
{
    ListFilesOnce();
    std::regex plain;
    // The plain pattern is compiled first, so a bad one ends the search before the prefixed form
    // is tried.
    if (!CompileDataPattern(pattern, kPatternKind, plain))
        return nullptr;
    std::vector<std::regex> expressions;
    std::regex prefixed;
    // The group keeps an alternative of the template behind the set name.
    if (!m_strMaterialSetName.empty() &&
        CompileDataPattern(EscapeRegex(m_strMaterialSetName) + "\\.(?:" + pattern + ")",
                           kPatternKind, prefixed))
        expressions.push_back(prefixed);
    expressions.push_back(plain);

    // Patterns form the outer loop, so a set-prefixed match in the last file beats a plain match
    // in the first. With set "night" and pattern "wall|floor", "night.floor" is preferred to
    // "floor". Within one pattern the listing order decides.
    for (const std::regex& expression : expressions)
    {
        for (const std::unique_ptr<EffectFile>& file : m_EffectFiles)
        {
            // The temporary shared pointer ends with the statement; the raw pointer stays valid
            // because the EffectFile keeps owning the effect.
            if (std::regex_match(file->GetEffectName(), expression) &&
                HasExactlyTheMaps(*file, mapNames))
                return file->LoadEffect().lock().get();
        }
    }
    return nullptr;
}

Effect* EffectManager::FindMaterialEffect(const std::vector<std::string>& mapNames,
                                          const std::string& pattern, const char* what,
                                          const std::string& ownerName)
{
    Effect* found = FindEffect(mapNames, pattern);
    if (found)
        return found;
    // No space is printed between what and the quoted pattern, so what has to bring its own.
    g_Log.Print("%s: FAILED to find suitable %s\"%s\" with maps:", ownerName.c_str(), what,
                pattern.c_str());
    for (const std::string& name : mapNames)
        g_Log.Print(" %s", name.c_str());
    g_Log.Print("\n");
    return nullptr;
}

Effect* EffectManager::GetEffect(const std::string& name)
{
    ListFilesOnce();
    // Without a set name the first candidate is just "." plus the name, and the plain name is then
    // found on the second round. Condition textures play no part here.
    const std::string names[] = {m_strMaterialSetName + "." + name, name};
    for (const std::string& wanted : names)
    {
        for (const std::unique_ptr<EffectFile>& file : m_EffectFiles)
        {
            if (file->GetEffectName() == wanted)
                return file->LoadEffect().lock().get();
        }
    }
    return nullptr;
}

const Effect* EffectManager::FindCompiledEffect(const CompiledEffectKey& key) const
{
    auto it = m_CompiledEffects.find(key);
    return it == m_CompiledEffects.end() ? nullptr : it->second.get();
}

// The cache holds its own copy. Storing under a key already present destroys the old one, and with
// it the target of pointers from FindCompiledEffect.
void EffectManager::StoreCompiledEffect(const CompiledEffectKey& key, const Effect& effect)
{
    m_CompiledEffects[key] = std::make_unique<Effect>(effect);
}

bool EffectManager::BuildMetaEffect(Effect& effect, const MetaVariableValues& values)
{
    // False covers both an effect that was already compiled and one compiled just now, so it
    // doesn't signal a failure.
    if (effect.IsCompiled())
        return false;
    // The values only serve as the key here: Compile receives the effect alone, so they must
    // already be worked into its text.
    CompiledEffectKey key(effect.GetFileName(), values);
    const Effect* cached = FindCompiledEffect(key);
    if (cached)
    {
        effect = *cached;
        return true;
    }
    MetaEffect::Compile(effect);
    StoreCompiledEffect(key, effect);
    return false;
}
