// The scene sound on the null sound device: volumes in their range, mute, the 3D position that
// follows its object, the rewind of a playing sound, the lost buffer, the fill that meets a
// reader delivering more or less than it announced, and the sound without a device.
#include "D3DApplication/SoundObject.h"
#include "D3DApplication/SoundRead.h"
#include "Scene/Object.h"
#include "SoundTestApp.h"
#include "Support/LogCapture.h"
#include "Support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace ToneFiles;

namespace
{
// Fixture for the tests that need a real DirectSound device. A skip in SetUp keeps the test body
// from running, so the bodies can use the sound's buffer without asking again. Each test gets a
// new fixture and with it a folder of its own.
class SoundObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!EnsureSoundDevice())
            GTEST_SKIP() << "no sound device";
    }

    // A loaded sound of a mono tone in the test's folder.
    void Load(SoundObject& sound, double seconds, bool control3D = false)
    {
        // The kind 0 reads the file as a wave. A failed ASSERT here leaves only Load, not the
        // calling test, which would go on with a sound that has no buffer.
        const std::string path = folder.Write("tone.wav", Wave(seconds));
        ASSERT_EQ(S_OK, sound.Create(path, 0, control3D, false));
    }

    static LONG BufferVolume(SoundObject& sound)
    {
        // DirectSound volumes run from -10000 to 0, so the starting value 1 cannot pass for an
        // answer if GetVolume writes nothing.
        LONG volume = 1;
        EXPECT_EQ(DS_OK, sound.m_pDSBuffer->GetVolume(&volume));
        return volume;
    }

    static DWORD PlayCursor(SoundObject& sound)
    {
        // Both cursors are byte offsets into the buffer, not samples or seconds, so the callers
        // compare them with byte counts.
        DWORD play = 0, write = 0;
        EXPECT_EQ(DS_OK, sound.m_pDSBuffer->GetCurrentPosition(&play, &write));
        return play;
    }

    TempDirectory folder;
};
} // namespace

TEST_F(SoundObjectTest, RangedVolumeMapsThePercentIntoTheRange)
{
    SoundObject sound;
    Load(sound, 0.2);
    sound.m_nMinVolume = 20;
    sound.m_nMaxVolume = 80;
    // The percent is spread over the 60 steps between minimum and maximum: 25 gives 20 + 60 * 25 /
    // 100 = 35, while 0 and 100 land on the two limits.
    const struct
    {
        int percent, heard;
    } cases[] = {{50, 50}, {0, 20}, {100, 80}, {25, 35}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(DS_OK, sound.SetVolume(c.percent));
        EXPECT_EQ(VolumeToDirectSound(c.heard), BufferVolume(sound)) << c.percent;
        // The sound remembers the percent that was asked for, not the mapped one, so mapping it
        // again later does not narrow it twice.
        EXPECT_EQ(static_cast<UINT>(c.percent), sound.m_uVolume);
    }
}

TEST_F(SoundObjectTest, MutedVolumeIsKeptForTheUnmute)
{
    SoundObject sound;
    Load(sound, 0.2);
    ASSERT_EQ(DS_OK, sound.SetVolume(60));
    // The mute is shared by all sounds and outlives this one, so each toggle needs its counterpart
    // before the test ends, or later tests would start muted.
    SoundObject::ToggleMuteAll();
    EXPECT_EQ(DSBVOLUME_MIN, BufferVolume(sound));
    // A muted sound refuses the new volume with E_FAIL but still stores it. That is why the unmute
    // below brings 30 and not the 60 that was heard before.
    EXPECT_EQ(E_FAIL, sound.SetVolume(30));
    EXPECT_EQ(DSBVOLUME_MIN, BufferVolume(sound));
    SoundObject::ToggleMuteAll();
    EXPECT_EQ(VolumeToDirectSound(30), BufferVolume(sound));
}

