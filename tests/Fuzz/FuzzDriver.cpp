// The fuzz driver program: loads each target's seeds, runs the saved regression inputs and then
// damaged inputs made from the seeds, round-robin for a time or a fixed count per target, each
// recorded on disk before it runs; failures are saved under the work folder's failures/READER/
// and counted in its state file, which a restarted driver (--resume) carries on from.
//
//   FuzzDriver --root DIR --work DIR [--failures DIR] [--seed N]
//              [--inputs N | --seconds S] [--resume] [--replay DIR] [--target NAME]...
//              [--input FILE] [--show-log] [--time-limit MS] [--allocation-limit MIB]
//              [--list] [--self-check]
// --self-check adds the guard-* readers, which fail in each way the guard must catch.
#include "FuzzDriver.h"
#include "FuzzGuard.h"
#include "FuzzMutator.h"

#include "Utils/Log.h"

#ifdef COPPERGLEN_FUZZ_DEVICE
#include "Graphics/DeviceStateCache.h"
#include "Support/TestDevice.h"
#endif

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cxxabi.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace fs = std::filesystem;

namespace Fuzz
{
namespace
{
#ifdef COPPERGLEN_FUZZ_DEVICE
const char* const kTreeName = "x64";
#else
const char* const kTreeName = "x86";
#endif

struct DriverOptions
{
    fs::path Root;
    fs::path Work;
    fs::path Failures; // the work folder's failures/ unless given
    // Mixed with the target name and the input index to make an input, so the same seed and index
    // lead back to the same damage.
    uint64_t Seed = 1;
    // An end index, not a number to add: resumed at input 400 with --inputs 1000, a reader runs
    // 600 more. Zero skips this phase, as a zero Seconds skips the timed one.
    uint64_t InputsPerTarget = 0;
    double Seconds = 0;
    bool Resume = false;
    bool ShowLog = false;
    bool List = false;
    bool SelfCheck = false;
    fs::path ReplayFolder;
    fs::path SingleInput;
    std::vector<std::string> Only;
    GuardLimits Limits;
};

// The part of a reader that outlives the process: WriteState and ReadState carry these fields
// through state.txt in the order Next, Tried, Counts, New, and must change together.
struct TargetState
{
    uint64_t Next = 0;
    uint64_t Tried = 0;
    // Indexed by the enum's integer value. A further failure kind needs a larger array, another
    // column in state.txt and another in the table.
    uint64_t Counts[4] = {}; // by FailureKind
    // Failures whose input bytes matched no saved regression or failure at the time they ran.
    uint64_t New = 0;
};

// A file that can't be opened gives an empty vector, the same as an empty file.
std::vector<uint8_t> ReadBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file),
                                std::istreambuf_iterator<char>());
}

// True only when the bytes were written, flushed and closed without error. The fclose stands first
// in the return so that the handle is released after a failed write too.
bool WriteBytes(const fs::path& path, const void* data, size_t size)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    const bool written = fwrite(data, 1, size, file) == size && fflush(file) == 0;
    return fclose(file) == 0 && written;
}

// FNV-1a over the bytes, then mixed with the length. It stands for the input's identity in
// Reader::Known, so two inputs with equal hashes count as the same one.
uint64_t HashBytes(const std::vector<uint8_t>& bytes)
{
    uint64_t hash = 0xCBF29CE484222325ull;
    for (uint8_t b : bytes)
        hash = (hash ^ b) * 0x100000001B3ull;
    return hash ^ bytes.size();
}

