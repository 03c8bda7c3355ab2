// The music engines in real time on the null sound device: tracks of each kind play to their end
// in order, an OGG stream that ran dry starts again, and players made and deleted over and over
// leave no thread behind.
#include "D3DApplication/DirectSoundStream.h"
#include "D3DApplication/MusicPlayer.h"
#include "D3DApplication/OggStream.h"
#include "D3DApplication/SoundRead.h"
#include "D3DApplication/SoundDevice.h"
#include "ToneFiles.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <tlhelp32.h>

#include <cstdio>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace
{
std::string TempPath(const std::string& name)
{
    char directory[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, directory);
    return std::string(directory) + name;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    FILE* file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return fclose(file) == 0 && written;
}

int ProcessThreadCount()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return -1;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof(entry);
    int count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry))
        count += entry.th32OwnerProcessID == GetCurrentProcessId();
    CloseHandle(snapshot);
    return count;
}

// Frames of 20 ms until the player's playing track changes or the time is up.
int UpdateUntilTrackChanges(CMusicPlayer& player, DWORD milliseconds)
{
    const int before = player.GetPlayingIndex();
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < milliseconds)
    {
        Sleep(20);
        player.Update();
        if (player.GetPlayingIndex() != before)
            return player.GetPlayingIndex();
    }
    return before;
}

// An OGG reader whose reads fail while the test says so.
class FlakyOggRead : public COggSoundRead
{
public:
    HRESULT Read(UINT wanted, BYTE* destination, UINT* read) override
    {
        if (failing)
            return E_FAIL;
        return COggSoundRead::Read(wanted, destination, read);
    }
    std::atomic<bool> failing{true};
};

// The test program's sound device, and short tones of each kind.
class MusicPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(ToneFiles::EnsureSoundDevice());
        m_strOgg = TempPath("copperglen_music_550.ogg");
        m_strFirstWave = TempPath("copperglen_music_440.wav");
        m_strSecondWave = TempPath("copperglen_music_660.wav");
        ASSERT_TRUE(WriteBytes(m_strOgg, ToneFiles::Ogg(0.4, 1, 22050, 550)));
        ASSERT_TRUE(WriteBytes(m_strFirstWave, ToneFiles::Wave(0.3, 1, 22050, 440)));
        ASSERT_TRUE(WriteBytes(m_strSecondWave, ToneFiles::Wave(0.3, 1, 22050, 660)));
    }
    void TearDown() override
    {
        for (const std::string& file : {m_strOgg, m_strFirstWave, m_strSecondWave})
            DeleteFileA(file.c_str());
    }

    std::string m_strOgg;
    std::string m_strFirstWave;
    std::string m_strSecondWave;
};

TEST_F(MusicPlaybackTest, TracksOfEachKindPlayToTheirEndInOrder)
{
    CMusicPlayer player;
    ASSERT_FALSE(player.UsesBass());
    ASSERT_TRUE(player.AddTrack(m_strOgg, CMusicPlayer::kOggTrack));
    ASSERT_TRUE(player.AddTrack(m_strFirstWave, CMusicPlayer::kOtherTrack));
    ASSERT_TRUE(player.AddTrack(m_strSecondWave, CMusicPlayer::kWaveTrack));
    player.SetTargetVolume(50);
    player.Play(false, false);
    ASSERT_EQ(0, player.GetPlayingIndex());
    EXPECT_TRUE(player.GetPlayingTrack()->IsPlaying());
    for (int next : {1, 2, 0})
    {
        SCOPED_TRACE(testing::Message() << "waiting for track " << next);
        ASSERT_EQ(next, UpdateUntilTrackChanges(player, 5000));
        EXPECT_TRUE(player.GetPlayingTrack()->IsPlaying());
    }
}

// A track played once ends (the OGG stream once its data and the silence after it have
// played); played looped, it goes on past its end.
TEST_F(MusicPlaybackTest, ATrackPlayedOnceEndsAndALoopedOneGoesOn)
{
    struct Case
    {
        const std::string& name;
        int kind;
        // The null device plays a short static buffer sooner than in real time.
        DWORD shortestMs;
    };
    const Case cases[] = {{m_strOgg, CMusicPlayer::kOggTrack, 250},
                          {m_strFirstWave, CMusicPlayer::kOtherTrack, 250},
                          {m_strFirstWave, CMusicPlayer::kWaveTrack, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        CMusicPlayer player;
        ASSERT_TRUE(player.AddTrack(c.name, c.kind));
        MusicTrack* track = player.GetTrack(0);
        track->Play(false);
        EXPECT_TRUE(track->IsPlaying());
        const DWORD start = GetTickCount();
        while (track->IsPlaying() && GetTickCount() - start < 5000)
            Sleep(20);
        EXPECT_FALSE(track->IsPlaying());
        EXPECT_GE(GetTickCount() - start, c.shortestMs);
        track->Play(true);
        Sleep(1200);
        EXPECT_TRUE(track->IsPlaying());
    }
}

TEST_F(MusicPlaybackTest, AFileNoEngineOpensIsNotAdded)
{
    const std::string corrupt = TempPath("copperglen_music_corrupt.ogg");
    ASSERT_TRUE(WriteBytes(corrupt, "OggS but not a sound at all"));
    struct Case
    {
        std::string name;
        int kind;
        const char* logged;
    };
    const Case cases[] = {
        {corrupt, CMusicPlayer::kOtherTrack, "m_pGraphBuilder->RenderFile FAILED: "},
        {TempPath("copperglen_no_such_file.wav"), CMusicPlayer::kOtherTrack,
         "m_pGraphBuilder->RenderFile FAILED: "},
        {corrupt, CMusicPlayer::kOggTrack, "m_pOggStream->Open 0 "},
        {corrupt, CMusicPlayer::kWaveTrack, ""},
        {m_strOgg, 3, ""},
    };
    CMusicPlayer player;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.name << ", kind " << c.kind);
        const size_t logStart = g_Log.GetText().size();
        EXPECT_FALSE(player.AddTrack(c.name, c.kind));
        EXPECT_NE(std::string::npos, g_Log.GetText().substr(logStart).find(c.logged));
    }
    EXPECT_EQ(0u, player.GetTrackCount());
    DeleteFileA(corrupt.c_str());
}

