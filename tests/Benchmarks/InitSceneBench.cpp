// InitScene benchmark: the city's InitScene timed as the renderer runs it, with each step's share
// taken from the log lines InitScene writes before its steps as they arrive, against the loads
// of the same packs alone (PreloadSceneFile and Load, each on a fresh scene, in a fresh process
// of this program, so that both sides start cold).
//   InitSceneBench.exe DIRECTORY                         the whole benchmark
//   InitSceneBench.exe --packs-alone RESULT DIRECTORY PACK...
//                                                       the loads alone; writes their times
#include "CityBench.h"

#include "Graphics/DeviceStateCache.h"
#include "Graphics/EffectManager.h"
#include "Graphics/MaterialTechnique.h"
#include "Scene/Scene.h"
#include "Support/TestDevice.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
const double kTargetRatio = 1.5;
// Past this many rows, those below the share are summed into one.
const size_t kRowsShownWhole = 60;
const double kShownShare = 0.005;
const DWORD kChildTimeoutMs = 240000;
// "hh:mm:ss:mmmm - ", the stamp before every line.
const size_t kStampLength = 16;

// When each log message arrived, and where its text begins in the log.
struct LineStamp
{
    double ms;
    size_t offset;
};
std::vector<LineStamp> g_Stamps;

LogTimeStamp StampAndNote()
{
    g_Stamps.push_back({BenchNowMs(), g_Log.GetText().size()});
    SYSTEMTIME now;
    GetLocalTime(&now);
    return {now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

bool EndsWithPackExtension(const std::string& name)
{
    return name.size() > 4 && _stricmp(name.c_str() + name.size() - 4, ".sss") == 0;
}

// Serves nothing: notes the scene packs asked for, in the order first asked.
class PackSpy : public Storage::IStorage
{
public:
    Storage::IStorageFile* Open(const char* name) override
    {
        const std::string pack = name ? name : "";
        if (!EndsWithPackExtension(pack))
            return nullptr;
        const bool known = std::any_of(m_Packs.begin(), m_Packs.end(),
                                       [&pack](const std::string& seen)
                                       { return _stricmp(seen.c_str(), pack.c_str()) == 0; });
        if (!known)
            m_Packs.push_back(pack);
        return nullptr;
    }
    void Close(Storage::IStorageFile*) override {}
    bool FindFiles(const char*, std::vector<std::string>*) override { return false; }

    const std::vector<std::string>& GetPacks() const { return m_Packs; }

private:
    std::vector<std::string> m_Packs;
};

// The city whose InitScene is timed, with the packs it opens and the log it writes.
class TimedCity : public CityBench
{
public:
    void InitScene() override
    {
        // In front of the pack directory the start-up has added by now.
        Storage::CMainStorage::GetInstance().AddStorage(&m_Spy, true);
        g_Stamps.clear();
        CLog::SetStampClock(&StampAndNote);
        m_fStart = BenchNowMs();
        CityBench::InitScene();
        m_fEnd = BenchNowMs();
        CLog::SetStampClock(nullptr);
        m_nLogEnd = g_Log.GetText().size();
        Storage::CMainStorage::GetInstance().RemoveStorage(&m_Spy);
    }

    // The loads' progress: the loading picture and the waiting messages.
    bool OnProgress(int32_t index, int32_t total) override
    {
        const double start = BenchNowMs();
        const bool go = CityBench::OnProgress(index, total);
        m_fProgressMs += BenchNowMs() - start;
        ++m_nProgressCalls;
        return go;
    }

    PackSpy m_Spy;
    double m_fStart = 0, m_fEnd = 0;
    size_t m_nLogEnd = 0;
    double m_fProgressMs = 0;
    size_t m_nProgressCalls = 0;
};

struct Row
{
    std::string label;
    double ms;
};

// The first line of the message at offset, without its stamp.
std::string LabelAt(const std::string& log, size_t offset, size_t end)
{
    if (offset >= end)
        return "(a line the log held back)";
    std::string text = log.substr(offset, end - offset);
    if (text.size() > kStampLength && text[2] == ':' && text[5] == ':' && text[8] == ':' &&
        text.compare(13, 3, " - ") == 0)
        text.erase(0, kStampLength);
    const size_t newline = text.find('\n');
    const size_t further =
        newline == std::string::npos ? 0 : std::count(text.begin() + newline + 1, text.end(), '\n');
    text = "\"" + text.substr(0, newline) + "\"";
    if (further)
        text += " (+" + std::to_string(further) + " lines)";
    return text;
}

// One row a log message: the time from its arrival to the next one's.
std::vector<Row> StepRows(const TimedCity& city)
{
    const std::string log = g_Log.GetText();
    std::vector<Row> rows;
    const double first = g_Stamps.empty() ? city.m_fEnd : g_Stamps.front().ms;
    if (first > city.m_fStart)
        rows.push_back({"(before the first line)", first - city.m_fStart});
    for (size_t i = 0; i < g_Stamps.size(); ++i)
    {
        const bool last = i + 1 == g_Stamps.size();
        const size_t end = last ? city.m_nLogEnd : g_Stamps[i + 1].offset;
        const double until = last ? city.m_fEnd : g_Stamps[i + 1].ms;
        rows.push_back({LabelAt(log, g_Stamps[i].offset, end), until - g_Stamps[i].ms});
    }
    return rows;
}

void PrintRows(const std::vector<Row>& rows, double total)
{
    double otherMs = 0;
    size_t others = 0;
    for (const Row& row : rows)
    {
        if (rows.size() > kRowsShownWhole && total > 0 && row.ms / total < kShownShare)
        {
            otherMs += row.ms;
            ++others;
            continue;
        }
        std::printf("    %9.1f ms %5.1f %%  %s\n", row.ms, total > 0 ? 100 * row.ms / total : 0,
                    row.label.c_str());
    }
    if (others)
        std::printf("    %9.1f ms %5.1f %%  (%zu further lines, each under %.1f %%)\n", otherMs,
                    total > 0 ? 100 * otherMs / total : 0, others, 100 * kShownShare);
}

std::string Quoted(const std::string& text)
{
    return "\"" + text + "\"";
}

// Runs this program's pack-loads mode and reads its figures: "NAME MS" lines.
bool TimePacksAlone(const std::string& directory, const std::vector<std::string>& packs,
                    std::vector<Row>& loads)
{
    char self[MAX_PATH] = {}, temp[MAX_PATH] = {}, result[MAX_PATH] = {};
    if (!GetModuleFileNameA(nullptr, self, sizeof(self)) || !GetTempPathA(sizeof(temp), temp) ||
        !GetTempFileNameA(temp, "isb", 0, result))
        return false;
    std::string command =
        Quoted(self) + " --packs-alone " + Quoted(result) + " " + Quoted(directory);
    for (const std::string& pack : packs)
        command += " " + Quoted(pack);
    STARTUPINFOA startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return false;
    const bool ended = WaitForSingleObject(process.hProcess, kChildTimeoutMs) == WAIT_OBJECT_0;
    if (!ended)
        TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    FILE* file = ended ? std::fopen(result, "r") : nullptr;
    if (file)
    {
        char name[MAX_PATH];
        double ms;
        while (std::fscanf(file, "%259s %lf", name, &ms) == 2)
            loads.push_back({name, ms});
        std::fclose(file);
    }
    DeleteFileA(result);
    return loads.size() == packs.size();
}

// The loads alone, as the city's InitScene sets them up: the city's effects, the program's
// resources behind the pack directory.
int RunPacksAlone(int argc, char** argv)
{
    if (argc < 4)
        return 2;
    IDirect3DDevice9* device = TestDevice::Get().Device();
    if (!device)
        return 1;
    DeviceStateCache::Instance()->SetDefaultStates(device);
    Storage::CDiskStorage disk;
    disk.SetRootDirectory(argv[3]);
    Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
    EffectManager::Instance()->SetMaterialSetName("CG");
    g_DiffuseMixByEffectSet = false;

    FILE* result = std::fopen(argv[2], "w");
    if (!result)
        return 1;
    // Kept until every load is timed, as the city keeps its scenes.
    std::vector<std::unique_ptr<Scene>> scenes;
    for (int i = 4; i < argc; ++i)
    {
        const double start = BenchNowMs();
        scenes.push_back(std::make_unique<Scene>(device));
        scenes.back()->PreloadSceneFile(argv[i]);
        scenes.back()->Load(argv[i], nullptr);
        std::fprintf(result, "%s %.3f\n", argv[i], BenchNowMs() - start);
    }
    std::fclose(result);
    scenes.clear();
    Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::strcmp(argv[1], "--packs-alone") == 0)
        return RunPacksAlone(argc, argv);

    const std::string directory = argc > 1 ? argv[1] : ".";
    TimedCity city;
    if (!city.Start(directory))
    {
        std::printf("InitSceneBench: the city could not start from %s\n", directory.c_str());
        return 1;
    }
    city.RunFrames();

    const double total = city.m_fEnd - city.m_fStart;
    const std::vector<std::string>& packs = city.m_Spy.GetPacks();
    std::string packList;
    for (const std::string& pack : packs)
        packList += (packList.empty() ? "" : ", ") + pack;
    std::printf("InitSceneBench: InitScene %.1f ms, %zu log messages; packs opened: %s\n", total,
                g_Stamps.size(), packList.empty() ? "none" : packList.c_str());
    std::printf("  from each line to the next (time, share of InitScene, line):\n");
    PrintRows(StepRows(city), total);
    std::printf("  of which the loads' progress calls (loading picture, messages): %.1f ms in %zu "
                "calls\n",
                city.m_fProgressMs, city.m_nProgressCalls);

    std::vector<Row> loads;
    if (packs.empty() || !TimePacksAlone(directory, packs, loads))
    {
        std::printf("  the packs alone could not be timed: no verdict\n");
        return 0;
    }
    double alone = 0;
    for (const Row& load : loads)
        alone += load.ms;
    std::printf("  the same packs alone (PreloadSceneFile + Load, fresh scenes, fresh process): "
                "%.1f ms\n",
                alone);
    PrintRows(loads, alone);
    const double ratio = total / alone;
    std::printf("  ratio InitScene/packs alone: %.2f; target: ratio < %.1f: %s\n", ratio,
                kTargetRatio, ratio < kTargetRatio ? "PASS" : "MISS");
    return 0;
}