TEST_F(SoundObjectTest, PositionedSoundFollowsItsObjectWithYAndZExchanged)
{
    SoundObject sound;
    Load(sound, 0.2, true);
    ASSERT_NE(nullptr, sound.m_pDS3DBuffer);
    Object marker("marker");
    // The fourth row of a Direct3D world matrix holds the translation. The three values differ, so
    // an exchanged or forgotten axis shows: (1.5, -2, 7.25) must arrive in the buffer as (1.5,
    // 7.25, -2).
    marker.world._41 = 1.5f;
    marker.world._42 = -2.0f;
    marker.world._43 = 7.25f;
    sound.m_pAttachedObject = &marker;
    // The position reaches the 3D buffer only through the update, which reads it from the attached
    // object. The marker therefore has to be alive at this call.
    SoundObject::UpdateAll();
    D3DVECTOR position = {};
    ASSERT_EQ(DS_OK, sound.m_pDS3DBuffer->GetPosition(&position));
    EXPECT_FLOAT_EQ(1.5f, position.x);
    EXPECT_FLOAT_EQ(7.25f, position.y);
    EXPECT_FLOAT_EQ(-2.0f, position.z);

    // The second argument becomes the maximum distance. The first is 0, yet the minimum distance
    // read back below must be above zero.
    EXPECT_EQ(DS_OK, sound.SetObjectProperties(0, 250));
    DS3DBUFFER params = {};
    // DirectSound wants the structure's size filled in before the call and rejects the structure
    // without it.
    params.dwSize = sizeof(params);
    ASSERT_EQ(DS_OK, sound.m_pDS3DBuffer->GetAllParameters(&params));
    EXPECT_FLOAT_EQ(250.0f, params.flMaxDistance);
    EXPECT_GT(params.flMinDistance, 0.0f);
    // The properties keep the position the sound has.
    EXPECT_FLOAT_EQ(7.25f, params.vPosition.y);
    // Normal mode means that the position is taken in world coordinates and not relative to the
    // listener.
    EXPECT_EQ(static_cast<DWORD>(DS3DMODE_NORMAL), params.dwMode);
}

TEST_F(SoundObjectTest, PlayingAgainRewindsWithoutStopping)
{
    SoundObject sound;
    Load(sound, 3.0);
    // The tone is 16-bit mono at 22050 samples a second, which makes 44100 bytes a second. The
    // cursor values below are built from that.
    EXPECT_EQ(22050u, sound.m_dwFrequency);
    EXPECT_FLOAT_EQ(3.0f, sound.m_fDuration);
    ASSERT_EQ(DS_OK, sound.PlayBuffer(false));
    Sleep(400);
    const DWORD before = PlayCursor(sound);
    // After 400 ms the cursor could stand near 17640 bytes, but 4410, a tenth of a second, is
    // enough. The margin allows for a device that starts late.
    ASSERT_GT(before, 22050u * 2 / 10);
    ASSERT_EQ(DS_OK, sound.PlayBuffer(true));
    EXPECT_TRUE(sound.IsPlaying());
    // Had the second call merely let the sound run on, the cursor would be at or past its old
    // place. Less than half of it proves the jump back to the start, with a little time allowed
    // for playing on.
    EXPECT_LT(PlayCursor(sound), before / 2);
    EXPECT_EQ(1, sound.m_bLooping);

    EXPECT_EQ(DS_OK, sound.Stop());
    EXPECT_FALSE(sound.IsPlaying());
    EXPECT_EQ(0, sound.m_bPlaying);
    // Stop also rewinds: a DirectSound buffer that is only stopped would keep its cursor where it
    // was.
    EXPECT_EQ(0u, PlayCursor(sound));
    // A position equal to the duration is already outside the sound and is refused. The middle is
    // accepted: 1.5 seconds are 22050 * 2 * 3 / 2 = 66150 bytes.
    EXPECT_EQ(E_FAIL, sound.SetCurrentPosition(3.0f));
    EXPECT_EQ(DS_OK, sound.SetCurrentPosition(1.5f));
    EXPECT_EQ(22050u * 2 * 3 / 2, PlayCursor(sound));
}

namespace
{
// A buffer of the test's own: it reports itself lost, and Restore answers as told.
class LostBuffer : public IDirectSoundBuffer
{
public:
    explicit LostBuffer(HRESULT restoreResult) : m_Restore(restoreResult) {}

