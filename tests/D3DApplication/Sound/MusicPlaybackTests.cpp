// The music engines in real time on the null sound device: tracks of each kind play to their end
// in order, and players made and deleted over and over leave no thread behind.
#include "D3DApplication/MusicPlayer.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <objbase.h>
#include <tlhelp32.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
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

// A 16-bit PCM sine tone as a RIFF/WAVE file, written by hand.
void WriteToneWave(const std::string& path, double hertz, double seconds, int channels = 1,
                   uint32_t rate = 22050)
{
    const uint32_t frames = static_cast<uint32_t>(seconds * rate);
    std::vector<int16_t> samples;
    for (uint32_t i = 0; i < frames; ++i)
    {
        const double value = 8000 * std::sin(2 * 3.14159265358979 * hertz * i / rate);
        for (int c = 0; c < channels; ++c)
            samples.push_back(static_cast<int16_t>(value));
    }
    const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
    const uint16_t blockAlign = static_cast<uint16_t>(channels * 2);
    const uint32_t byteRate = rate * blockAlign;
    const uint16_t format = 1, channelCount = static_cast<uint16_t>(channels), bits = 16;
    const uint32_t fmtBytes = 16, riffBytes = 36 + dataBytes;
    FILE* file = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fwrite("RIFF", 1, 4, file);
    fwrite(&riffBytes, 4, 1, file);
    fwrite("WAVEfmt ", 1, 8, file);
    fwrite(&fmtBytes, 4, 1, file);
    fwrite(&format, 2, 1, file);
    fwrite(&channelCount, 2, 1, file);
    fwrite(&rate, 4, 1, file);
    fwrite(&byteRate, 4, 1, file);
    fwrite(&blockAlign, 2, 1, file);
    fwrite(&bits, 2, 1, file);
    fwrite("data", 1, 4, file);
    fwrite(&dataBytes, 4, 1, file);
    fwrite(samples.data(), 2, samples.size(), file);
    fclose(file);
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

class MusicPlaybackTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        m_strFirstWave = TempPath("copperglen_music_440.wav");
        m_strSecondWave = TempPath("copperglen_music_660.wav");
        WriteToneWave(m_strFirstWave, 440, 0.3);
        WriteToneWave(m_strSecondWave, 660, 0.3);
    }
    void TearDown() override
    {
        DeleteFileA(m_strFirstWave.c_str());
        DeleteFileA(m_strSecondWave.c_str());
        CoUninitialize();
    }

    std::string m_strFirstWave;
    std::string m_strSecondWave;
};

TEST_F(MusicPlaybackTest, DirectShowTracksPlayToTheirEndInOrder)
{
    CMusicPlayer player;
    ASSERT_FALSE(player.UsesBass());
    ASSERT_TRUE(player.AddTrack(m_strFirstWave, CMusicPlayer::kOtherTrack));
    ASSERT_TRUE(player.AddTrack(m_strSecondWave, CMusicPlayer::kOtherTrack));
    player.SetTargetVolume(50);
    player.Play(false, false);
    ASSERT_EQ(0, player.GetPlayingIndex());
    EXPECT_TRUE(player.GetPlayingTrack()->IsPlaying());
    EXPECT_EQ(1, UpdateUntilTrackChanges(player, 3000));
    EXPECT_FALSE(player.GetTrack(0)->IsPlaying());
    EXPECT_EQ(0, UpdateUntilTrackChanges(player, 3000));
}

TEST_F(MusicPlaybackTest, AFileNoEngineOpensIsNotAdded)
{
    const std::string corrupt = TempPath("copperglen_music_corrupt.wav");
    FILE* file = fopen(corrupt.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    fputs("not a sound at all", file);
    fclose(file);
    CMusicPlayer player;
    const size_t logStart = g_Log.GetText().size();
    EXPECT_FALSE(player.AddTrack(corrupt, CMusicPlayer::kOtherTrack));
    EXPECT_FALSE(
        player.AddTrack(TempPath("copperglen_no_such_file.wav"), CMusicPlayer::kOtherTrack));
    EXPECT_EQ(0u, player.GetTrackCount());
    EXPECT_NE(std::string::npos,
              g_Log.GetText().substr(logStart).find("m_pGraphBuilder->RenderFile FAILED: "));
    DeleteFileA(corrupt.c_str());
}

// Players deleted while a track plays, after it ended, and before anything played: every
// playback thread is ended and joined.
TEST_F(MusicPlaybackTest, MakingAndDeletingPlayersLeavesNoThreads)
{
    auto round = [this](int index)
    {
        CMusicPlayer player;
        ASSERT_TRUE(player.AddTrack(m_strFirstWave, CMusicPlayer::kOtherTrack));
        ASSERT_TRUE(player.AddTrack(m_strSecondWave, CMusicPlayer::kOtherTrack));
        if (index % 3 == 0)
            return;
        player.Play(index % 3 == 2, false);
        for (int frame = 0; frame < index % 4; ++frame)
        {
            Sleep(10);
            player.Update();
        }
    };
    // The first round starts the system's own audio threads, which stay.
    round(1);
    Sleep(200);
    const int before = ProcessThreadCount();
    ASSERT_GT(before, 0);
    for (int i = 0; i < 50; ++i)
        round(i);
    Sleep(200);
    EXPECT_EQ(before, ProcessThreadCount());
}
} // namespace