// Files of a folder in name order; none when it is missing.
std::vector<fs::path> FilesIn(const fs::path& folder, const std::string& pattern)
{
    std::vector<fs::path> files;
    std::error_code error;
    if (!fs::is_directory(folder, error))
        return files;
    // Only a leading star is understood: "*.bin" becomes the suffix ".bin", while an empty
    // pattern, a lone "*" or a name without a star leaves the suffix empty and matches every file.
    const std::string suffix = pattern.size() > 1 && pattern[0] == '*' ? pattern.substr(1) : "";
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
    {
        if (!entry.is_regular_file())
            continue;
        std::string name = entry.path().filename().string();
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
        std::string lowerSuffix = suffix;
        std::transform(lowerSuffix.begin(), lowerSuffix.end(), lowerSuffix.begin(), ::tolower);
        // The length is compared first because the subtraction below would wrap round for a name
        // shorter than the suffix.
        if (lower.size() >= lowerSuffix.size() &&
            lower.compare(lower.size() - lowerSuffix.size(), lowerSuffix.size(), lowerSuffix) == 0)
            files.push_back(entry.path());
    }
    // Directory order isn't guaranteed. Seeds are numbered in this order, so sorting keeps an
    // input index tied to the same seed from run to run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string TypeName(const std::type_info& type)
{
    int status = 0;
    // The demangler returns a malloc'd buffer that the caller frees, or null on failure. The
    // mangled name then serves instead, and free accepts the null.
    char* readable = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && readable ? readable : type.name();
    free(readable);
    return name;
}

// Writes with WriteFile only: the fatal path may not touch the heap.
void PrintRaw(const char* text)
{
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, static_cast<DWORD>(strlen(text)), &written,
              nullptr);
}

class DriverContext : public FuzzContext
{
public:
    explicit DriverContext(fs::path scratch) : m_Scratch(scratch.wstring()) {}

    IDirect3DDevice9* Device() override
    {
#ifdef COPPERGLEN_FUZZ_DEVICE
        IDirect3DDevice9* device = TestDevice::Get().Device();
        // The default states are set again whenever a reader asks for the device, so state left by
        // an earlier input doesn't colour this one. A null device is passed on, and readers have
        // to cope with it.
        if (device)
            DeviceStateCache::Instance()->SetDefaultStates(device);
        return device;
#else
        return nullptr;
#endif
    }
    const std::wstring& ScratchFolder() override
    {
        return m_Scratch;
    }

    // Run before each input, so a reader can't pick up a file that an earlier input wrote. Errors
    // go into the error code and are ignored.
    void EmptyScratch()
    {
        std::error_code error;
        fs::create_directories(m_Scratch, error);
        for (const fs::directory_entry& entry : fs::directory_iterator(m_Scratch, error))
            fs::remove_all(entry.path(), error);
    }

private:
    std::wstring m_Scratch;
};

// Runs the inputs on its own thread and is called back through OnFatal on the watchdog thread. The
// guard keeps a pointer to this object from InstallGuard on.
class Driver : public FatalReporter
{
public:
    explicit Driver(DriverOptions options)
        : m_Options(std::move(options)), m_Context(m_Options.Work / "scratch")
    {
    }

    int Run();
    void OnFatal(FailureKind kind, const char* detail) override;

private:
    struct Reader
    {
        // Points into the registered list, so nothing may be registered once LoadReaders has run;
        // the self-check targets are added earlier, in ParseOptions.
        const FuzzTarget* Target = nullptr;
        std::vector<SeedInput> Seeds;
        std::unique_ptr<Mutator> Engine;
        std::set<uint64_t> Known; // hashes of the saved regression and failure inputs
        TargetState State;
    };

    bool LoadReaders();
    void ReadState();
    void WriteState();
    void RecoverUnreportedEnd();
    void PrepareInput(Reader& reader, uint64_t index, const std::vector<uint8_t>& bytes);
    void RunIndex(Reader& reader, uint64_t index);
    void RunInput(Reader& reader, const std::vector<uint8_t>& bytes, uint64_t index,
                  const std::string& description);
    void SaveFailure(Reader& reader, FailureKind kind, const std::string& detail);
    void PrintTable() const;

    // Must stay declared before m_Context: members are initialised in declaration order, and the
    // context's scratch path is made from m_Options.Work.
    DriverOptions m_Options;
    DriverContext m_Context;
    // Not resized after LoadReaders, because the engines refer to the seeds inside and m_pRunning
    // points at an element.
    std::vector<Reader> m_Readers;
    // Failures of this process only, a recovered one included; it decides the exit code. The
    // counts in TargetState go on across resumed runs.
    uint64_t m_Failures = 0;

