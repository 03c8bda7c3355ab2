// Tests of the particle update thread: the mode switch between the main thread and the worker,
// the worker's pacing, a refused worker, and that a fill never sees a half-written particle.
#include "RenderFeatures/ParticleUpdateThread.h"

#include "Utils/Log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <system_error>
#include <vector>

namespace
{
struct Step
{
    float seconds;
    std::thread::id thread;
};

// Records every advance; reads go through the thread's lock like a fill would.
class ParticleUpdateThreadTest : public ::testing::Test
{
protected:
    std::vector<Step> steps;
    ParticleUpdateThread thread{[this](float seconds) {
        steps.push_back({seconds, std::this_thread::get_id()});
    }};

    std::vector<Step> Steps()
    {
        auto lock = thread.Lock();
        return steps;
    }

    size_t MainThreadSteps()
    {
        size_t n = 0;
        for (const Step& step : Steps())
            n += step.thread == std::this_thread::get_id();
        return n;
    }

    // Waits (without a time limit the test depends on) until the worker has advanced n times.
    void WaitForSteps(size_t n)
    {
        while (Steps().size() < n)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
};

TEST_F(ParticleUpdateThreadTest, ModeSwitchBetweenMainThreadAndWorker)
{
    thread.SetInterval(0.05f);
    thread.FrameUpdate(false, 0.25f);
    ASSERT_EQ(1u, steps.size());
    EXPECT_EQ(0.25f, steps[0].seconds);
    EXPECT_EQ(std::this_thread::get_id(), steps[0].thread);
    EXPECT_FALSE(thread.IsRunning());

    // The frame that starts the worker does no advance of its own; the worker's first advance is
    // by 0, its second covers the whole first interval.
    thread.FrameUpdate(true, 0.25f);
    EXPECT_TRUE(thread.IsRunning());
    WaitForSteps(3);
    std::vector<Step> seen = Steps();
    EXPECT_EQ(0.0f, seen[1].seconds);
    EXPECT_GE(seen[2].seconds, 0.049f);
    EXPECT_NE(std::this_thread::get_id(), seen[1].thread);
    const std::thread::id firstWorker = seen[1].thread;

    // A threaded frame while the worker runs does nothing on the main thread.
    const size_t mainBefore = MainThreadSteps();
    thread.FrameUpdate(true, 0.25f);
    EXPECT_EQ(mainBefore, MainThreadSteps());

    // Switching off joins the worker, then the same frame advances on the main thread.
    thread.FrameUpdate(false, 0.125f);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(0.125f, steps.back().seconds);
    EXPECT_EQ(std::this_thread::get_id(), steps.back().thread);
    const size_t afterStop = steps.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_EQ(afterStop, Steps().size());

    // Back on: a new worker, starting again from 0.
    thread.FrameUpdate(true, 0.25f);
    WaitForSteps(afterStop + 1);
    seen = Steps();
    EXPECT_EQ(0.0f, seen[afterStop].seconds);
    EXPECT_NE(firstWorker, seen[afterStop].thread);
    EXPECT_NE(std::this_thread::get_id(), seen[afterStop].thread);
    thread.Stop();
    EXPECT_FALSE(thread.IsRunning());
}

// The owner's clock may run fast or slow: the worker's real seconds follow its speed, while the
// main thread's frame time already carries it.
TEST_F(ParticleUpdateThreadTest, TheWorkersSecondsFollowTheOwnersClockSpeed)
{
    thread.SetInterval(0.05f);
    thread.SetWorkerSpeed(3);
    thread.FrameUpdate(false, 0.25f);
    thread.FrameUpdate(true, 0.25f);
    WaitForSteps(3);
    thread.Stop();
    const std::vector<Step> seen = Steps();
    EXPECT_EQ(0.25f, seen[0].seconds);
    EXPECT_EQ(0.0f, seen[1].seconds);
    EXPECT_GE(seen[2].seconds, 3 * 0.049f);
}

// Without frames (a paused wallpaper) the worker rests; the next frame wakes it, and it goes on
// without making up the time it rested.
TEST_F(ParticleUpdateThreadTest, TheWorkerRestsWhileNoFrameComes)
{
    thread.SetInterval(0.01f);
    thread.SetIdleAfter(0.05f);
    thread.FrameUpdate(true, 0.25f);
    WaitForSteps(2);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const size_t resting = Steps().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(resting, Steps().size());

    thread.FrameUpdate(true, 0.25f);
    WaitForSteps(resting + 2);
    thread.Stop();
    const std::vector<Step> seen = Steps();
    for (size_t i = resting; i < seen.size(); ++i)
        EXPECT_LT(seen[i].seconds, 0.2f) << "advance " << i;
}

TEST_F(ParticleUpdateThreadTest, RefusedWorkerIsLoggedAndTheFrameAdvances)
{
    thread.SetThreadStarter(
        [](std::function<void()>) -> std::thread {
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        });
    const size_t logMark = g_Log.GetText().size();
    thread.FrameUpdate(true, 0.5f);
    thread.FrameUpdate(true, 0.25f);
    EXPECT_FALSE(thread.IsRunning());
    ASSERT_EQ(2u, steps.size());
    EXPECT_EQ(0.5f, steps[0].seconds);
    EXPECT_EQ(0.25f, steps[1].seconds);
    EXPECT_NE(std::string::npos,
              g_Log.GetText().find("Failed to create the particle update thread", logMark));
}

// A worker at interval 0 grows and rewrites its records as fast as it can; every fill under the
// lock must see whole records only.
TEST(ParticleUpdateThreadRace, FillNeverSeesATornParticle)
{
    struct Drop
    {
        float x, y, z, age;
    };
    std::vector<Drop> drops;
    float time = 0;
    ParticleUpdateThread thread(
        [&](float seconds)
        {
            time += seconds + 1.0f;
            if (drops.size() < 4096)
                drops.push_back({time, time, time, time});
            else
                drops.clear();
            for (Drop& drop : drops)
                drop = {time, time, time, time};
        });
    thread.SetInterval(0);
    thread.FrameUpdate(true, 0);
    // Fills go on until enough of them have met the worker's records.
    size_t torn = 0, filled = 0;
    for (int fills = 0; fills < 2000;)
    {
        auto lock = thread.Lock();
        if (drops.empty())
            continue;
        ++fills;
        const float first = drops[0].x;
        for (const Drop& drop : drops)
        {
            torn += drop.x != first || drop.y != first || drop.z != first || drop.age != first;
            ++filled;
        }
    }
    thread.Stop();
    EXPECT_EQ(0u, torn);
    EXPECT_GT(filled, 0u);
}
} // namespace
