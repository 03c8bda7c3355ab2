// The music player on the deterministic clock, its tracks played by the stand-in audio library:
// the command queues, the fades, the order of a playlist, and the library's binding.
#include "D3DApplication/MusicPlayer.h"
#include "Utils/Log.h"
#include "Utils/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{
const float kFrameSeconds = 0.04f;

std::string ProgramDirectory()
{
    char path[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string text = path;
    return text.substr(0, text.find_last_of("\\/"));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// One build of the stand-in library, loaded before the player looks for it and found by the
// player through the DLL directory; unloaded with every reference when the test ends.
class FakeBass
{
public:
    explicit FakeBass(const std::string& build)
    {
        const std::string directory = ProgramDirectory() + "\\FakeBass\\" + build;
        SetDllDirectoryA(directory.c_str());
        m_hModule = LoadLibraryA((directory + "\\bass.dll").c_str());
        Bind("FakeBass_Calls", m_Calls);
        Bind("FakeBass_ClearCalls", m_ClearCalls);
        Bind("FakeBass_SetInitFails", m_SetInitFails);
        Bind("FakeBass_SetLength", m_SetLength);
        Bind("FakeBass_Advance", m_Advance);
    }
    ~FakeBass()
    {
        SetDllDirectoryA(nullptr);
        while (HMODULE module = GetModuleHandleA("bass.dll"))
            FreeLibrary(module);
    }
    bool Loaded() const { return m_Calls != nullptr; }
    std::vector<std::string> Calls() const { return Lines(m_Calls()); }
    void ClearCalls() { m_ClearCalls(); }
    void SetInitFails(bool fails) { m_SetInitFails(fails); }
    void SetLength(double seconds) { m_SetLength(seconds); }
    void Advance(double seconds) { m_Advance(seconds); }
    // Drops the test's own reference, so what stays loaded is the player's.
    void ReleaseOwnReference()
    {
        FreeLibrary(m_hModule);
        m_hModule = nullptr;
    }

private:
    template <class Function> void Bind(const char* name, Function& function)
    {
        function =
            reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(m_hModule, name)));
    }

    HMODULE m_hModule = nullptr;
    const char* (*m_Calls)() = nullptr;
    void (*m_ClearCalls)() = nullptr;
    void (*m_SetInitFails)(BOOL) = nullptr;
    void (*m_SetLength)(double) = nullptr;
    void (*m_Advance)(double) = nullptr;
};

// The player on the deterministic clock, each frame one step of it and of the fake's clock.
class MusicPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_TimeMode = 1;
        GetGlobalTimer()->SetTime(0);
        GetGlobalTimer()->SetSpeed(kFrameSeconds);
        m_LogStart = g_Log.GetText().size();
    }
    void TearDown() override
    {
        m_pPlayer.reset();
        m_pBass.reset();
        g_TimeMode = 0;
    }

    void MakePlayer(const std::string& build, bool initFails = false)
    {
        m_pPlayer.reset();
        m_pBass.reset();
        m_pBass.reset(new FakeBass(build));
        ASSERT_TRUE(m_pBass->Loaded());
        m_pBass->SetInitFails(initFails);
        m_pBass->ClearCalls();
        m_pPlayer.reset(new CMusicPlayer);
    }
    // A player over the complete library with tracks of these lengths, over the test's resource.
    void MakePlayerWithTracks(const std::vector<double>& lengths)
    {
        MakePlayer("complete");
        for (double length : lengths)
        {
            m_pBass->SetLength(length);
            ASSERT_TRUE(m_pPlayer->AddTrack("MusicResource.ogg", CMusicPlayer::kOggTrack));
        }
        m_pBass->ClearCalls();
    }
    void AdvanceClocks()
    {
        GetGlobalTimer()->Update();
        m_pBass->Advance(kFrameSeconds);
    }
    void Frame()
    {
        AdvanceClocks();
        m_pPlayer->Update();
    }
    std::string LogSinceStart() const { return g_Log.GetText().substr(m_LogStart); }

    std::unique_ptr<FakeBass> m_pBass;
    std::unique_ptr<CMusicPlayer> m_pPlayer;
    size_t m_LogStart = 0;
};