    // What the fatal path needs, prepared before each input runs.
    Reader* m_pRunning = nullptr;
    uint64_t m_RunningIndex = 0;
    // Worked out beforehand because the fatal path has only the input's file, and hashing that
    // would mean reading it into heap memory.
    bool m_bRunningIsNew = false;
    std::wstring m_FailureFolder;
    std::wstring m_FailureBase;
    std::wstring m_InputPath;
    std::wstring m_NotePath;
    std::wstring m_RunningPath;
    std::wstring m_StatePath;
    // A member rather than a local array, since WriteState also runs on the watchdog thread, whose
    // stack is created with only 64 KiB.
    char m_StateText[16384] = {};
};

// Builds a Reader for each chosen target. One without a single seed file stops the whole run,
// since there would be nothing to damage.
bool Driver::LoadReaders()
{
    for (const FuzzTarget& target : RegisteredTargets())
    {
        // An empty list means no filter: every registered target is loaded.
        if (!m_Options.Only.empty() && std::find(m_Options.Only.begin(), m_Options.Only.end(),
                                                 target.Name) == m_Options.Only.end())
            continue;
        Reader reader;
        reader.Target = &target;
        for (const std::string& seed : target.Seeds)
        {
            const fs::path path = m_Options.Root / fs::u8path(seed);
            std::vector<fs::path> files;
            // A seed entry may be a folder, searched with the target's pattern, or one file. An
            // entry that is neither adds nothing and matters only if no seed is left at all.
            if (fs::is_directory(path))
                files = FilesIn(path, target.SeedPattern);
            else if (fs::is_regular_file(path))
                files.push_back(path);
            for (const fs::path& file : files)
            {
                const std::string relative = fs::relative(file, m_Options.Root).generic_string();
                reader.Seeds.push_back(AnalyseSeed(relative, ReadBytes(file), target.Kind));
            }
        }
        if (reader.Seeds.empty())
        {
            fprintf(stderr, "fuzz: reader %s has no seed files under %s\n", target.Name.c_str(),
                    m_Options.Root.string().c_str());
            return false;
        }
        // Inputs already kept as regressions or as earlier failures are known by hash, so when one
        // fails again it is counted as a failure but not as a new one.
        for (const fs::path& folder : {m_Options.Root / "tests/Fuzz/regressions" / target.Name,
                                       m_Options.Failures / target.Name})
            for (const fs::path& file : FilesIn(folder, "*.bin"))
                reader.Known.insert(HashBytes(ReadBytes(file)));
        m_Readers.push_back(std::move(reader));
    }
    // The engines keep a reference to their seeds: made once the list stops moving.
    for (Reader& reader : m_Readers)
        reader.Engine.reset(new Mutator(reader.Seeds, reader.Target->Kind));
    return true;
}

// Fields are split at white space, so target names must not contain any. A line such as "fonts 120
// 118 1 0 0 1 1" restores Next 120, Tried 118, one crash, one over-limit and one new failure. A
// missing file leaves the states at zero.
void Driver::ReadState()
{
    std::ifstream file(m_Options.Work / "state.txt");
    std::string name;
    TargetState state;
    while (file >> name >> state.Next >> state.Tried >> state.Counts[0] >> state.Counts[1] >>
           state.Counts[2] >> state.Counts[3] >> state.New)
    {
        for (Reader& reader : m_Readers)
            if (reader.Target->Name == name)
                reader.State = state;
    }
}

