// The update thread a particle system carries: it advances the particles either on the main
// thread once a frame or on a worker of its own that runs at its own pace while the frame draws.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

class ParticleUpdateThread
{
public:
    // Advances the particles by the given seconds; called with the lock held.
    using Advance = std::function<void(float seconds)>;
    // Creates the worker running the given procedure; throws std::system_error when the
    // platform refuses.
    using ThreadStarter = std::function<std::thread(std::function<void()>)>;

    explicit ParticleUpdateThread(Advance advance);
    ~ParticleUpdateThread();
    ParticleUpdateThread(const ParticleUpdateThread&) = delete;
    ParticleUpdateThread& operator=(const ParticleUpdateThread&) = delete;

    // The mode switch at the start of a frame. Unthreaded (or when the worker cannot be
    // created) the particles advance here by the frame's elapsed seconds.
    void FrameUpdate(bool threaded, float frameElapsed);
    // Ends a running worker; the main thread waits until it has noticed.
    void Stop();
    bool IsRunning() const { return m_Worker.joinable(); }

    // The worker's minimum period in seconds; 0 or less advances without sleeping.
    void SetInterval(float seconds) { m_Interval = seconds; }
    float GetInterval() const { return m_Interval; }
    // The worker's seconds are real time times this speed (the owner's clock speed); the main
    // thread's advance is given the frame's time as it stands.
    void SetWorkerSpeed(float speed) { m_WorkerSpeed = speed; }
    // After this many seconds without a frame the worker stops advancing until the next one.
    void SetIdleAfter(float seconds) { m_IdleAfter = seconds; }

    // Held around each advance; the drawing holds it around each fill, and setters that write
    // what the advance reads take it too.
    std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(m_Mutex); }

    void SetThreadStarter(ThreadStarter starter) { m_StartThread = std::move(starter); }

private:
    void WorkerProc();
    // False when a stop came first.
    bool WaitForFrame(unsigned framesSeen);
    void AdvanceLocked(float seconds);

    Advance m_Advance;
    ThreadStarter m_StartThread;
    std::thread m_Worker;
    std::mutex m_Mutex;
    std::atomic<bool> m_StopRequested{false};
    std::atomic<float> m_Interval{0.03f};
    std::atomic<float> m_WorkerSpeed{1.0f};
    std::atomic<float> m_IdleAfter{1.0f};
    std::atomic<unsigned> m_FrameCount{0};
};
