// DirectShowObject: the filter graph of one music file and its playback thread.
#include "D3DApplication/DirectShowObject.h"

#include "D3DApplication/SoundDevice.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"

namespace
{
// Each interface the graph lacks is logged and left null.
template <class Interface>
void Query(IGraphBuilder* graph, REFIID id, const char* idName, Interface*& result)
{
    HRESULT hr = graph->QueryInterface(id, reinterpret_cast<void**>(&result));
    if (FAILED(hr))
    {
        g_Log.Print("m_pGraphBuilder->QueryInterface(%s) FAILED: %x\n", idName, unsigned(hr));
        result = nullptr;
    }
}
} // namespace

DirectShowObject::DirectShowObject()
{
    InitializeCriticalSection(&m_Lock);
}

DirectShowObject::~DirectShowObject()
{
    if (m_nState == 2)
        Stop();
    EndThread();
    ReleaseComPtr(m_pBasicAudio);
    ReleaseComPtr(m_pMediaPosition);
    ReleaseComPtr(m_pMediaEvent);
    ReleaseComPtr(m_pMediaControl);
    ReleaseComPtr(m_pGraphBuilder);
    m_nState = 0;
    // Deleted only after EndThread, because the playback thread enters this lock in OnComplete and
    // Stop.
    DeleteCriticalSection(&m_Lock);
}

// Only a missing graph counts as failure. Any of the other four interfaces may stay null after a
// true result, which is why the playback methods check their pointer before using it.
bool DirectShowObject::Init()
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IGraphBuilder, reinterpret_cast<void**>(&m_pGraphBuilder));
    if (FAILED(hr))
    {
        g_Log.Print("CoCreateInstance(CLSID_FilterGraph) FAILED: %x\n", unsigned(hr));
        m_pGraphBuilder = nullptr;
        return false;
    }
    Query(m_pGraphBuilder, IID_IMediaControl, "IID_IMediaControl", m_pMediaControl);
    Query(m_pGraphBuilder, IID_IMediaEvent, "IID_IMediaEvent", m_pMediaEvent);
    Query(m_pGraphBuilder, IID_IMediaPosition, "IID_IMediaPosition", m_pMediaPosition);
    Query(m_pGraphBuilder, IID_IBasicAudio, "IID_IBasicAudio", m_pBasicAudio);
    m_nState = 1;
    return true;
}

// Needs a successful Init, since the graph pointer is used unchecked. A name that cannot be
// converted, for example one too long for the buffer, takes the same logged failure path as a file
// the graph cannot render.
bool DirectShowObject::Open(const std::string& name)
{
    WCHAR path[MAX_PATH + 1] = {};
    HRESULT hr = S_OK;
    if (!MultiByteToWideChar(CP_ACP, 0, name.c_str(), -1, path, MAX_PATH + 1))
        hr = HRESULT_FROM_WIN32(GetLastError());
    else
        hr = m_pGraphBuilder->RenderFile(path, nullptr);
    if (FAILED(hr))
    {
        g_Log.Print("m_pGraphBuilder->RenderFile FAILED: %x\n", unsigned(hr));
        return false;
    }
    // A file with pictures opens no window.
    IVideoWindow* window = nullptr;
    if (SUCCEEDED(
            m_pGraphBuilder->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window))))
    {
        window->put_AutoShow(OAFALSE);
        window->Release();
    }
    return true;
}

void DirectShowObject::Play(bool looping)
{
    if (!m_pMediaControl)
        return;
    EnterCriticalSection(&m_Lock);
    // Starting a playing track begins it again from the start, as Stop rewinds. Stop enters the
    // lock this thread already holds, which a critical section allows.
    if (m_nState == 2)
        Stop();
    // Must come before the graph runs: afterwards, a leftover EC_COMPLETE would look to Run like
    // the end of the new playback.
    DropPendingEvents();
    HRESULT hr = m_pMediaControl->Run();
    if (FAILED(hr))
    {
        g_Log.Print("m_pMediaControl->Run FAILED: %x\n", unsigned(hr));
        LeaveCriticalSection(&m_Lock);
        return;
    }
    m_bLooping = looping;
    m_nState = 2;
    LeaveCriticalSection(&m_Lock);
    // The state is already 2 here, so a woken Run goes on to wait for graph events instead of
    // waiting for another wake.
    ResumeThread();
}

// True also when the track was stopped already. If the graph refuses, the state stays as it was
// and the position is not rewound, so IsPlaying still reports a playing track.
bool DirectShowObject::Stop()
{
    if (!m_pMediaControl)
        return false;
    EnterCriticalSection(&m_Lock);
    bool stopped = true;
    if (m_nState != 1)
    {
        HRESULT hr = m_pMediaControl->Stop();
        if (FAILED(hr))
        {
            g_Log.Print("m_pMediaControl->Stop FAILED: %x\n", unsigned(hr));
            stopped = false;
        }
        else
        {
            Rewind();
            m_nState = 1;
        }
    }
    LeaveCriticalSection(&m_Lock);
    return stopped;
}

void DirectShowObject::Rewind()
{
    if (!m_pMediaPosition)
        return;
    HRESULT hr = m_pMediaPosition->put_CurrentPosition(0);
    if (FAILED(hr))
        g_Log.Print("m_pMediaPosition->put_CurrentPosition FAILED: %x\n", unsigned(hr));
}