    STDMETHOD_(HRESULT, QueryInterface)(REFIID, void** object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constant because the object lives on the test's stack: no Release may delete
    // it.
    STDMETHOD_(ULONG, AddRef)() override { return 2; }
    STDMETHOD_(ULONG, Release)() override { return 1; }
    STDMETHOD(GetCaps)(LPDSBCAPS) override { return DS_OK; }
    STDMETHOD(GetCurrentPosition)(LPDWORD, LPDWORD) override { return DS_OK; }
    STDMETHOD(GetFormat)(LPWAVEFORMATEX, DWORD, LPDWORD) override { return DS_OK; }
    STDMETHOD(GetVolume)(LPLONG) override { return DS_OK; }
    STDMETHOD(GetPan)(LPLONG) override { return DS_OK; }
    STDMETHOD(GetFrequency)(LPDWORD) override { return DS_OK; }
    // The buffer stays lost until a Restore succeeds, so a caller that asks for the status between
    // attempts gets a consistent answer.
    STDMETHOD(GetStatus)(LPDWORD status) override
    {
        *status = m_bLost ? DSBSTATUS_BUFFERLOST : 0;
        return DS_OK;
    }
    STDMETHOD(Initialize)(LPDIRECTSOUND, LPCDSBUFFERDESC) override { return DS_OK; }
    STDMETHOD(Lock)
    (DWORD, DWORD bytes, LPVOID* first, LPDWORD firstBytes, LPVOID*, LPDWORD, DWORD) override
    {
        // The whole request is handed out as one zeroed region, whatever the offset, and the
        // second region's outputs are left unwritten. The bytes stay in memory after Unlock, where
        // the test compares them.
        memory.assign(bytes, 0);
        *first = memory.data();
        *firstBytes = bytes;
        ++locks;
        return DS_OK;
    }
    STDMETHOD(Play)(DWORD, DWORD, DWORD) override
    {
        ++plays;
        return DS_OK;
    }
    STDMETHOD(SetCurrentPosition)(DWORD) override { return DS_OK; }
    STDMETHOD(SetFormat)(LPCWAVEFORMATEX) override { return DS_OK; }
    STDMETHOD(SetVolume)(LONG) override { return DS_OK; }
    STDMETHOD(SetPan)(LONG) override { return DS_OK; }
    STDMETHOD(SetFrequency)(DWORD) override { return DS_OK; }
    STDMETHOD(Stop)() override { return DS_OK; }
    STDMETHOD(Unlock)(LPVOID, DWORD, LPVOID, DWORD) override { return DS_OK; }
    STDMETHOD(Restore)() override
    {
        ++restores;
        // Only DS_OK ends the lost state. With any other result the next GetStatus reports the
        // loss again.
        if (m_Restore == DS_OK)
            m_bLost = false;
        return m_Restore;
    }

    int restores = 0, locks = 0, plays = 0;
    std::vector<BYTE> memory;

private:
    HRESULT m_Restore;
    bool m_bLost = true;
};
} // namespace

TEST_F(SoundObjectTest, LostBufferIsRestoredAndRefilledOrGivenUpAfterABound)
{
    // A buffer that stays lost is tried 100 times and then given up with the same error. A
    // successful restore costs one attempt, one lock for the refill and one play. Another error,
    // here lack of memory, ends the attempts at once.
    const struct
    {
        HRESULT restore;
        HRESULT played;
        int restores, locks, plays;
    } cases[] = {
        {DSERR_BUFFERLOST, DSERR_BUFFERLOST, 100, 0, 0},
        {DS_OK, DS_OK, 1, 1, 1},
        {DSERR_OUTOFMEMORY, DSERR_OUTOFMEMORY, 1, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.restore);
        SoundObject sound;
        Load(sound, 0.2);
        const DWORD size = sound.m_dwBufferSize;
        LostBuffer lost(c.restore);
        IDirectSoundBuffer* real = sound.m_pDSBuffer;
        sound.m_pDSBuffer = &lost;
        const DWORD start = GetTickCount();
        EXPECT_EQ(c.played, sound.PlayBuffer(false));
        // The unsigned difference stays right even when the tick count wraps. Five seconds for 100
        // attempts leave 50 ms for each.
        EXPECT_LT(GetTickCount() - start, 5000u);
        EXPECT_EQ(c.restores, lost.restores);
        EXPECT_EQ(c.locks, lost.locks);
        EXPECT_EQ(c.plays, lost.plays);
        // The refill brings the sound back as it was loaded.
        if (c.locks > 0)
        {
            ASSERT_EQ(size, lost.memory.size());
            void* data = nullptr;
            DWORD bytes = 0;
            // A lock from offset 0 over the full size does not wrap around the end, so there is no
            // second region to ask for.
            ASSERT_EQ(DS_OK, real->Lock(0, size, &data, &bytes, nullptr, nullptr, 0));
            EXPECT_EQ(0, memcmp(data, lost.memory.data(), size));
            real->Unlock(data, bytes, nullptr, 0);
        }
        sound.m_pDSBuffer = real;
    }
}

namespace
{
// A reader that hands out a set number of bytes for each request, whatever it announced.
class FixedReader : public CSoundRead
{
public:
    explicit FixedReader(UINT perRead) : m_PerRead(perRead) {}
    HRESULT Open(WORD, const std::string&) override { return S_OK; }
    HRESULT Reset() override { return S_OK; }
    // The requested size is ignored and the set number of bytes is written, so the caller's buffer
    // must hold the largest case, 100000 bytes.
    HRESULT Read(UINT, BYTE* destination, UINT* read) override
    {
        memset(destination, 0x7B, m_PerRead);
        *read = m_PerRead;
        ++reads;
        return S_OK;
    }
    void Close() override {}
    DWORD GetSize() override { return 0; }
    const WAVEFORMATEX* GetFormat() override { return nullptr; }
    LONG GetRemainingSamples() override { return 0; }
    int reads = 0;

private:
    UINT m_PerRead;
};
} // namespace

TEST_F(SoundObjectTest, FillKeepsToTheBufferWhateverTheReaderDelivers)
{
    // The buffer holds 0.2 seconds, 22050 * 2 * 0.2 = 8820 bytes. Too much data is cut off after
    // one read, no data leaves silence up to the last byte, and three reads of 2940 fill it
    // exactly, with no fourth read and no message.
    const struct
    {
        UINT perRead;
        int reads;
        const char* message;
        BYTE last;
    } cases[] = {
        {100000, 1, "decodes to more than its 8820 bytes", 0x7B},
        {0, 1, "ends after 0 of its 8820 bytes", 0},
        {2940, 3, nullptr, 0x7B},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.perRead);
        SoundObject sound;
        Load(sound, 0.2);
        ASSERT_EQ(8820u, sound.m_dwBufferSize);
        auto* reader = new FixedReader(c.perRead);
        // The sound's own reader is deleted first, since the pointer is about to be overwritten.
        // The test never deletes the new one, which passes to the sound.
        delete sound.m_pReader;
        sound.m_pReader = reader;
        // The capture starts after the load, so the text holds only what the fill itself logs. The
        // last case needs it empty.
        LogCapture log;
        // A reader that delivers too much or too little is reported in the log but does not make
        // the fill fail.
        EXPECT_EQ(S_OK, sound.FillBuffer());
        EXPECT_EQ(c.reads, reader->reads);
        const std::string text = log.Take();
        if (c.message)
            EXPECT_NE(std::string::npos, text.find(c.message)) << text;
        else
            EXPECT_EQ("", text);
        void* data = nullptr;
        DWORD bytes = 0;
        ASSERT_EQ(DS_OK, sound.m_pDSBuffer->Lock(0, 8820, &data, &bytes, nullptr, nullptr, 0));
        EXPECT_EQ(c.last, static_cast<BYTE*>(data)[8819]);
        sound.m_pDSBuffer->Unlock(data, bytes, nullptr, 0);
    }
}

