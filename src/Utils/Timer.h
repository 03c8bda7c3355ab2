// The clock family: raw clocks over the performance counter and the multimedia timer, the
// global application clock (real or the testing mode's deterministic one) and local timers.
#pragma once

#include <cstdint>
#include <ctime>
#include <windows.h>

// 0: real time; 1: the testing mode's deterministic clock. Set before the first clock is made.
extern int g_TimeMode;

class CTimer
{
public:
    virtual ~CTimer() = default;
    virtual void SetSpeed(float) {}
    virtual float GetSpeed() { return 0; }
    virtual void Update() {}
    virtual double GetTime() = 0;
    virtual void SetTime(float) {}
    virtual float GetElapsedTime() { return 0; }
    virtual float GetAverageFrameTime() { return 0; }
    virtual void SetElapsedTime(float) {}
    virtual void Pause() {}
    virtual void Resume() {}
};

CTimer* GetGlobalTimer();
void GetAppLocalTime(SYSTEMTIME* time);
time_t GetAppTime();

class CQueryPerformanceTimer : public CTimer
{
public:
    CQueryPerformanceTimer();
    double GetTime() override;
    void SetTime(float t) override;

private:
    int64_t ReadCounter() const;

    int64_t m_nStart = 0;
    int64_t m_nFrequency = 1000;
    double m_fSecondsPerCount = 0.001;
    float m_fOffset = 0;
};

class CMultimediaTimer : public CTimer
{
public:
    CMultimediaTimer();
    double GetTime() override;
    void SetTime(float t) override;
    void SetSpeed(float speed) override { m_fSpeed = speed; }

private:
    int32_t Read() const;

    int32_t m_nStart = 0;
    uint32_t m_nPeriod = 1;
    float m_fOffset = 0;
    float m_fSpeed = 1.0f;
};

// The application clock: it moves only on Update, once per drawn frame, so every reader sees
// one time per frame. Readings stay in double precision: a wallpaper runs for days.
template <class RawClock> class CGlobalRealTimer : public CTimer
{
public:
    CGlobalRealTimer() { m_fLastRaw = m_Raw.GetTime(); }

    void SetSpeed(float speed) override { m_fSpeed = speed; }
    float GetSpeed() override { return static_cast<float>(m_fSpeed); }
    void Update() override
    {
        if (m_bPaused)
            return;
        double reading = m_Raw.GetTime();
        ++m_nFrameCount;
        m_fElapsed = (reading - m_fLastRaw) * m_fSpeed;
        m_fLastRaw = reading;
        m_fTime += m_fElapsed;
    }
    double GetTime() override { return m_fTime; }
    void SetTime(float t) override
    {
        m_fElapsed = 0;
        m_fTime = t;
        m_fAveragingBase = t;
        m_fLastRaw = m_Raw.GetTime();
        m_nFrameCount = 0;
        m_fPauseReading = 0;
    }
    float GetElapsedTime() override { return static_cast<float>(m_fElapsed); }
    void SetElapsedTime(float elapsed) override { m_fElapsed = elapsed; }
    float GetAverageFrameTime() override
    {
        if (m_nFrameCount == 0)
            return 0;
        return static_cast<float>((m_fTime - m_fAveragingBase) / m_nFrameCount);
    }
    void Pause() override
    {
        m_bPaused = true;
        m_fElapsed = 0;
        m_fPauseReading = m_Raw.GetTime();
    }
    void Resume() override
    {
        m_bPaused = false;
        m_fLastRaw = m_Raw.GetTime();
    }

    bool IsPaused() const { return m_bPaused; }
    RawClock& GetRawClock() { return m_Raw; }

private:
    double m_fSpeed = 1.0;
    double m_fTime = 0;
    double m_fLastRaw = 0;
    double m_fElapsed = 0;
    RawClock m_Raw;
    double m_fPauseReading = 0;
    bool m_bPaused = false;
    uint32_t m_nFrameCount = 0;
    double m_fAveragingBase = 0;
};

class CGlobalDebugTimer : public CTimer
{
public:
    void SetSpeed(float step) override { m_fStep = step; }
    void Update() override { m_fTime += m_fStep; }
    double GetTime() override { return m_fTime; }
    void SetTime(float t) override { m_fTime = t; }
    float GetElapsedTime() override { return static_cast<float>(m_fStep); }

private:
    double m_fStep = 0.01f;
    double m_fTime = 0;
};

// Follows the global clock at its own speed from its own starting point.
class CLocalTimer : public CTimer
{
public:
    explicit CLocalTimer(CTimer* global = GetGlobalTimer());

    void SetSpeed(float speed) override;
    float GetSpeed() override { return m_fSpeed; }
    double GetTime() override;
    void SetTime(float t) override;
    float GetElapsedTime() override { return m_pGlobal->GetElapsedTime() * m_fSpeed; }
    float GetAverageFrameTime() override { return m_pGlobal->GetAverageFrameTime() * m_fSpeed; }

protected:
    float m_fSpeed = 1.0f;
    double m_fTime = 0;
    double m_fLastGlobal = 0;
    CTimer* m_pGlobal;
};

// A local timer whose new speed also covers the global advance since it was last read.
class CAdjustableLocalTimer : public CLocalTimer
{
public:
    using CLocalTimer::CLocalTimer;
    void SetSpeed(float speed) override { m_fSpeed = speed; }
    float GetAverageFrameTime() override { return 0; }
};
