// CarEngineSound: what the traffic needs of a car's looping engine sound -- its pitch follows the
// car's speed once a frame -- so that the traffic runs without a sound device and tests can
// listen.
#pragma once

#include <cstdint>

class CarEngineSound
{
public:
    virtual ~CarEngineSound() = default;

    virtual void Stop() = 0;
    // False when the sound's file did not load: it stays quiet.
    virtual bool HasBuffer() const = 0;
    virtual void SetFrequency(uint32_t hertz) = 0;
    virtual bool IsPlaying() const = 0;
    // Paused for lying out of hearing range; it restarts by itself when heard again.
    virtual bool IsSuspended() const = 0;
    virtual void PlayLooping() = 0;
};
