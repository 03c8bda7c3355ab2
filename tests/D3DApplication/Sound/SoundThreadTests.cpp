// The music engines' worker threads: a wake is never lost, a thread that ended is replaced by
// the next start, and ending a thread waits for it.
#include "D3DApplication/SoundThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
// Counts its wakes, spends a while on each, and leaves after a set number of them.
class CountingThread : public CThreadImpl<CountingThread>
{
public:
    explicit CountingThread(int wakesPerRun, DWORD busyMs = 0)
        : m_nWakesPerRun(wakesPerRun), m_dwBusyMs(busyMs)
    {
    }
    ~CountingThread() override { EndThread(); }

    DWORD Run()
    {
        ++runs;
        for (int i = 0; i < m_nWakesPerRun; ++i)
        {
            if (!WaitForWake())
                return 0;
            ++wakes;
            Sleep(m_dwBusyMs);
        }
        MarkEnding();
        return 0;
    }

    std::atomic<int> runs{0};
    std::atomic<int> wakes{0};

private:
    int m_nWakesPerRun;
    DWORD m_dwBusyMs;
};

bool WaitFor(const std::atomic<int>& value, int expected)
{
    for (int i = 0; i < 200 && value != expected; ++i)
        Sleep(5);
    return value == expected;
}

TEST(SoundThreadTest, AWakeWhileTheThreadIsBusyIsKept)
{
    CountingThread thread(10, 100);
    EXPECT_EQ(0, thread.runs);
    thread.ResumeThread();
    ASSERT_TRUE(WaitFor(thread.wakes, 1));
    // The thread is busy with its first wake: the second must still be seen.
    thread.ResumeThread();
    EXPECT_TRUE(WaitFor(thread.wakes, 2));
    EXPECT_EQ(1, thread.runs);
}

TEST(SoundThreadTest, AStartAfterTheThreadEndedMakesANewOne)
{
    CountingThread thread(1);
    thread.ResumeThread();
    ASSERT_TRUE(WaitFor(thread.wakes, 1));
    thread.ResumeThread();
    EXPECT_TRUE(WaitFor(thread.wakes, 2));
    EXPECT_EQ(2, thread.runs);
}

TEST(SoundThreadTest, EndingAThreadThatNeverRanWaitsForIt)
{
    auto* thread = new CountingThread(5);
    HANDLE handle = nullptr;
    DuplicateHandle(GetCurrentProcess(), thread->GetThreadHandle(), GetCurrentProcess(), &handle,
                    SYNCHRONIZE, FALSE, 0);
    delete thread;
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(handle, 0));
    CloseHandle(handle);
}
} // namespace