// One line a reader: name, next input index, inputs tried, crashes, exceptions, hangs,
// over-limit, new failures. Formatted into a fixed buffer and written with WriteFile.
void Driver::WriteState()
{
    size_t used = 0;
    for (const Reader& reader : m_Readers)
    {
        const TargetState& s = reader.State;
        const int n = snprintf(
            m_StateText + used, sizeof(m_StateText) - used,
            "%s %llu %llu %llu %llu %llu %llu %llu\n", reader.Target->Name.c_str(),
            static_cast<unsigned long long>(s.Next), static_cast<unsigned long long>(s.Tried),
            static_cast<unsigned long long>(s.Counts[0]),
            static_cast<unsigned long long>(s.Counts[1]),
            static_cast<unsigned long long>(s.Counts[2]),
            static_cast<unsigned long long>(s.Counts[3]), static_cast<unsigned long long>(s.New));
        // snprintf returns the length it wanted, so a value that reaches the space left means the
        // line was cut. It isn't added to used, and the file ends with the last whole line.
        if (n < 0 || static_cast<size_t>(n) >= sizeof(m_StateText) - used)
            break;
        used += static_cast<size_t>(n);
    }
    HANDLE file = CreateFileW(m_StatePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    DWORD written = 0;
    WriteFile(file, m_StateText, static_cast<DWORD>(used), &written, nullptr);
    CloseHandle(file);
}

// The index alone picks the input. With three seeds, 0 to 2 are the seeds as they are and 3 is the
// first damaged one.
void Driver::RunIndex(Reader& reader, uint64_t index)
{
    // The first inputs are the seeds themselves: each must read cleanly.
    if (index < reader.Seeds.size())
    {
        RunInput(reader, reader.Seeds[index].Bytes, index, reader.Seeds[index].Path + ": seed");
        return;
    }
    std::string recipe;
    // Derived from the index rather than drawn from a running generator, so a resumed driver can
    // start at any index without making the inputs before it.
    const uint64_t inputSeed = InputSeed(m_Options.Seed, reader.Target->Name, index);
    const std::vector<uint8_t> bytes = reader.Engine->Make(inputSeed, &recipe);
    RunInput(reader, bytes, index, recipe);
}

void Driver::RunInput(Reader& reader, const std::vector<uint8_t>& bytes, uint64_t index,
                      const std::string& description)
{
    const std::string note = reader.Target->Name + " input " + std::to_string(index) + " (seed " +
                             std::to_string(m_Options.Seed) + "): " + description + "\n";
    // Both files are written before the reader starts, because SaveFailure, OnFatal and a resumed
    // driver all take the failing input from disk.
    WriteBytes(m_InputPath, bytes.data(), bytes.size());
    WriteBytes(m_NotePath, note.data(), note.size());
    // Removed when the input is over: found by a resumed driver, it tells of a driver that
    // ended without a report.
    const std::string running = reader.Target->Name + " " + std::to_string(index) + "\n";
    // Written after the input and its note, so that a mark found later has its input beside it.
    WriteBytes(m_RunningPath, running.data(), running.size());
    PrepareInput(reader, index, bytes);
    m_Context.EmptyScratch();
    if (m_Options.ShowLog)
        g_Log.SetMaxLines(-1);
    // The log's length before the run, so that only what this input added is printed below.
    const size_t logMark = g_Log.GetText().size();

    std::string exceptionText;
    bool threw = false;
    // Starts the clock and the allocation budget. It comes after the driver's own file work and
    // scratch cleaning, which would otherwise be charged to the input.
    BeginInput();
    try
    {
        reader.Target->Run(m_Context, bytes);
    }
    catch (const std::exception& error)
    {
        threw = true;
        exceptionText = "uncaught " + TypeName(typeid(error)) + ": " + error.what();
    }
    catch (...)
    {
        threw = true;
        exceptionText = "uncaught exception of an unknown type";
    }
    // Lifts the budget and stops the clock before anything is saved, so the driver's own
    // allocations aren't refused and slow disk work isn't taken for a hang.
    const bool overLimit = EndInput();

    ++reader.State.Tried;
    // The maximum keeps a replayed input, which runs as index 0, from moving the sequence back.
    reader.State.Next = std::max(reader.State.Next, index + 1);
    // Tested before threw because a refused allocation usually arrives here as std::bad_alloc as
    // well, and the input should count once, as over-limit. It also catches a reader that
    // swallowed the exception.
    if (overLimit)
        SaveFailure(reader, FailureKind::OverLimit,
                    "an allocation went past the limit of " +
                        std::to_string(m_Options.Limits.AllocationLimit >> 20) + " MiB");
    else if (threw)
        SaveFailure(reader, FailureKind::Exception, exceptionText);
    if (m_Options.ShowLog)
        printf("%s%s", note.c_str(), g_Log.GetText().substr(logMark).c_str());
    // From here a fatal error is reported as outside any input. The mark is deleted last, so a
    // driver killed while saving a failure can still be recovered.
    m_pRunning = nullptr;
    DeleteFileW(m_RunningPath.c_str());
}

// Builds every string that OnFatal will need, since that path can't allocate. Seed 1 and index 42
// of "fonts" on x64 give the base fonts/x64-1-42 under the failures folder, to which the kind and
// extension are added later.
void Driver::PrepareInput(Reader& reader, uint64_t index, const std::vector<uint8_t>& bytes)
{
    m_pRunning = &reader;
    m_RunningIndex = index;
    m_bRunningIsNew = reader.Known.count(HashBytes(bytes)) == 0;
    m_FailureFolder = (m_Options.Failures / reader.Target->Name).wstring();
    m_FailureBase =
        (fs::path(m_FailureFolder) / (std::string(kTreeName) + "-" +
                                      std::to_string(m_Options.Seed) + "-" + std::to_string(index)))
            .wstring();
}

// A driver that Wine or the system ended before the guard could report (a fault on a thread of
// Wine's own, a kill) leaves its running mark: its input is saved as a crash and skipped.
void Driver::RecoverUnreportedEnd()
{
    std::ifstream file{fs::path(m_RunningPath)};
    std::string name;
    uint64_t index = 0;
    // No mark, or one that can't be parsed, means the last driver finished its input, and there is
    // nothing to recover.
    if (!(file >> name >> index))
        return;
    // Closed here because Windows refuses to delete a file that is still open without delete
    // sharing, and the mark is deleted below.
    file.close();
    for (Reader& reader : m_Readers)
    {
        if (reader.Target->Name != name)
            continue;
        // The bytes come from the saved input file and aren't made anew, so this also works for a
        // replayed input that no index could recreate.
        PrepareInput(reader, index, ReadBytes(m_InputPath));
        ++reader.State.Tried;
        // A mark "fonts 42" moves Next to at least 43, so the sequence doesn't walk into the same
        // end again.
        reader.State.Next = std::max(reader.State.Next, index + 1);
        SaveFailure(reader, FailureKind::Crash, "the driver ended without a report");
        m_pRunning = nullptr;
    }
    DeleteFileW(m_RunningPath.c_str());
    WriteState();
}

// For failures the driver survived, and for recovered ones: it runs on the driver's own thread and
// may use the heap, unlike OnFatal. PrepareInput must have run for the same input, as the file
// base and the new flag come from there.
void Driver::SaveFailure(Reader& reader, FailureKind kind, const std::string& detail)
{
    ++m_Failures;
    ++reader.State.Counts[static_cast<int>(kind)];
    const std::wstring base = m_FailureBase + L"-" + fs::u8path(FailureName(kind)).wstring();
    std::error_code error;
    fs::create_directories(fs::path(base).parent_path(), error);
    // FALSE lets the copy replace an older file of the same name, as when the same seed and index
    // are run again.
    CopyFileW(m_InputPath.c_str(), (base + L".bin").c_str(), FALSE);
    const std::vector<uint8_t> noteBytes = ReadBytes(m_NotePath);
    const std::string note(noteBytes.begin(), noteBytes.end());
    const std::string text = note + FailureName(kind) + ": " + detail + "\n";
    WriteBytes(base + L".txt", text.data(), text.size());
    // The hash is added at once, so the same bytes failing later in this run aren't counted as
    // new. OnFatal needs no such step: the process ends, and the next one hashes the saved file in
    // LoadReaders.
    if (m_bRunningIsNew)
    {
        ++reader.State.New;
        reader.Known.insert(HashBytes(ReadBytes(m_InputPath)));
    }
    printf("fuzz: %s in %s input %llu: %s; saved %s.bin\n", FailureName(kind),
           reader.Target->Name.c_str(), static_cast<unsigned long long>(m_RunningIndex),
           detail.c_str(), fs::path(base).string().c_str());
    fflush(stdout);
}

// On the watchdog thread, with the input's thread stopped: no heap, no log.
void Driver::OnFatal(FailureKind kind, const char* detail)
{
    // Static to spare the watchdog's small stack. No lock is needed, because the guard lets only
    // one report through.
    static wchar_t path[2 * MAX_PATH + 64];
    static char line[1024];
    // Failed before, between or after inputs: there is no input to save and no reader to charge,
    // so only a line is printed.
    if (!m_pRunning)
    {
        snprintf(line, sizeof(line), "fuzz: %s outside any input: %s\n", FailureName(kind), detail);
        PrintRaw(line);
        return;
    }
    Reader& reader = *m_pRunning;
    ++reader.State.Tried;
    // m_Failures is left alone: the guard ends the process with its own exit code once this
    // returns, so Run's result is not used.
    ++reader.State.Counts[static_cast<int>(kind)];
    reader.State.Next = m_RunningIndex + 1;
    if (m_bRunningIsNew)
        ++reader.State.New;
    swprintf(path, sizeof(path) / sizeof(path[0]), L"%ls-%hs.bin", m_FailureBase.c_str(),
             FailureName(kind));
    // CreateDirectoryW makes one level at a time, hence parent first. A folder that already exists
    // just makes the call fail, which is harmless here.
    CreateDirectoryW(m_Options.Failures.c_str(), nullptr);
    CreateDirectoryW(m_FailureFolder.c_str(), nullptr);
    CopyFileW(m_InputPath.c_str(), path, FALSE);
    snprintf(line, sizeof(line), "fuzz: %s in %s input %llu: %s; saved %ls\n", FailureName(kind),
             reader.Target->Name.c_str(), static_cast<unsigned long long>(m_RunningIndex), detail,
             path);
    PrintRaw(line);
    const size_t length = wcslen(path);
    // Overwrites the final "bin" with "txt", which has the same length, so the path still fits and
    // now names the note.
    wcscpy(path + length - 3, L"txt");
    CopyFileW(m_NotePath.c_str(), path, FALSE);
    // Opened for appending, so the reason lands after the copied note. OPEN_EXISTING means that
    // nothing is written if the copy failed.
    HANDLE note = CreateFileW(path, FILE_APPEND_DATA, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    snprintf(line, sizeof(line), "%s: %s\n", FailureName(kind), detail);
    if (note != INVALID_HANDLE_VALUE)
    {
        DWORD written = 0;
        WriteFile(note, line, static_cast<DWORD>(strlen(line)), &written, nullptr);
        CloseHandle(note);
    }
    // The process is terminated as soon as this returns, so the counts have to reach the disk now.
    // The mark goes afterwards, or a resumed driver would record this failure a second time.
    WriteState();
    DeleteFileW(m_RunningPath.c_str());
}

// After --resume the figures include those of the earlier runs, since they come from the restored
// states.
void Driver::PrintTable() const
{
    printf("%-14s %8s %8s %10s %6s %10s %13s\n", "reader", "tried", "crashes", "exceptions",
           "hangs", "over-limit", "new-failures");
    for (const Reader& reader : m_Readers)
    {
        const TargetState& s = reader.State;
        printf(
            "%-14s %8llu %8llu %10llu %6llu %10llu %13llu\n", reader.Target->Name.c_str(),
            static_cast<unsigned long long>(s.Tried), static_cast<unsigned long long>(s.Counts[0]),
            static_cast<unsigned long long>(s.Counts[1]),
            static_cast<unsigned long long>(s.Counts[2]),
            static_cast<unsigned long long>(s.Counts[3]), static_cast<unsigned long long>(s.New));
    }
    fflush(stdout);
}

// Returns 0 when no input failed, 1 when one did and 2 when the readers couldn't be loaded. The
// single input, the replay, the counted run and the timed run aren't exclusive: those asked for
// run in that order.
int Driver::Run()
{
    // Answered before any folder is made, so --list works without --root and --work.
    if (m_Options.List)
    {
        for (const FuzzTarget& target : RegisteredTargets())
            printf("%s\n", target.Name.c_str());
        return 0;
    }
    std::error_code error;
    fs::create_directories(m_Options.Work / "current", error);
    m_InputPath = (m_Options.Work / "current" / "input.bin").wstring();
    m_NotePath = (m_Options.Work / "current" / "input.txt").wstring();
    m_RunningPath = (m_Options.Work / "current" / "running.txt").wstring();
    m_StatePath = (m_Options.Work / "state.txt").wstring();
    if (!LoadReaders())
        return 2;
    if (m_Options.Resume)
    {
        // The order matters: ReadState replaces whole states, so it would wipe out the failure
        // that the recovery adds. Both need the readers to be loaded already.
        ReadState();
        RecoverUnreportedEnd();
    }
    else
    {
        // A fresh run starts its counts at zero and must not leave an earlier driver's mark for a
        // later --resume to find.
        DeleteFileW(m_RunningPath.c_str());
    }
    // The log keeps only its last lines in memory, unless they are shown after each input.
    g_Log.SetMaxLines(0);
    // Installed once the seeds are in memory, so that the guard's starting figure for private
    // bytes already includes them.
    InstallGuard(m_Options.Limits, this);

    if (!m_Options.SingleInput.empty())
    {
        // The file goes through every loaded reader; --target narrows that down.
        for (Reader& reader : m_Readers)
            RunInput(reader, ReadBytes(m_Options.SingleInput), 0, m_Options.SingleInput.string());
    }
    if (!m_Options.ReplayFolder.empty())
    {
        // The empty pattern lists all files, and the extension test then keeps the .bin ones,
        // leaving out the .txt notes saved next to them. A reader without a folder here has
        // nothing to replay.
        for (Reader& reader : m_Readers)
            for (const fs::path& file : FilesIn(m_Options.ReplayFolder / reader.Target->Name, ""))
                if (file.extension() == ".bin")
                    RunInput(reader, ReadBytes(file), 0, "regression " + file.filename().string());
    }
    if (m_Options.InputsPerTarget > 0)
    {
        for (Reader& reader : m_Readers)
        {
            for (uint64_t i = reader.State.Next; i < m_Options.InputsPerTarget; ++i)
                RunIndex(reader, i);
            WriteState();
        }
    }
    if (m_Options.Seconds > 0)
    {
        // Round-robin in slices of a second, so slow readers get their share of the time too.
        const uint64_t end = GetTickCount64() + static_cast<uint64_t>(m_Options.Seconds * 1000);
        while (GetTickCount64() < end)
        {
            for (Reader& reader : m_Readers)
            {
                // Cut off at the overall end, so the last slice doesn't overrun by a full second.
                const uint64_t sliceEnd = std::min(end, GetTickCount64() + 1000);
                // Tested at the bottom so that each reader gets at least one input a round, even
                // when time is up. With ten quick readers and --seconds 5, the first five get
                // about a second each and the others one input each.
                do
                    RunIndex(reader, reader.State.Next);
                while (GetTickCount64() < sliceEnd);
                // Saved after each slice, so a killed driver loses the counts of little more than
                // that slice.
                WriteState();
            }
        }
    }
    // Needed for runs of only a replay or a single input, which write no state of their own.
    WriteState();
    PrintTable();
    return m_Failures == 0 ? 0 : 1;
}

int Recurse(volatile int depth)
{
    // The volatile frame, read again after the call returns, keeps the compiler from turning the
    // recursion into a loop. Each level takes at least 4 KiB, so a 1 MiB stack is gone in fewer
    // than 256 calls.
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    return depth < INT_MAX ? Recurse(depth + 1) + frame[0] : 0;
}

// Readers that fail each in one way, for checking the guard itself: each must be reported as
// its kind of failure, and the fatal ones must end the driver with kFatalExitCode.
void RegisterSelfCheckTargets()
{
    // The reader ignores its input, but a seed file must still be named, since LoadReaders rejects
    // a target without one.
    const auto add = [](const char* name, std::function<void()> fail)
    {
        RegisterTarget({name,
                        {"resources/ControlFile.txt"},
                        "",
                        InputKind::Text,
                        [fail](FuzzContext&, const std::vector<uint8_t>&) { fail(); }});
    };
    add("guard-exception", [] { throw std::runtime_error("thrown by the reader"); });
    // One request of 1 GiB through operator new, which the counting allocator refuses when the
    // limit is lower.
    add("guard-allocation", [] { std::vector<char> huge(size_t(1) << 30); });
    // The volatile access keeps the compiler from dropping the write to the null address.
    add("guard-crash", [] { *static_cast<volatile int*>(nullptr) = 1; });
    add("guard-stack", [] { Recurse(0); });
    add("guard-hang",
        []
        {
            for (;;)
                Sleep(10);
        });
    // As Wine ends a process whose fault it handles itself: no handler of the driver runs.
    add("guard-exit", [] { TerminateProcess(GetCurrentProcess(), 9); });
    // Commits far past the limit, but never without bound: the watchdog must see it while the
    // reader sleeps, and a guard that missed it must not take the machine's memory with it.
    add("guard-private-bytes",
        []
        {
            // VirtualAlloc bypasses operator new, so the live-byte count misses these blocks and
            // only the private-bytes check can see them. 32 blocks make 2 GiB at most; a limit of
            // 768 MiB is passed by the thirteenth.
            const SIZE_T block = 64u << 20;
            for (int i = 0; i < 32; ++i)
            {
                char* committed = static_cast<char*>(
                    VirtualAlloc(nullptr, block, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
                if (!committed)
                    break;
                memset(committed, 1, block);
            }
            for (;;)
                Sleep(10);
        });
}

// Wine maps the Unix root to drive Z:; paths given as Unix paths are taken as such.
fs::path ArgumentPath(const char* text)
{
    // "/home/a" becomes "Z:\home\a"; other paths only get their slashes turned.
    if (text[0] == '/')
        return fs::u8path(std::string("Z:") + text).make_preferred();
    return fs::u8path(text).make_preferred();
}

bool ParseOptions(int argc, char** argv, DriverOptions& options)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // The plain flags are tested first, so one of them may stand last. Any other argument in
        // last place lacks its value and leads to the usage text.
        const bool hasValue = i + 1 < argc;
        if (arg == "--resume")
            options.Resume = true;
        else if (arg == "--show-log")
            options.ShowLog = true;
        else if (arg == "--list")
            options.List = true;
        else if (arg == "--self-check")
            options.SelfCheck = true;
        else if (!hasValue)
            return false;
        else if (arg == "--root")
            options.Root = ArgumentPath(argv[++i]);
        else if (arg == "--work")
            options.Work = ArgumentPath(argv[++i]);
        else if (arg == "--failures")
            options.Failures = ArgumentPath(argv[++i]);
        else if (arg == "--seed")
            options.Seed = strtoull(argv[++i], nullptr, 10);
        else if (arg == "--inputs")
            options.InputsPerTarget = strtoull(argv[++i], nullptr, 10);
        else if (arg == "--seconds")
            options.Seconds = strtod(argv[++i], nullptr);
        else if (arg == "--replay")
            options.ReplayFolder = ArgumentPath(argv[++i]);
        else if (arg == "--input")
            options.SingleInput = ArgumentPath(argv[++i]);
        else if (arg == "--target")
            options.Only.push_back(argv[++i]);
        else if (arg == "--time-limit")
            options.Limits.TimeLimitMs = static_cast<uint32_t>(strtoul(argv[++i], nullptr, 10));
        else if (arg == "--allocation-limit")
            options.Limits.AllocationLimit = strtoull(argv[++i], nullptr, 10) << 20;
        else
            return false;
    }
    // Done after the loop, so a repeated flag registers the targets once, and before Run, which
    // takes pointers into the list.
    if (options.SelfCheck)
        RegisterSelfCheckTargets();
    // Filled in only now because --work may come after other options on the command line.
    if (options.Failures.empty())
        options.Failures = options.Work / "failures";
    return options.List || (!options.Root.empty() && !options.Work.empty());
}
} // namespace
} // namespace Fuzz

int main(int argc, char** argv)
{
    // The limit set below is a default that no option changes; the time and allocation limits can
    // be given on the command line.
    Fuzz::DriverOptions options;
#ifndef COPPERGLEN_FUZZ_DEVICE
    // A 32-bit process has less room: the private bytes stop sooner.
    options.Limits.PrivateBytesLimit = 768ull << 20;
#endif
    if (!Fuzz::ParseOptions(argc, argv, options))
    {
        fprintf(stderr, "usage: FuzzDriver --root DIR --work DIR [--failures DIR] [--seed N] "
                        "[--inputs N | --seconds "
                        "S] [--resume] [--replay DIR] [--target NAME]... [--input FILE] "
                        "[--show-log] [--time-limit MS] [--allocation-limit MIB] [--list] "
                        "[--self-check]\n");
        return 2;
    }
    Fuzz::Driver driver(std::move(options));
    return driver.Run();
}
