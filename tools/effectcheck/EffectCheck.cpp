// effectcheck: reads every effect description of a folder (or of the program's own resources,
// which are the renderer's) on a real device, builds meta effects for each value set their Lua
// reads, and prints each effect with its techniques and everything the reader reported.
// Exit code 1 when anything was reported, a technique was dropped or a shader failed.
#include "Graphics/DeviceStateCache.h"
#include "Graphics/Effect.h"
#include "Graphics/EffectLuaState.h"
#include "Graphics/EffectManager.h"
#include "Graphics/EffectParser.h"
#include "Support/TestDevice.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <tinyxml.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace
{
// The values a meta effect is built with, per variable its Lua reads; any other name reads 0.
const std::map<std::string, std::vector<int>> kMetaValues = {
    {"MatDiffMixType", {1, 2, 3, 4, 5}},
    {"MatDiffMixIndex", {0, 1}},
    {"Diffuse2TexCoordIndex", {0, 1}},
};

// The semantic names the meshes bind streams by; the reader's own table ignores case, the
// mesh does not.
const std::set<std::string> kSemantics = {"Position", "Normal",      "TexCoord",     "Tangent",
                                          "Binormal", "BlendWeight", "BlendIndices", "Color"};

// CheckAll lists the files, and CheckFile takes each one to CheckText, directly for a plain effect
// or once per value combination for a meta effect. Findings go through Problem, which prints and
// counts them, so one failure does not end the run.
class Checker
{
public:
    explicit Checker(Storage::IStorage& storage) : m_Storage(storage)
    {
        m_LuaState.Initialise(&storage);
    }

    // Every listed ".xml" file; false when any of them had a problem or none was found.
    bool CheckAll()
    {
        std::vector<std::string> names;
        m_Storage.FindFiles(".*\\.xml", &names);
        // An empty listing counts as a problem, so a folder without effects ends in exit code 1
        // instead of passing with nothing checked.
        if (names.empty())
            return Problem("no effect files found");
        for (const std::string& name : names)
            CheckFile(name);
        std::printf("%u effect files, %u problems\n", static_cast<unsigned>(names.size()),
                    m_nProblems);
        return m_nProblems == 0;
    }

private:
    // Returns false so that CheckAll can report and fail in one statement; the other callers
    // ignore the result and carry on.
    bool Problem(const std::string& text)
    {
        ++m_nProblems;
        std::printf("  PROBLEM: %s\n", text.c_str());
        return false;
    }

    // Gives an empty string when the file cannot be opened, yields no data or has size zero;
    // CheckFile treats these cases alike.
    std::string ReadText(const std::string& name)
    {
        Storage::IStorageFile* file = m_Storage.Open(name.c_str());
        if (!file)
            return std::string();
        const int size = file->GetSize();
        const char* data = static_cast<const char*>(file->GetData(size));
        std::string text = data && size > 0 ? std::string(data, static_cast<size_t>(size)) : "";
        file->ReleaseData();
        m_Storage.Close(file);
        return text;
    }

    void CheckFile(const std::string& name)
    {
        std::string text = ReadText(name);
        std::printf("%s\n", name.c_str());
        if (text.empty())
        {
            Problem("cannot read the file");
            return;
        }
        // The header as the effect manager reads it: case-sensitive Name and Condition.
        EffectFile header(&m_Storage, &m_LuaState, name);
        header.ReadHeader();
        // Each name brings its own leading space, so A and B print as { A B } and an empty list
        // prints as { }.
        std::string condition;
        for (const std::string& texture : header.GetConditionTextures())
            condition += " " + texture;
        std::printf("  effect \"%s\", condition {%s }\n", header.GetEffectName().c_str(),
                    condition.c_str());
        if (header.GetEffectName().empty())
            Problem("the header has no Name");

        Effect effect;
        effect.GetMetaText().luaState = &m_LuaState;
        // On false the file's own text is checked as it stands; otherwise the text to check is
        // what the Lua blocks produce, once per combination of values.
        if (!MetaEffect::SetMetaText(effect, text.data(), text.size()))
        {
            CheckText(text, effect);
            return;
        }
        CheckMetaEffect(effect);
    }

    // Builds the meta effect for every combination of the values of the variables it reads.
    void CheckMetaEffect(Effect& effect)
    {
        // values owns the numbers and variables points into it. A std::map keeps its elements in
        // place when others are inserted, so the pointers stay valid while names are added, and a
        // later write to values is seen through variables.
        std::map<std::string, int32_t> values;
        CLuaMetaText::VariableMap variables;
        for (;;)
        {
            // A variable that has just been supplied may open a branch that reads another, so the
            // runs repeat until one returns no names. If the first returns MatDiffMixType, the
            // second MatDiffMixIndex and the third nothing, the loop ends with both known and
            // still 0.
            std::set<std::string> added = Update(effect, variables);
            if (added.empty())
                break;
            for (const std::string& name : added)
            {
                values[name] = 0;
                variables[name] = &values[name];
            }
        }
        std::vector<std::string> names;
        for (const auto& entry : values)
            names.push_back(entry.first);
        CheckCombinations(effect, names, 0, values, variables);
    }

    // Goes one name deeper per call and tries each of its values, so the number of builds is the
    // product of the list lengths. MatDiffMixType with Diffuse2TexCoordIndex gives 5 * 2 = 10
    // builds; with no names the first call is already at the end and builds once.
    void CheckCombinations(Effect& effect, const std::vector<std::string>& names, size_t index,
                           std::map<std::string, int32_t>& values,
                           const CLuaMetaText::VariableMap& variables)
    {
        if (index == names.size())
        {
            std::string label;
            for (const auto& entry : values)
                label += " " + entry.first + "=" + std::to_string(entry.second);
            std::printf("  built with%s\n", label.empty() ? " no variables" : label.c_str());
            // The Lua blocks run again because values has changed since the last run. A returned
            // name means that these values led to a branch the runs with zeros never entered, so
            // no values were tried for that name.
            if (!Update(effect, variables).empty())
                Problem("the build read a variable the first builds did not");
            // A fresh Effect for each build keeps the techniques of one combination out of the
            // counts of the next.
            Effect built;
            CheckText(effect.GetMetaText().outputText, built);
            return;
        }
        auto found = kMetaValues.find(names[index]);
        // A name missing from kMetaValues gets the single value 0 and so does not multiply the
        // builds.
        const std::vector<int> only = {0};
        for (int value : found != kMetaValues.end() ? found->second : only)
        {
            // No reset is needed after the loop, because each name is set again on the way down to
            // the next build.
            values[names[index]] = value;
            CheckCombinations(effect, names, index + 1, values, variables);
        }
    }

    // Runs the Lua blocks; a block that fails logs, and the log is the failure report.
    std::set<std::string> Update(Effect& effect, const CLuaMetaText::VariableMap& variables)
    {
        // Only text logged after this mark belongs to this run; without it, messages of earlier
        // runs would be reported again.
        const size_t mark = g_Log.GetText().size();
        std::set<std::string> added = effect.GetMetaText().Update(variables);
        std::string logged = g_Log.GetText().substr(mark);
        if (!logged.empty())
            Problem("the Lua blocks logged:\n" + logged);
        return added;
    }

    // Both plain and built texts end here. A text without an Effect element still goes through the
    // remaining steps, so the reader's messages are printed for it too.
    void CheckText(const std::string& text, Effect& effect)
    {
        EffectParser parser;
        if (!parser.ParseText(text.c_str(), text.size(), effect))
            Problem("no Effect element");
        for (const std::string& message : parser.GetMessages())
            Problem("reader: " + message);
        CheckAuthoring(text, effect);
        for (const Technique& technique : effect.GetTechniques())
            PrintTechnique(technique);
    }

    void PrintTechnique(const Technique& technique)
    {
        std::printf("  technique \"%s\": %d passes\n", technique.GetName().c_str(),
                    technique.GetPassCount());
        for (int i = 0; i < technique.GetPassCount(); ++i)
        {
            const EffectPass& pass = technique.GetPass(i);
            std::printf("    pass %d: %u vertex shaders, %u pixel shaders%s\n", i,
                        static_cast<unsigned>(pass.GetVertexShaders().size()),
                        static_cast<unsigned>(pass.GetPixelShaders().size()),
                        pass.UsesVertexElement(EffectPass::kElementTangent) ? ", tangents" : "");
        }
    }

    // What the reader accepts silently but the renderer would get wrong: dropped techniques,
    // shaders that did not arrive, vertex shaders without a declaration, semantic names in
    // another case.
    void CheckAuthoring(const std::string& text, const Effect& effect)
    {
        TiXmlDocument document;
        // Parsed a second time with TinyXML, to count what was written independently of what the
        // reader kept.
        document.Parse(text.c_str());
        size_t techniques = 0;
        std::vector<size_t> shaderCounts;
        for (TiXmlElement* root = document.FirstChildElement(); root;
             root = root->NextSiblingElement())
        {
            if (_stricmp(root->Value(), "Effect") != 0)
                continue;
            for (TiXmlElement* technique = root->FirstChildElement(); technique;
                 technique = technique->NextSiblingElement())
            {
                // A disabled technique is not expected from the reader: with three Technique
                // elements, one of them disabled, techniques becomes 2 and the reader must have
                // kept 2.
                if (_stricmp(technique->Value(), "Technique") != 0 ||
                    technique->FirstChildElement("Disabled"))
                    continue;
                ++techniques;
                shaderCounts.push_back(CheckShaderElements(technique));
            }
        }
        const auto& read = effect.GetTechniques();
        // Techniques are paired by position below, which needs equal counts. After a dropped one,
        // the later techniques would be compared with the wrong entries of shaderCounts, so only
        // the difference in number is reported.
        if (read.size() != techniques)
        {
            Problem("techniques written " + std::to_string(techniques) + ", read " +
                    std::to_string(read.size()));
            return;
        }
        for (size_t i = 0; i < read.size(); ++i)
        {
            size_t made = 0;
            for (int p = 0; p < read[i].GetPassCount(); ++p)
                made += read[i].GetPass(p).GetVertexShaders().size() +
                        read[i].GetPass(p).GetPixelShaders().size();
            if (made != shaderCounts[i])
                Problem("technique \"" + read[i].GetName() + "\": shaders written " +
                        std::to_string(shaderCounts[i]) + ", made " + std::to_string(made));
        }
    }

    // The number of shader entries the technique's passes should get.
    size_t CheckShaderElements(TiXmlElement* technique)
    {
        size_t count = 0;
        for (TiXmlElement* pass = technique->FirstChildElement(); pass;
             pass = pass->NextSiblingElement())
        {
            if (_stricmp(pass->Value(), "Pass") != 0 || pass->FirstChildElement("Disabled"))
                continue;
            for (TiXmlElement* shader = pass->FirstChildElement(); shader;
                 shader = shader->NextSiblingElement())
            {
                const bool vertex = _stricmp(shader->Value(), "VertexShader") == 0;
                if (!vertex && _stricmp(shader->Value(), "PixelShader") != 0)
                    continue;
                const bool code = shader->FirstChildElement("Code") != nullptr;
                // Code and Link count separately. A VertexShader with both and a PixelShader with
                // Code alone give 2 + 1 = 3, and a shader with neither adds 0.
                count += (code ? 1 : 0) + (shader->Attribute("Link") ? 1 : 0);
                if (vertex && code)
                    CheckDeclaration(shader);
            }
        }
        return count;
    }

    void CheckDeclaration(TiXmlElement* shader)
    {
        TiXmlElement* declaration = shader->FirstChildElement("Declaration");
        if (!declaration)
        {
            Problem("a VertexShader with Code has no Declaration");
            return;
        }
        for (TiXmlElement* stream = declaration->FirstChildElement("Stream"); stream;
             stream = stream->NextSiblingElement("Stream"))
            for (TiXmlElement* reg = stream->FirstChildElement("Register"); reg;
                 reg = reg->NextSiblingElement("Register"))
            {
                const char* semantics = reg->Attribute("Semantics");
                // The lookup is exact: "Position" passes, "POSITION" is reported. A Register
                // without Semantics is passed over.
                if (semantics && !kSemantics.count(semantics))
                    Problem(std::string("semantic name \"") + semantics +
                            "\" is not written as the meshes expect it");
            }
    }

    // Held by reference, so the storage must outlive the checker; main declares both storages
    // before it.
    Storage::IStorage& m_Storage;
    EffectLuaState m_LuaState;
    // Runs on across all files, and CheckAll succeeds only while it is 0.
    unsigned m_nProblems = 0;
};
} // namespace

// Exit code 2 means the check could not start, because of the arguments or a missing device, which
// keeps it apart from 1 for problems found.
int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && argv[1][0] == '-'))
    {
        std::printf("usage: effectcheck [folder]\n"
                    "Without a folder the program's own resources (the renderer's) are read.\n");
        return 2;
    }
    IDirect3DDevice9* device = TestDevice::Get().Device();
    if (!device)
    {
        std::printf("no Direct3D device: %s\n", TestDevice::Get().Error().c_str());
        return 2;
    }
    DeviceStateCache::Instance()->SetDefaultStates(device);

    Storage::CDiskStorage disk;
    Storage::CResourceStorage resources;
    Storage::IStorage* storage = &resources;
    if (argc == 2)
    {
        disk.SetRootDirectory(argv[1]);
        storage = &disk;
    }
    Checker checker(*storage);
    const bool clean = checker.CheckAll();
    std::fflush(stdout);
    return clean ? 0 : 1;
}
