// FrameRecording: the held objects of a recorded frame.
#include "Support/FrameRecording.h"

void FrameRecording::Hold(IUnknown* object)
{
    if (!object)
        return;
    object->AddRef();
    m_Held.push_back(object);
}

void FrameRecording::Clear()
{
    m_Calls.clear();
    for (IUnknown* object : m_Held)
        object->Release();
    m_Held.clear();
    m_nDraws = m_nPrimitives = 0;
    m_OtherCalls.clear();
    m_bComplete = false;
}
