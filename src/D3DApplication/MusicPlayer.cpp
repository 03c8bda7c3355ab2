// CMusicPlayer: the BASS binding, the tracks and the command queue that plays them in order.
#include "D3DApplication/MusicPlayer.h"

#include "D3DApplication/BassLibrary.h"
#include "D3DApplication/DirectShowObject.h"
#include "D3DApplication/OggStream.h"
#include "D3DApplication/SoundObject.h"
#include "Utils/Log.h"

#include <algorithm>

namespace
{
// Commands double as player states: Update stores the number in m_nState before running it.
// Immediate commands then return the state to idle, while fades and waits stay there until a later
// check ends them, holding back the rest of the queue. The numbers of kFadeIn and kIdleCommand
// must equal kFadeIn and kIdle in CMusicPlayer::State, since inside the class the unqualified
// kFadeIn means the class's own.
enum Command
{
    kStopTrack = 0,
    kPlayOnce = 1,
    kPlayLooped = 2,
    kStartVolume = 4,
    kTargetVolume = 5,
    kFadeOut = 6,
    kFadeIn = 7,
    kNextTrack = 8,
    kWaitForEnd = 9,
    kWaitForFadeOut = 10,
    kIdleCommand = 11
};

// Optional format plugins; one that fails to load is logged and the others are still tried.
const char* const kPlugins[] = {"basswma.dll", "bassmidi.dll", "bassflac.dll", "bass_aac.dll"};
} // namespace

// m_nState starts at 0, which is not idle, so the queue first moves when an interrupting command
// arrives, as Play sends.
CMusicPlayer::CMusicPlayer() : m_FadeInTimer(GetGlobalTimer()), m_FadeOutTimer(GetGlobalTimer())
{
    m_FadeInTimer.SetSpeed(1.0f);
    m_FadeOutTimer.SetSpeed(1.0f);
    BindBass();
}

// m_pBass and m_bUseBass must agree: each failure leaves the pointer null and the flag 0, and the
// flag is set only once the library is initialised. The other methods test the flag alone before
// using the pointer.
void CMusicPlayer::BindBass()
{
    m_hBass = LoadLibraryA("bass.dll");
    if (!m_hBass)
    {
        g_Log.Print("Loading bass library FAILED!\n");
        return;
    }
    m_pBass = new BassLibrary;
    if (!m_pBass->Bind(m_hBass))
    {
        // The module stays loaded; the tracks use the other engines.
        g_Log.Print("Can't use bass library %x\n",
                    m_pBass->BASS_GetVersion ? unsigned(m_pBass->BASS_GetVersion()) : 0u);
        delete m_pBass;
        m_pBass = nullptr;
        return;
    }
    g_Log.Print("Using bass library %x\n", unsigned(m_pBass->BASS_GetVersion()));
    // Device -1 is the library's default output, opened at 44100 Hz.
    if (!m_pBass->BASS_Init(-1, 44100, 0, nullptr, nullptr))
    {
        g_Log.Print("Bass init FAILED with error: %d!\n", m_pBass->ErrorCode());
        delete m_pBass;
        m_pBass = nullptr;
        return;
    }
    m_bUseBass = 1;
    LoadBassPlugins();
}

void CMusicPlayer::LoadBassPlugins()
{
    // Bind can succeed without this function, so it is tested separately; without plugins the
    // player still uses the library.
    if (!m_pBass->BASS_PluginLoad)
    {
        g_Log.Print("Bass: no BASS_PluginLoad function found!\n");
        return;
    }
    for (const char* plugin : kPlugins)
    {
        if (!m_pBass->BASS_PluginLoad(plugin, 0))
            g_Log.Print("Bass: FAILED to load %s with error: %d!\n", plugin, m_pBass->ErrorCode());
    }
}

