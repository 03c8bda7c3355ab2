// FrameRecording: the state, stream, shader, texture, constant and draw calls of one frame as a
// list that plays them again, in order, straight on a device.
#pragma once

#include <d3d9.h>
#include <functional>
#include <map>
#include <string>
#include <vector>

class FrameRecording
{
public:
    using Call = std::function<void(IDirect3DDevice9*)>;

    FrameRecording() = default;
    FrameRecording(const FrameRecording&) = delete;
    FrameRecording& operator=(const FrameRecording&) = delete;
    ~FrameRecording() { Clear(); }

    void Add(Call call) { m_Calls.push_back(std::move(call)); }
    void AddDraw(Call call, UINT primitives)
    {
        m_Calls.push_back(std::move(call));
        ++m_nDraws;
        m_nPrimitives += primitives;
    }
    // Keeps the object alive for as long as a recorded call may use it.
    void Hold(IUnknown* object);
    // A device call the list leaves out: a query, a resource's creation or filling.
    void CountOtherCall(const char* name) { ++m_OtherCalls[name]; }
    // The frame's present was recorded: the list holds a whole frame.
    void MarkComplete() { m_bComplete = true; }

    void Replay(IDirect3DDevice9* device) const
    {
        for (const Call& call : m_Calls)
            call(device);
    }
    // Forgets every call and lets go of the held objects.
    void Clear();

    bool IsComplete() const { return m_bComplete; }
    size_t GetCallCount() const { return m_Calls.size(); }
    size_t GetDrawCount() const { return m_nDraws; }
    size_t GetPrimitiveCount() const { return m_nPrimitives; }
    // How often each left-out call was made, by name.
    const std::map<std::string, size_t>& GetOtherCalls() const { return m_OtherCalls; }

private:
    std::vector<Call> m_Calls;
    std::vector<IUnknown*> m_Held;
    size_t m_nDraws = 0;
    size_t m_nPrimitives = 0;
    std::map<std::string, size_t> m_OtherCalls;
    bool m_bComplete = false;
};
