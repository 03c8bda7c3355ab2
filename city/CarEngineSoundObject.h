// CarEngineSoundObject: a car's engine sound played by a scene sound object, whose pitch the
// traffic sets every frame.
#pragma once

#include "city/CarEngineSound.h"

class SoundObject;

class CarEngineSoundObject : public CarEngineSound
{
public:
    // The application's sound list owns the sound; it outlives the traffic.
    explicit CarEngineSoundObject(SoundObject* sound) : m_pSound(sound) {}

    void Stop() override;
    bool HasBuffer() const override;
    void SetFrequency(uint32_t hertz) override;
    bool IsPlaying() const override;
    // The sound objects stop for nothing but a Stop: an engine is never merely suspended.
    bool IsSuspended() const override { return false; }
    void PlayLooping() override;

    SoundObject* GetSound() const { return m_pSound; }

private:
    SoundObject* m_pSound;
};