// With its feeder held, a stream plays what it has and stops; let go, the feeder refills it and
// starts it again, and the track has played on throughout.
TEST_F(MusicPlaybackTest, AnOggStreamThatRanDryStartsAgainWhenRefilled)
{
    const std::string longer = TempPath("copperglen_music_long.ogg");
    ASSERT_TRUE(WriteBytes(longer, ToneFiles::Ogg(8.0, 1, 22050, 550)));
    CMusicPlayer player;
    ASSERT_TRUE(player.AddTrack(longer, CMusicPlayer::kOggTrack));
    MusicTrack* track = player.GetTrack(0);
    COggStream* ogg = track->m_pOggStream;
    ASSERT_NE(nullptr, ogg);
    track->Play(false);
    // The feeder is held only between its feeds, never inside its lock.
    HANDLE feeder = ogg->GetThreadHandle();
    for (;;)
    {
        SuspendThread(feeder);
        if (TryEnterCriticalSection(&ogg->m_Lock))
            break;
        ResumeThread(feeder);
        Sleep(1);
    }
    LeaveCriticalSection(&ogg->m_Lock);
    DirectSoundStream* stream = ogg->GetStream();
    const DWORD start = GetTickCount();
    while (!stream->HasRunOut() && GetTickCount() - start < 5000)
        Sleep(20);
    EXPECT_TRUE(stream->HasRunOut());
    EXPECT_FALSE(stream->IsPlaying());
    EXPECT_TRUE(track->IsPlaying());
    ResumeThread(feeder);
    const DWORD refill = GetTickCount();
    while (!stream->IsPlaying() && GetTickCount() - refill < 2000)
        Sleep(10);
    EXPECT_TRUE(stream->IsPlaying());
    EXPECT_TRUE(track->IsPlaying());
    track->Stop();
    EXPECT_FALSE(track->IsPlaying());
    DeleteFileA(longer.c_str());
}

// Ten failed feeds end the feeder and the track; the next start makes a new feeder.
TEST_F(MusicPlaybackTest, AStartAfterTheFeederGaveUpPlaysWithANewFeeder)
{
    CMusicPlayer player;
    ASSERT_TRUE(player.AddTrack(m_strOgg, CMusicPlayer::kOggTrack));
    MusicTrack* track = player.GetTrack(0);
    COggStream* ogg = track->m_pOggStream;
    auto* flaky = new FlakyOggRead;
    ASSERT_EQ(S_OK, flaky->Open(0, m_strOgg));
    ogg->m_pReader->Close();
    delete ogg->m_pReader;
    ogg->m_pReader = flaky;

    const size_t logStart = g_Log.GetText().size();
    track->Play(false);
    const DWORD start = GetTickCount();
    while (track->IsPlaying() && GetTickCount() - start < 3000)
        Sleep(10);
    EXPECT_FALSE(track->IsPlaying());
    EXPECT_NE(std::string::npos,
              g_Log.GetText().substr(logStart).find("OggStream::Run NumFails >= 10\n"));
    for (int i = 0; i < 100 && ogg->IsThreadRunning(); ++i)
        Sleep(10);
    EXPECT_FALSE(ogg->IsThreadRunning());

    flaky->failing = false;
    track->Play(true);
    EXPECT_TRUE(ogg->IsThreadRunning());
    Sleep(1000);
    EXPECT_TRUE(track->IsPlaying());
    EXPECT_TRUE(ogg->GetStream()->IsPlaying());
}

// Players deleted while a track plays, after it ended, and before anything played: every
// playback thread is ended and joined.
TEST_F(MusicPlaybackTest, MakingAndDeletingPlayersLeavesNoThreads)
{
    auto round = [this](int index)
    {
        CMusicPlayer player;
        ASSERT_TRUE(
            player.AddTrack(index % 2 ? m_strOgg : m_strFirstWave,
                            index % 2 ? CMusicPlayer::kOggTrack : CMusicPlayer::kOtherTrack));
        ASSERT_TRUE(player.AddTrack(m_strSecondWave, CMusicPlayer::kOtherTrack));
        ASSERT_TRUE(player.AddTrack(m_strOgg, CMusicPlayer::kOggTrack));
        if (index % 3 == 0)
            return;
        player.Play(index % 3 == 2, false);
        for (int frame = 0; frame < index % 4; ++frame)
        {
            Sleep(10);
            player.Update();
        }
    };
    // The first rounds start the system's own audio threads, which stay.
    round(1);
    round(2);
    Sleep(200);
    const int before = ProcessThreadCount();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 50; ++i)
        round(i);
    Sleep(200);
    EXPECT_EQ(before, ProcessThreadCount());
}
} // namespace