TEST_F(MusicPlayerTest, PlayQueuesTheCommandsOfItsFourCases)
{
    struct Case
    {
        bool looping, fading;
        int state;
        std::vector<int> queued;
        std::vector<std::string> calls;
    };
    // The first start volume finds no playing track yet: the tracks start at 0 from AddTrack.
    const Case cases[] = {
        {false,
         false,
         9,
         {0, 8},
         {"BASS_ChannelFlags(1,0,4)", "BASS_ChannelPlay(1,1)", "BASS_SetConfig(5,7000)"}},
        {true,
         false,
         11,
         {},
         {"BASS_ChannelFlags(1,4,4)", "BASS_ChannelPlay(1,1)", "BASS_SetConfig(5,7000)"}},
        {false,
         true,
         7,
         {5, 10, 6, 4, 0, 8},
         {"BASS_ChannelFlags(1,0,4)", "BASS_ChannelPlay(1,1)", "BASS_SetConfig(5,0)"}},
        {true,
         true,
         7,
         {5, 10},
         {"BASS_ChannelFlags(1,4,4)", "BASS_ChannelPlay(1,1)", "BASS_SetConfig(5,0)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "looping " << c.looping << ", fading " << c.fading);
        MakePlayerWithTracks({10.0});
        m_pPlayer->SetTargetVolume(70);
        m_pPlayer->Play(c.looping, c.fading);
        EXPECT_EQ(c.state, m_pPlayer->GetState());
        std::vector<int> queued;
        for (const auto& command : m_pPlayer->GetCommands())
            queued.push_back(command.first);
        EXPECT_EQ(c.queued, queued);
        EXPECT_EQ(c.calls, m_pBass->Calls());
        EXPECT_EQ(0, m_pPlayer->GetPlayingIndex());
        m_pPlayer.reset();
    }
}

TEST_F(MusicPlayerTest, UpdateBeforePlayDoesNothing)
{
    MakePlayerWithTracks({1.0, 1.0});
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_TRUE(m_pBass->Calls().empty());
    EXPECT_EQ(0, m_pPlayer->GetState());
    EXPECT_EQ(-1, m_pPlayer->GetPlayingIndex());
}

TEST_F(MusicPlayerTest, PlayWithoutTracksDoesNothing)
{
    MakePlayer("complete");
    m_pPlayer->Play(false, false);
    Frame();
    EXPECT_EQ(-1, m_pPlayer->GetCurrentIndex());
    EXPECT_EQ(0, m_pPlayer->GetState());
}

// Stop acts only while a track plays to its end or towards its fade-out.
TEST_F(MusicPlayerTest, StopActsOnlyWhileWaitingOnTheTrack)
{
    struct Case
    {
        bool looping, fading;
        int frames;
        int stateBefore;
        bool stops;
    };
    const Case cases[] = {
        {false, false, 0, 9, true},  {true, false, 0, 11, false}, {false, true, 0, 7, false},
        {false, true, 30, 10, true}, {true, true, 30, 10, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "looping " << c.looping << ", fading " << c.fading
                                        << ", frames " << c.frames);
        MakePlayerWithTracks({10.0});
        m_pPlayer->Play(c.looping, c.fading);
        for (int i = 0; i < c.frames; ++i)
            Frame();
        ASSERT_EQ(c.stateBefore, m_pPlayer->GetState());
        m_pBass->ClearCalls();
        m_pPlayer->Stop();
        const std::vector<std::string> stopped = {"BASS_ChannelStop(1)"};
        EXPECT_EQ(c.stops ? stopped : std::vector<std::string>(), m_pBass->Calls());
        EXPECT_EQ(c.stops ? -1 : 0, m_pPlayer->GetPlayingIndex());
        EXPECT_EQ(c.stops ? CMusicPlayer::kIdle : c.stateBefore, m_pPlayer->GetState());
        m_pPlayer.reset();
    }
}

// A five-second track played once with fading: up over the first second of scene time, held,
// down over the last two seconds, then the next track.
TEST_F(MusicPlayerTest, FadesRiseOverOneSecondAndFallOverTheLastTwo)
{
    MakePlayerWithTracks({5.0, 5.0});
    m_pPlayer->SetTargetVolume(80);
    m_pPlayer->Play(false, true);
    struct Point
    {
        int frame;
        int volume;
    };
    // Frame n is n x 0.04 s after the start; the fall begins when the position passes 3 s.
    const Point points[] = {{0, 0},   {5, 16},  {13, 41}, {24, 76},  {27, 80}, {60, 80},
                            {76, 80}, {77, 80}, {78, 78}, {101, 41}, {124, 4}};
    int frame = 0;
    MusicTrack* first = m_pPlayer->GetTrack(0);
    for (const Point& point : points)
    {
        while (frame < point.frame)
        {
            Frame();
            ++frame;
        }
        SCOPED_TRACE(testing::Message() << "frame " << frame);
        EXPECT_NEAR(point.volume, first->m_nVolume, 1);
        EXPECT_EQ(0, m_pPlayer->GetPlayingIndex());
    }
    // At 5 s the fall ends: the track stops and the second one starts, rising again from 0.
    while (frame < 129)
    {
        Frame();
        ++frame;
    }
    EXPECT_EQ(1, m_pPlayer->GetPlayingIndex());
    EXPECT_EQ(CMusicPlayer::kFadeIn, m_pPlayer->GetState());
    EXPECT_FALSE(first->IsPlaying());
}

// Each track starts in the very update that first sees the one before it stopped.
TEST_F(MusicPlayerTest, APlaylistPlaysInOrderEachTrackTheFrameAfterThePreviousStopped)
{
    MakePlayerWithTracks({0.2, 0.3, 0.1});
    m_pPlayer->Play(false, false);
    std::vector<int> started = {m_pPlayer->GetPlayingIndex()};
    for (int i = 0; i < 40 && started.size() < 5; ++i)
    {
        AdvanceClocks();
        const int before = m_pPlayer->GetPlayingIndex();
        const bool stillPlaying = m_pPlayer->GetPlayingTrack()->IsPlaying();
        m_pPlayer->Update();
        const int after = m_pPlayer->GetPlayingIndex();
        SCOPED_TRACE(testing::Message() << "frame " << i);
        EXPECT_EQ(stillPlaying, before == after);
        if (before != after)
            started.push_back(after);
        EXPECT_TRUE(m_pPlayer->GetPlayingTrack()->IsPlaying());
    }
    EXPECT_EQ((std::vector<int>{0, 1, 2, 0, 1}), started);
}

TEST_F(MusicPlayerTest, ALoopingTrackNeverMovesOn)
{
    MakePlayerWithTracks({0.1, 0.1});
    m_pPlayer->Play(true, true);
    for (int i = 0; i < 200; ++i)
        Frame();
    EXPECT_EQ(0, m_pPlayer->GetPlayingIndex());
    EXPECT_EQ(0, m_pPlayer->GetCurrentIndex());
    EXPECT_TRUE(m_pPlayer->GetPlayingTrack()->IsPlaying());
}

// A track that fails to start is passed over on the next frame, not in a loop.
TEST_F(MusicPlayerTest, ATrackThatDoesNotPlayIsPassedOverOnTheNextFrame)
{
    MakePlayerWithTracks({0.0, 0.0, 0.0});
    m_pPlayer->Play(false, false);
    EXPECT_EQ(0, m_pPlayer->GetPlayingIndex());
    Frame();
    EXPECT_EQ(1, m_pPlayer->GetPlayingIndex());
    Frame();
    EXPECT_EQ(2, m_pPlayer->GetPlayingIndex());
    Frame();
    EXPECT_EQ(0, m_pPlayer->GetPlayingIndex());
}

// --- The library's binding -----------------------------------------------------------

TEST_F(MusicPlayerTest, WithoutTheLibraryTheLoadIsLogged)
{
    m_pPlayer.reset(new CMusicPlayer);
    EXPECT_FALSE(m_pPlayer->UsesBass());
    EXPECT_NE(std::string::npos, LogSinceStart().find("Loading bass library FAILED!\n"));
}

TEST_F(MusicPlayerTest, TheLibraryIsUsedOnlyWhenComplete)
{
    struct Case
    {
        const char* build;
        bool initFails;
        bool used;
        std::vector<std::string> logged;
        std::vector<std::string> calls;
    };
    const std::vector<std::string> init = {"BASS_Init(-1,44100,0,null,null)"};
    const Case cases[] = {
        {"lacking", false, false, {"Can't use bass library 2040f00\n"}, {}},
        {"complete",
         true,
         false,
         {"Using bass library 2040f00\n", "Bass init FAILED with error: 8!\n"},
         init},
        {"bare", true, false, {"Bass init FAILED with error: -1!\n"}, init},
        {"bare", false, true, {"Bass: no BASS_PluginLoad function found!\n"}, init},
        {"complete",
         false,
         true,
         {"Bass: FAILED to load basswma.dll with error: 2!\n",
          "Bass: FAILED to load bassmidi.dll with error: 2!\n",
          "Bass: FAILED to load bassflac.dll with error: 2!\n",
          "Bass: FAILED to load bass_aac.dll with error: 2!\n"},
         {init[0], "BASS_PluginLoad(basswma.dll,0)", "BASS_PluginLoad(bassmidi.dll,0)",
          "BASS_PluginLoad(bassflac.dll,0)", "BASS_PluginLoad(bass_aac.dll,0)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.build << ", init fails " << c.initFails);
        m_LogStart = g_Log.GetText().size();
        MakePlayer(c.build, c.initFails);
        EXPECT_EQ(c.used, m_pPlayer->UsesBass());
        const std::string log = LogSinceStart();
        size_t at = 0;
        for (const std::string& line : c.logged)
        {
            at = log.find(line, at);
            EXPECT_NE(std::string::npos, at) << line;
        }
        EXPECT_EQ(c.calls, m_pBass->Calls());
        m_pPlayer.reset();
        m_pBass.reset();
    }
}

// Resource names stream from the program's bytes, other names from the file; a name the library
// cannot open falls back to the track's kind.
TEST_F(MusicPlayerTest, TracksStreamFromResourceBytesOrFiles)
{
    MakePlayer("complete");
    m_pBass->ClearCalls();
    const std::string file = ProgramDirectory() + "\\SoundTests.exe";
    EXPECT_TRUE(m_pPlayer->AddTrack("MusicResource.ogg", CMusicPlayer::kOggTrack));
    EXPECT_TRUE(m_pPlayer->AddTrack(file, CMusicPlayer::kOtherTrack));
    EXPECT_FALSE(m_pPlayer->AddTrack("no such track.xyz", 7));
    const std::vector<std::string> calls = {
        "BASS_StreamCreateFile(1,RIFFTONE,0,9,0)", "BASS_SetConfig(5,0)",
        "BASS_StreamCreateFile(0," + file + ",0,0,0)", "BASS_SetConfig(5,0)",
        "BASS_StreamCreateFile(0,no such track.xyz,0,0,0)"};
    EXPECT_EQ(calls, m_pBass->Calls());
    EXPECT_NE(std::string::npos,
              LogSinceStart().find("BASS_StreamCreateFile FAILED with error: 2!\n"));
    EXPECT_EQ(2u, m_pPlayer->GetTrackCount());
}

// The library's volume is its global stream volume, p x 100 after the track's range.
TEST_F(MusicPlayerTest, VolumeAndMuteGoToTheGlobalStreamVolume)
{
    MakePlayerWithTracks({10.0});
    MusicTrack* track = m_pPlayer->GetTrack(0);
    struct Step
    {
        const char* what;
        int percent;
        std::vector<std::string> calls;
    };
    const Step steps[] = {
        {"set", 37, {"BASS_SetConfig(5,3700)"}},
        {"mute", 0, {"BASS_GetConfig(5)", "BASS_SetConfig(5,0)"}},
        {"set", 60, {}},
        {"unmute", 0, {"BASS_SetConfig(5,6000)"}},
        {"range", 25, {"BASS_SetConfig(5,3500)"}},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.what);
        m_pBass->ClearCalls();
        const std::string what = step.what;
        if (what == "range")
        {
            track->m_nMinVolume = 20;
            track->m_nMaxVolume = 80;
        }
        if (what == "mute" || what == "unmute")
            m_pPlayer->ToggleMute();
        else
            track->SetVolume(step.percent);
        EXPECT_EQ(step.calls, m_pBass->Calls());
    }
}

// All tracks of the library share one volume: muting and unmuting them all gives back the one
// that was heard.
TEST_F(MusicPlayerTest, UnmutingSeveralTracksRestoresTheHeardVolume)
{
    MakePlayerWithTracks({10.0, 10.0, 10.0});
    m_pPlayer->SetTargetVolume(45);
    m_pPlayer->Play(true, false);
    m_pPlayer->ToggleMute();
    m_pPlayer->ToggleMute();
    const std::vector<std::string> calls = m_pBass->Calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ("BASS_SetConfig(5,4500)", calls.back());
}

TEST_F(MusicPlayerTest, DeletingThePlayerFreesAndUnloadsTheLibrary)
{
    MakePlayerWithTracks({10.0});
    m_pPlayer->Play(true, false);
    m_pBass->ClearCalls();
    m_pPlayer.reset();
    const std::vector<std::string> calls = {"BASS_ChannelStop(1)", "BASS_StreamFree(1)",
                                            "BASS_Free()"};
    EXPECT_EQ(calls, m_pBass->Calls());
    m_pBass->ReleaseOwnReference();
    EXPECT_EQ(nullptr, GetModuleHandleA("bass.dll"));
}
} // namespace