CMusicPlayer::~CMusicPlayer()
{
    // The order matters. Deleting a track frees its stream through m_pBass, so the tracks go
    // before BASS_Free and before the module is unloaded, and the function table goes last.
    Stop();
    for (MusicTrack* track : m_Tracks)
        delete track;
    m_Tracks.clear();
    if (m_bUseBass)
    {
        m_pBass->BASS_Free();
        FreeLibrary(m_hBass);
        m_hBass = nullptr;
    }
    delete m_pBass;
}

bool CMusicPlayer::OpenWithBass(MusicTrack* track, const std::string& name)
{
    DWORD handle = 0;
    // The name is looked up among the executable's own resources first and serves as a file path
    // if that gives no stream.
    if (HRSRC resource = FindResourceA(nullptr, name.c_str(), RT_RCDATA))
    {
        HGLOBAL loaded = LoadResource(nullptr, resource);
        const void* bytes = loaded ? LockResource(loaded) : nullptr;
        if (!bytes)
        {
            g_Log.Print("  CMusicPlayer::AddTrack::LockResource error: returned NULL\n");
            return false;
        }
        // The library reads the stream straight from this memory. That holds because a resource
        // stays mapped as long as its module is loaded, so nothing is copied or freed.
        handle =
            m_pBass->BASS_StreamCreateFile(TRUE, bytes, 0, SizeofResource(nullptr, resource), 0);
    }
    if (!handle)
        handle = m_pBass->BASS_StreamCreateFile(FALSE, name.c_str(), 0, 0, 0);
    if (!handle)
        g_Log.Print("BASS_StreamCreateFile FAILED with error: %d!\n", m_pBass->ErrorCode());
    track->m_hBassStream = handle;
    return true;
}

bool CMusicPlayer::OpenByKind(MusicTrack* track, const std::string& name, int kind)
{
    // Each engine is stored in the track before it is opened. If opening fails, AddTrack deletes
    // the track, and the engine goes with it.
    if (kind == kOtherTrack)
    {
        track->m_pDirectShow = new DirectShowObject;
        return track->m_pDirectShow->Init() && track->m_pDirectShow->Open(name);
    }
    if (kind == kOggTrack)
    {
        track->m_pOggStream = new COggStream;
        return track->m_pOggStream->Init() && track->m_pOggStream->Open(name);
    }
    if (kind == kWaveTrack)
    {
        track->m_pSound = new SoundObject;
        return SUCCEEDED(track->m_pSound->Create(name, 0, false, false));
    }
    return false;
}

bool CMusicPlayer::AddTrack(const std::string& name, int kind)
{
    auto* track = new MusicTrack(m_bUseBass ? m_pBass : nullptr);
    // Without a stream of the library the track's kind picks the engine.
    const bool opened = m_bUseBass ? OpenWithBass(track, name) &&
                                         (track->m_hBassStream || OpenByKind(track, name, kind))
                                   : OpenByKind(track, name, kind);
    if (!opened)
    {
        delete track;
        return false;
    }
    track->m_nMinVolume = 0;
    track->m_nMaxVolume = 100;
    // A new track is silent until a volume command or a fade raises it. This matters on its first
    // start, when kStartVolume runs before kPlayOnce and finds no playing track to act on.
    track->SetVolume(0);
    m_Tracks.push_back(track);
    return true;
}

void CMusicPlayer::PushCommand(int command, bool interrupt)
{
    // An interrupt drops the ordinary commands still queued but keeps earlier interrupts, so the
    // front of the queue is an interrupt when Update next looks. For example, {(4, 0), (1, 0)}
    // becomes {(11, 1)} after an interrupting kIdleCommand.
    if (interrupt)
    {
        m_Commands.erase(std::remove_if(m_Commands.begin(), m_Commands.end(),
                                        [](const std::pair<int, int>& queued)
                                        { return queued.second == 0; }),
                         m_Commands.end());
        m_bInterruptPending = true;
    }
    m_Commands.emplace_back(command, interrupt ? 1 : 0);
}

