// The particle update thread: the mode switch run each frame and the worker's paced loop.
#include "RenderFeatures/ParticleUpdateThread.h"

#include "Utils/Log.h"

#include <chrono>
#include <system_error>

ParticleUpdateThread::ParticleUpdateThread(Advance advance)
    : m_Advance(std::move(advance)),
      m_StartThread([](std::function<void()> proc) { return std::thread(std::move(proc)); })
{
}

ParticleUpdateThread::~ParticleUpdateThread()
{
    Stop();
}

void ParticleUpdateThread::FrameUpdate(bool threaded, float frameElapsed)
{
    ++m_FrameCount;
    if (threaded && !IsRunning())
    {
        m_StopRequested = false;
        try
        {
            m_Worker = m_StartThread([this] { WorkerProc(); });
        }
        catch (const std::system_error& error)
        {
            // Without a worker the particles still move, only on the frame's time.
            g_Log.Print("Failed to create the particle update thread: %s\n", error.what());
        }
    }
    if (threaded && IsRunning())
        return;
    Stop();
    AdvanceLocked(frameElapsed);
}

void ParticleUpdateThread::Stop()
{
    if (!IsRunning())
        return;
    m_StopRequested = true;
    m_Worker.join();
}

void ParticleUpdateThread::AdvanceLocked(float seconds)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_Advance(seconds);
}

void ParticleUpdateThread::WorkerProc()
{
    using Clock = std::chrono::steady_clock;
    // t0 is taken when the previous wait ended, so the advance's own time is part of the
    // interval and advances start about every interval.
    Clock::time_point t0 = Clock::now();
    Clock::duration elapsed = Clock::duration::zero();
    unsigned framesSeen = m_FrameCount;
    Clock::time_point lastFrame = t0;
    if (m_StopRequested)
        return;
    for (;;)
    {
        AdvanceLocked(std::chrono::duration<float>(elapsed).count() * m_WorkerSpeed);
        const auto interval = std::chrono::nanoseconds(static_cast<long long>(m_Interval * 1e9));
        Clock::time_point now = Clock::now();
        while (now < t0 + interval)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            now = Clock::now();
        }
        if (m_StopRequested)
            return;
        if (m_FrameCount != framesSeen)
        {
            framesSeen = m_FrameCount;
            lastFrame = now;
        }
        else if (now - lastFrame > std::chrono::duration<float>(m_IdleAfter.load()))
        {
            // No frame draws the particles (a paused wallpaper, a monitor switched off): the
            // worker rests until the next one and goes on from where it stood.
            if (!WaitForFrame(framesSeen))
                return;
            framesSeen = m_FrameCount;
            now = lastFrame = t0 = Clock::now();
        }
        elapsed = now - t0;
        t0 = now;
    }
}

bool ParticleUpdateThread::WaitForFrame(unsigned framesSeen)
{
    while (m_FrameCount == framesSeen)
    {
        if (m_StopRequested)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return !m_StopRequested;
}