TEST_F(SoundObjectTest, FailedLoadLeavesASoundWithoutBuffer)
{
    // Half of the file is cut away, and in the back half of the rest every fifth byte is changed.
    // The front quarter stays as it was encoded.
    std::string corrupt = Ogg(0.3, 1, 22050);
    corrupt.resize(corrupt.size() / 2);
    for (size_t i = corrupt.size() / 2; i < corrupt.size(); i += 5)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x33);
    // The wave's data chunk announces 9000 bytes, but 0.1 seconds of tone bring only 4410.
    const struct
    {
        const char* what;
        std::string bytes;
        int kind;
        bool control3D;
    } cases[] = {
        {"truncated wave",
         Riff("WAVE", Chunk("fmt ", FormatBody(1, 1, 22050)) +
                          Chunk("data", ToneSamples(0.1, 1, 22050, 440), 9000)),
         0, false},
        {"damaged ogg", corrupt, 1, false},
        // A positioned sound must be mono.
        {"stereo with 3D control", Wave(0.1, 2), 0, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SoundObject sound;
        LogCapture log;
        EXPECT_TRUE(
            FAILED(sound.Create(folder.Write("bad.snd", c.bytes), c.kind, c.control3D, false)));
        EXPECT_NE("", log.Take());
        EXPECT_EQ(nullptr, sound.m_pDSBuffer);
        EXPECT_EQ(nullptr, sound.m_pDS3DBuffer);
        EXPECT_EQ(E_FAIL, sound.PlayBuffer(false));
    }
}

TEST_F(SoundObjectTest, DeletedSoundLeavesTheList)
{
    auto* sound = new SoundObject;
    Load(*sound, 0.1);
    // This is a reference to the live list, not a copy, so the search after the delete sees the
    // change. There the old pointer is only compared, never followed.
    const auto& list = SoundObject::GetSoundList();
    EXPECT_NE(list.end(), std::find(list.begin(), list.end(), sound));
    DeleteSoundObject(sound);
    EXPECT_EQ(list.end(), std::find(list.begin(), list.end(), sound));
    // A walk of the list after the delete meets only live sounds.
    SoundObject::ToggleMuteAll();
    SoundObject::ToggleMuteAll();
}