bool DirectShowObject::SetVolume(int percent)
{
    if (!m_pBasicAudio)
        return false;
    // While muted, the new volume is only remembered, and ToggleMute applies it later: muted at 80
    // and then set to 30, the track comes back at 30.
    if (m_bMuted)
    {
        m_nSavedVolume = percent;
        return true;
    }
    HRESULT hr = m_pBasicAudio->put_Volume(VolumeToDirectSound(percent));
    if (FAILED(hr))
    {
        g_Log.Print("m_pBasicAudio->put_Volume FAILED: %x\n", unsigned(hr));
        return false;
    }
    return true;
}

void DirectShowObject::ToggleMute()
{
    if (!m_pBasicAudio)
        return;
    HRESULT hr = S_OK;
    if (m_bMuted)
    {
        hr = m_pBasicAudio->put_Volume(VolumeToDirectSound(m_nSavedVolume));
        m_bMuted = 0;
    }
    else
    {
        long volume = 0;
        HRESULT got = m_pBasicAudio->get_Volume(&volume);
        if (FAILED(got))
            g_Log.Print("m_pBasicAudio->get_Volume FAILED: %x\n", unsigned(got));
        // Stored as a percentage, the unit SetVolume stores while muted, so unmuting converts both
        // the same way. A failed read stores 0.
        m_nSavedVolume = SUCCEEDED(got) ? DirectSoundToVolume(volume) : 0;
        // The lowest volume DirectShow takes, which is silence; the graph keeps running and its
        // position advances.
        hr = m_pBasicAudio->put_Volume(-10000);
        m_bMuted = 1;
    }
    if (FAILED(hr))
        g_Log.Print("m_pBasicAudio->put_Volume FAILED: %x\n", unsigned(hr));
}

float DirectShowObject::GetPosition()
{
    if (!m_pMediaPosition)
        return 0;
    // REFTIME is a double counting seconds. A result of 0 can mean the start of the track, no
    // position interface or a failed query.
    REFTIME position = 0;
    HRESULT hr = m_pMediaPosition->get_CurrentPosition(&position);
    if (FAILED(hr))
    {
        g_Log.Print("m_pMediaPosition->get_CurrentPosition FAILED: %x\n", unsigned(hr));
        return 0;
    }
    return static_cast<float>(position);
}

float DirectShowObject::GetDuration()
{
    if (!m_pMediaPosition)
        return 0;
    REFTIME duration = 0;
    HRESULT hr = m_pMediaPosition->get_Duration(&duration);
    if (FAILED(hr))
    {
        g_Log.Print("m_pMediaPosition->get_Duration FAILED: %x\n", unsigned(hr));
        return 0;
    }
    return static_cast<float>(duration);
}

void DirectShowObject::DropPendingEvents()
{
    if (!m_pMediaEvent)
        return;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    // The zero timeout makes GetEvent return at once when the queue is empty, which ends the loop.
    // Each event fetched has its parameters freed, as they may own memory.
    while (m_pMediaEvent->GetEvent(&code, &first, &second, 0) == S_OK)
        m_pMediaEvent->FreeEventParams(code, first, second);
}

// When looping, the seek alone restarts the music: the graph was never stopped and the state stays
// 2. Otherwise Stop halts the graph and sets state 1. The lock spans both steps, so a Play from
// another thread cannot fall between them.
void DirectShowObject::OnComplete()
{
    EnterCriticalSection(&m_Lock);
    Rewind();
    if (!m_bLooping)
        Stop();
    LeaveCriticalSection(&m_Lock);
}

DWORD DirectShowObject::Run()
{
    if (!m_pMediaEvent)
        return 0;
    OAEVENT graphEvent = 0;
    HRESULT hr = m_pMediaEvent->GetEventHandle(&graphEvent);
    if (FAILED(hr))
    {
        g_Log.Print("m_pMediaEvent->GetEventHandle FAILED: %x\n", unsigned(hr));
        return 0;
    }
    // The quit event comes first because the wait reports the lowest signalled index, so quitting
    // wins when both are set. The graph owns the second handle, which is therefore not closed
    // here.
    HANDLE handles[2] = {GetQuitEvent(), reinterpret_cast<HANDLE>(graphEvent)};
    for (;;)
    {
        // Checked on each pass, so after a stop the thread sleeps in WaitForWake rather than on
        // graph events, and ends when that returns false.
        if (m_nState != 2)
        {
            if (!WaitForWake())
                return 0;
            continue;
        }
        // Anything but the graph's event, a failed wait included, ends the thread.
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1)
            return 0;
        long code = 0;
        LONG_PTR first = 0, second = 0;
        // One signal can stand for several queued events, so the queue is emptied before waiting
        // again.
        while (m_pMediaEvent->GetEvent(&code, &first, &second, 0) == S_OK)
        {
            // Freed before the code is examined, which works because code is a plain number and
            // the parameters are not used afterwards.
            m_pMediaEvent->FreeEventParams(code, first, second);
            if (code == EC_COMPLETE)
                OnComplete();
            else if (code == EC_USERABORT || code == EC_ERRORABORT)
            {
                // The graph gave up: the track counts as stopped, so the player moves on.
                g_Log.Print("m_pMediaEvent->GetEvent FAILED: %x\n", unsigned(code));
                Stop();
                return 0;
            }
        }
    }
}
