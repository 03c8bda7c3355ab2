// CarEngineSoundObject: the traffic's engine operations on the sound object's buffer.
#include "city/CarEngineSoundObject.h"

#include "D3DApplication/SoundObject.h"

void CarEngineSoundObject::Stop()
{
    m_pSound->Stop();
}

bool CarEngineSoundObject::HasBuffer() const
{
    return m_pSound->m_pDSBuffer != nullptr;
}

void CarEngineSoundObject::SetFrequency(uint32_t hertz)
{
    // The traffic keeps the pitch within the device's range; a refusal leaves the last pitch,
    // and the next frame tries again.
    if (m_pSound->m_pDSBuffer)
        m_pSound->m_pDSBuffer->SetFrequency(hertz);
}

bool CarEngineSoundObject::IsPlaying() const
{
    return m_pSound->IsPlaying();
}

void CarEngineSoundObject::PlayLooping()
{
    m_pSound->PlayBuffer(true);
}