// This test does without the fixture, so it also runs on a machine with no sound device.
// InitSounds is not called, yet CreateSound returns an object and enters it in the scene's list,
// so callers need no null check.
TEST(SoundWithoutDevice, EveryOperationFailsQuietly)
{
    SoundTestApp app;
    SoundObject* sound = app.CreateSound("anything.ogg", true, true);
    ASSERT_NE(nullptr, sound);
    EXPECT_EQ(nullptr, sound->m_pDSBuffer);
    EXPECT_EQ(E_FAIL, sound->PlayBuffer(true));
    EXPECT_EQ(E_FAIL, sound->Stop());
    EXPECT_EQ(E_FAIL, sound->SetVolume(50));
    EXPECT_EQ(E_FAIL, sound->SetCurrentPosition(0));
    EXPECT_EQ(E_FAIL, sound->SetObjectProperties(1, 2));
    EXPECT_FALSE(sound->IsPlaying());
    sound->Update();
    ASSERT_EQ(1u, app.m_SceneSounds.size());
}

// Only a name longer than four characters ending exactly in ".wav" or ".WAV" is read as a wave
// file; every other name is read as OGG, which a wave file fails.
TEST_F(SoundObjectTest, ReaderIsChosenByTheNamesEnding)
{
    SoundTestApp app;
    app.SetIntDefault("DisableMusic", 1);
    app.InitSounds();
    ASSERT_TRUE(app.m_bSoundsReady);
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    // The names must be given bare, since a folder in front would make ".wav" longer than four
    // characters and hide that case.
    ASSERT_TRUE(SetCurrentDirectoryA(folder.Path().c_str()));
    const struct
    {
        const char* name;
        bool loads;
    } cases[] = {
        {"a.wav", true}, {"a.WAV", true}, {"a.Wav", false}, {".wav", false}, {"a.wavx", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The content is a proper wave each time, so only the name decides whether the load
        // succeeds.
        folder.Write(c.name, Wave(0.1));
        LogCapture log;
        SoundObject* sound = app.CreateSound(c.name, false, false);
        EXPECT_EQ(c.loads, sound->m_pDSBuffer != nullptr);
        const std::string text = log.Take();
        EXPECT_EQ(0u, text.find(std::string("Loading sound ") + c.name + "\n")) << text;
        EXPECT_EQ(!c.loads, text.find("ov_open returned") != std::string::npos) << text;
    }
    // Windows does not remove a directory that is still current, so the old one is set again
    // before the fixture's folder goes away.
    SetCurrentDirectoryA(previous);
}

TEST_F(SoundObjectTest, CreatedSoundTakesTheSettingsVolume)
{
    SoundTestApp app;
    app.SetIntDefault("DisableMusic", 1);
    app.SetIntDefault("SoundsVolumePercentage", 40);
    app.InitSounds();
    ASSERT_TRUE(app.m_bSoundsReady);
    const std::string path = folder.Write("first.wav", Wave(0.3));
    // The first pass makes a plain sound and the second one with 3D control. Their order in the
    // scene's list is used below.
    for (int i = 0; i < 2; ++i)
    {
        SoundObject* sound = app.CreateSound(path, i == 1);
        ASSERT_NE(nullptr, sound->m_pDSBuffer);
        EXPECT_EQ(VolumeToDirectSound(40), BufferVolume(*sound));
        EXPECT_FALSE(sound->IsPlaying());
        EXPECT_EQ(i == 1, sound->m_pDS3DBuffer != nullptr);
    }
    // With true only the sound with 3D control changes: 50 percent of the setting's 40 gives 20,
    // and the plain sound stays at 40. With false both are reached.
    app.SetSoundsVolume(50, true);
    EXPECT_EQ(VolumeToDirectSound(40), BufferVolume(*app.m_SceneSounds[0]));
    EXPECT_EQ(VolumeToDirectSound(20), BufferVolume(*app.m_SceneSounds[1]));
    app.SetSoundsVolume(0, false);
    EXPECT_EQ(DSBVOLUME_MIN, BufferVolume(*app.m_SceneSounds[0]));
    EXPECT_EQ(DSBVOLUME_MIN, BufferVolume(*app.m_SceneSounds[1]));
}