void CMusicPlayer::Play(bool looping, bool fading)
{
    if (m_Tracks.empty())
        return;
    if (m_nCurrentTrack == -1)
        m_nCurrentTrack = 0;
    m_bLooping = looping;
    m_bFading = fading;
    // Cuts short a running fade or wait, clears what was left of the old sequence and leaves the
    // player idle, so that the new sequence can start.
    PushCommand(kIdleCommand, true);
    // Indexed by looping plus twice fading: not looped but fading is 2. The unlooped sequences end
    // in kNextTrack, which calls Play again and so keeps the list going round. kTargetVolume after
    // a fade-in and kStartVolume after a fade-out set the exact final volume, which the fade
    // itself never does; the latter also leaves the track silent for its next turn.
    static const std::vector<int> kSequences[4] = {
        {kStartVolume, kPlayOnce, kTargetVolume, kWaitForEnd, kStopTrack, kNextTrack},
        {kStartVolume, kPlayLooped, kTargetVolume},
        {kStartVolume, kPlayOnce, kFadeIn, kTargetVolume, kWaitForFadeOut, kFadeOut, kStartVolume,
         kStopTrack, kNextTrack},
        {kStartVolume, kPlayLooped, kFadeIn, kTargetVolume, kWaitForFadeOut}};
    for (int command : kSequences[(looping ? 1 : 0) + (fading ? 2 : 0)])
        PushCommand(command, false);
    Update();
}

void CMusicPlayer::Stop()
{
    if (m_nState != kWaitForEnd && m_nState != kWaitForFadeOut)
        return;
    // Ends the wait first; the stop behind it is an ordinary command and would otherwise be held
    // back. The queued kNextTrack is dropped as well, so no other track starts.
    PushCommand(kIdleCommand, true);
    PushCommand(kStopTrack, false);
    Update();
}

void CMusicPlayer::ToggleMute()
{
    // The library's volume is one for all its tracks: tracks unmute in the reverse order of
    // their muting, so the first track's saved volume, the one that was heard, is set last.
    const auto bass = std::find_if(m_Tracks.begin(), m_Tracks.end(),
                                   [](const MusicTrack* track) { return track->m_hBassStream; });
    // With two library tracks at volume 8000, muting saves 8000 for the first and, the volume now
    // being 0, saves 0 for the second. Unmuting backwards sets 0 and then 8000; forwards it would
    // end in silence.
    if (bass != m_Tracks.end() && (*bass)->m_bBassMuted)
        std::for_each(m_Tracks.rbegin(), m_Tracks.rend(), [](MusicTrack* t) { t->ToggleMute(); });
    else
        std::for_each(m_Tracks.begin(), m_Tracks.end(), [](MusicTrack* t) { t->ToggleMute(); });
}

MusicTrack* CMusicPlayer::GetTrack(int index)
{
    // An index of -1, meaning no track, gives null like any other index out of range.
    return index >= 0 && index < static_cast<int>(m_Tracks.size()) ? m_Tracks[index] : nullptr;
}

MusicTrack* CMusicPlayer::GetPlayingTrack()
{
    return GetTrack(m_nPlayingTrack);
}

void CMusicPlayer::SetPlayingVolume(int percent)
{
    if (MusicTrack* track = GetPlayingTrack())
        track->SetVolume(percent);
}

