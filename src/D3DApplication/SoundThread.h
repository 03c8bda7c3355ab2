// CThreadT and CThreadImpl: the music engines' worker threads. A thread is made suspended and
// first runs when its track plays; an idle thread waits on its wake event, so a wake that comes
// between its last look at the state and its wait is kept, and every wait also ends on the quit
// event, so an owner can end and join its thread before it lets go of what the thread uses.
#pragma once

#include <windows.h>

#include <atomic>

class CThreadT
{
public:
    virtual ~CThreadT()
    {
        if (m_hThread)
            CloseHandle(m_hThread);
    }
    virtual HANDLE GetThreadHandle() const { return m_hThread; }

protected:
    HANDLE m_hThread = nullptr;
    DWORD m_dwThreadId = 0;
};

// Derived classes provide DWORD Run() and call EndThread() first in their destructors.
template <class Derived> class CThreadImpl : public CThreadT
{
public:
    CThreadImpl()
        : m_hWake(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          m_hQuit(CreateEventA(nullptr, TRUE, FALSE, nullptr))
    {
        CreateWorker();
    }
    ~CThreadImpl() override
    {
        EndThread();
        CloseHandle(m_hWake);
        CloseHandle(m_hQuit);
    }
    CThreadImpl(const CThreadImpl&) = delete;
    CThreadImpl& operator=(const CThreadImpl&) = delete;

    // Lets the thread run: the first time out of its creation suspension, later by waking it
    // from its idle wait. A thread that has ended (or is ending) is replaced by a new one.
    void ResumeThread()
    {
        if (!m_hThread || m_bEnding || WaitForSingleObject(m_hThread, 0) == WAIT_OBJECT_0)
            ReplaceWorker();
        if (!m_hThread)
            return;
        if (!m_bResumed)
        {
            m_bResumed = true;
            ::ResumeThread(m_hThread);
        }
        SetEvent(m_hWake);
    }

    // Asks the thread to quit and waits until it has; safe to call more than once.
    void EndThread()
    {
        if (!m_hThread)
            return;
        SetEvent(m_hQuit);
        if (!m_bResumed)
        {
            m_bResumed = true;
            ::ResumeThread(m_hThread);
        }
        WaitForSingleObject(m_hThread, INFINITE);
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }

    bool IsThreadRunning() const
    {
        return m_hThread && !m_bEnding && WaitForSingleObject(m_hThread, 0) == WAIT_TIMEOUT;
    }

protected:
    // The idle wait: false when the thread is to quit.
    bool WaitForWake()
    {
        HANDLE handles[2] = {m_hQuit, m_hWake};
        return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1;
    }
    // A pause that ends early on quit: false when the thread is to quit.
    bool SleepUnlessQuit(DWORD milliseconds)
    {
        return WaitForSingleObject(m_hQuit, milliseconds) == WAIT_TIMEOUT;
    }
    bool QuitRequested() const { return WaitForSingleObject(m_hQuit, 0) == WAIT_OBJECT_0; }
    HANDLE GetQuitEvent() const { return m_hQuit; }
    // Called by a loop that is about to leave, under the lock that its owner's start takes, so
    // that a start seen after it makes a new thread rather than waking one that is gone.
    void MarkEnding() { m_bEnding = true; }

private:
    static DWORD WINAPI ThreadProc(void* parameter)
    {
        auto* self = static_cast<Derived*>(parameter);
        const DWORD result = self->Run();
        self->m_bEnding = true;
        return result;
    }

    void CreateWorker()
    {
        m_bEnding = false;
        m_bResumed = false;
        m_hThread = CreateThread(nullptr, 0, &ThreadProc, static_cast<Derived*>(this),
                                 CREATE_SUSPENDED, &m_dwThreadId);
    }

    void ReplaceWorker()
    {
        if (m_hThread)
        {
            WaitForSingleObject(m_hThread, INFINITE);
            CloseHandle(m_hThread);
            m_hThread = nullptr;
        }
        if (QuitRequested())
            return;
        ResetEvent(m_hWake);
        CreateWorker();
    }

    HANDLE m_hWake;
    HANDLE m_hQuit;
    bool m_bResumed = false;
    std::atomic<bool> m_bEnding{false};
};