// Cases that break are finished and fall through to idle. Those that return keep the state they
// have: the fades and waits because they are still running, kNextTrack because Play has already
// set a new one.
void CMusicPlayer::RunCommand(int command)
{
    switch (command)
    {
    case kStopTrack:
        if (MusicTrack* track = GetPlayingTrack())
            track->Stop();
        m_nPlayingTrack = -1;
        break;
    case kPlayOnce:
    case kPlayLooped:
        // m_nCurrentTrack is the track to start next; m_nPlayingTrack is the one that stopping,
        // volumes and waits act on.
        m_nPlayingTrack = m_nCurrentTrack;
        if (MusicTrack* track = GetPlayingTrack())
            track->Play(command == kPlayLooped);
        break;
    case kStartVolume:
        SetPlayingVolume(m_nStartVolume);
        break;
    case kTargetVolume:
        // SetTargetVolume only stores a number; it is heard when this command or a running fade
        // reads it.
        SetPlayingVolume(m_nTargetVolume);
        break;
    case kFadeOut:
        m_FadeOutTimer.SetTime(0);
        return;
    case kFadeIn:
        m_FadeInTimer.SetTime(0);
        return;
    case kNextTrack:
        // Wraps to the first track after the last: with three tracks, 2 is followed by 0.
        m_nCurrentTrack =
            m_nCurrentTrack + 1 < static_cast<int>(m_Tracks.size()) ? m_nCurrentTrack + 1 : 0;
        if (m_Commands.empty())
        {
            // This re-enters Update from within its loop. Breaking instead of returning would
            // overwrite the state of the newly started sequence with idle.
            Play(m_bLooping, m_bFading);
            return;
        }
        break;
    case kWaitForEnd:
    case kWaitForFadeOut:
        return;
    default:
        break;
    }
    m_nState = kIdle;
}

void CMusicPlayer::EndFinishedWait()
{
    if (m_nState != kWaitForEnd)
        return;
    MusicTrack* track = GetPlayingTrack();
    // A missing track ends the wait too, or the queue would stall.
    if (!track || !track->IsPlaying())
        m_nState = kIdle;
}

void CMusicPlayer::Update()
{
    if (m_nCurrentTrack == -1)
        return;
    // A wait is looked at once a call, before the queue moves: a track that failed to start
    // is passed over on the next frame, not in a loop within this one.
    EndFinishedWait();
    for (;;)
    {
        // A pending interrupt runs whatever the state is; an ordinary command needs an idle
        // player.
        if (!m_bInterruptPending && (m_nState != kIdle || m_Commands.empty()))
            break;
        int command = kStopTrack;
        if (!m_Commands.empty())
        {
            command = m_Commands.front().first;
            // Removed before it runs: kNextTrack tests whether the queue is empty, and Play may
            // refill the queue during the call.
            m_Commands.erase(m_Commands.begin());
        }
        m_bInterruptPending = !m_Commands.empty() && m_Commands.front().second != 0;
        m_nState = command;
        RunCommand(command);
    }
    UpdateFades();
}

void CMusicPlayer::UpdateFades()
{
    if (m_nState == kWaitForFadeOut)
    {
        MusicTrack* track = GetPlayingTrack();
        // With a duration of 180 seconds and a fade of 2, the wait ends past 178. A track in a
        // static sound buffer reports position 0, so unless it is shorter than the fade its wait
        // lasts until it stops playing.
        if (!track || !track->IsPlaying() ||
            track->GetPosition() > track->GetDuration() - m_fFadeOutLength)
            m_nState = kIdle;
    }
    else if (m_nState == kFadeIn)
    {
        // Linear from start to target volume: from 0 to 80 over one second, 0.25 seconds gives 20.
        // The target is read anew on each call, so a change during the fade is followed.
        const float t = static_cast<float>(m_FadeInTimer.GetTime());
        if (t >= m_fFadeInLength)
            m_nState = kIdle;
        else
            SetPlayingVolume(static_cast<int>(m_nStartVolume * (1 - t / m_fFadeInLength) +
                                              m_nTargetVolume * t / m_fFadeInLength));
    }
    else if (m_nState == kFadeOut)
    {
        const float t = static_cast<float>(m_FadeOutTimer.GetTime());
        // e falls from 1 to 0, so the volume goes from target back to start: with a target of 80
        // and a length of 2 seconds, 0.5 seconds gives e = 0.75 and a volume of 60.
        const float e = 1 - t / m_fFadeOutLength;
        if (t >= m_fFadeOutLength)
            m_nState = kIdle;
        else
            SetPlayingVolume(static_cast<int>(m_nStartVolume * (1 - e) + m_nTargetVolume * e));
    }
}
