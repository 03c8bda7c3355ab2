// The two buffer pools: placing logical buffers, growing and refilling the shared Direct3D
// buffers, and releasing them before a device reset.
#include "Graphics/BufferManager.h"

#include "Graphics/DeviceStateCache.h"
#include "Utils/DXErrorName.h"
#include "Utils/Log.h"

#include <algorithm>
#include <cstring>

// Grow prints this text when it cannot create a buffer. It is a plain string, so the numbers in it
// do not follow a change of the template arguments.
const char* const BufferTraits<IB>::kUpdateName =
    "CBufferManager<struct IDirect3DIndexBuffer9 *,enum _D3DFORMAT,1000000,40000>::TBufferInfo::"
    "UpdateManagedBuffers";
const char* const BufferTraits<VB>::kUpdateName =
    "CBufferManager<struct IDirect3DVertexBuffer9 *,unsigned long,4294967295,5000>::TBufferInfo::"
    "UpdateManagedBuffers";

// The vertex size follows from the format flags: D3DFVF_XYZ | D3DFVF_DIFFUSE is three floats and a
// colour, 16 bytes.
UINT BufferTraits<VB>::ElementSize(DWORD fvf)
{
    return D3DXGetFVFVertexSize(fvf);
}

#define BUFFER_MANAGER_TEMPLATE                                                                    \
    template <class TBuffer, class TFormat, unsigned MaxSize, unsigned MinSize>
#define BUFFER_MANAGER CBufferManager<TBuffer, TFormat, MaxSize, MinSize>

// The contents start as zeros in system memory, and no Direct3D buffer is made yet. Incomplete
// elements are not counted: 100 bytes of 32-byte vertices give 3. Members are initialised in the
// order of their declaration, so m_nElementSize must be declared before m_nElementCount, which is
// computed from it.
BUFFER_MANAGER_TEMPLATE
BUFFER_MANAGER::CManagedBuffer::CManagedBuffer(CBufferManager* manager, UINT byteSize,
                                               TFormat format, DWORD usage, D3DPOOL pool,
                                               bool ownBuffer, const std::string& name)
    : m_Data(byteSize, 0), m_pManager(manager), m_bOwnBuffer(ownBuffer), m_Format(format),
      m_nUsage(usage), m_Pool(pool), m_nElementSize(Traits::ElementSize(format)),
      m_nElementCount(m_nElementSize ? byteSize / m_nElementSize : 0), m_strName(name)
{
}

// Returns the system memory copy, not the Direct3D buffer. Asking for write access marks the copy
// as newer; the caller writes and then calls Update. Writing through an old pointer after that
// Update goes unnoticed until GetData(true) is called again.
BUFFER_MANAGER_TEMPLATE
BYTE* BUFFER_MANAGER::CManagedBuffer::GetData(bool forWriting)
{
    if (forWriting)
        m_bUploaded = false;
    return m_Data.data();
}

// Refreshes the whole shared buffer, so stale neighbours are uploaded by the same call. If the
// shared entry no longer exists, nothing happens.
BUFFER_MANAGER_TEMPLATE
void BUFFER_MANAGER::CManagedBuffer::Update()
{
    if (m_bUploaded)
        return;
    if (std::shared_ptr<TBufferInfo> shared = m_SharedBuffer.lock())
        shared->UpdateManagedBuffers();
}

// The capacity is taken out of the statistics before it is cleared, which balances what Grow
// added. With no buffer the capacity is 0, so a repeated call changes nothing. The logical buffers
// still hold the old pointer afterwards; the caller must replace it or call ForgetDeviceBuffer.
BUFFER_MANAGER_TEMPLATE
void BUFFER_MANAGER::TBufferInfo::ReleaseBuffer()
{
    VideoMemoryStatistics::VideoMemory& memory =
        VideoMemoryStatistics::Instance()->GetVideoMemory();
    memory.total -= capacity;
    Traits::Counter(memory) -= capacity;
    capacity = 0;
    if (buffer)
        buffer->Release();
    buffer = nullptr;
}

BUFFER_MANAGER_TEMPLATE
void BUFFER_MANAGER::TBufferInfo::ForgetDeviceBuffer()
{
    for (const std::weak_ptr<CManagedBuffer>& entry : logicalBuffers)
    {
        std::shared_ptr<CManagedBuffer> logical = entry.lock();
        if (!logical)
            continue;
        logical->m_bUploaded = false;
        logical->m_DeviceBuffer = nullptr;
    }
}

BUFFER_MANAGER_TEMPLATE
bool BUFFER_MANAGER::TBufferInfo::Grow()
{
    // The old buffer goes first, so the two never take up video memory together. Its contents need
    // no saving, because the logical buffers keep their own copies.
    ReleaseBuffer();
    // A zero element size (an empty FVF) must not divide by zero; such a buffer grows by bytes.
    const UINT step = std::max(elementSize, 1u) * MinSize;
    // Rounds up to whole steps, with one more step when size is an exact multiple. With 20-byte
    // elements and a MinSize of 5000 a step is 100000 bytes: 250000 becomes 300000, and so does
    // 200000.
    const UINT newCapacity = (size / step + 1) * step;
    IDirect3DDevice9* device = DeviceStateCache::Instance()->GetDevice();
    HRESULT hr = device ? Traits::Create(device, newCapacity, usage, format, pool, &buffer)
                        : D3DERR_INVALIDCALL;
    if (FAILED(hr))
    {
        // The capacity is still 0 from ReleaseBuffer, so the next UpdateManagedBuffers with data
        // to place tries again.
        buffer = nullptr;
        g_Log.Failed("to create buffer: %s (%s)\n", Traits::kUpdateName, DXErrorName(hr));
        return false;
    }
    capacity = newCapacity;
    VideoMemoryStatistics::VideoMemory& memory =
        VideoMemoryStatistics::Instance()->GetVideoMemory();
    memory.total += capacity;
    Traits::Counter(memory) += capacity;
    return true;
}

// Finds the span of a static buffer that must be copied again; false when nothing is stale.
// A dead entry makes the whole list move down, so it turns the copy into a full one.
BUFFER_MANAGER_TEMPLATE
bool BUFFER_MANAGER::TBufferInfo::FindStaleRange(CopyRange& range)
{
    range.first = logicalBuffers.begin();
    range.last = logicalBuffers.end();
    range.start = 0;
    range.length = size;
    bool haveStale = false;
    UINT staleEnd = 0;
    UINT offset = 0;
    for (auto it = logicalBuffers.begin(); it != logicalBuffers.end(); ++it)
    {
        std::shared_ptr<CManagedBuffer> logical = it->lock();
        if (!logical)
        {
            range.first = logicalBuffers.begin();
            range.last = logicalBuffers.end();
            range.start = 0;
            range.length = size;
            return true;
        }
        const UINT length = logical->GetSize();
        // A logical buffer without a device buffer has not been placed yet, so everything from the
        // first stale one to the end is copied.
        if (!logical->m_DeviceBuffer)
        {
            if (!haveStale)
            {
                range.first = it;
                range.start = offset;
            }
            range.last = logicalBuffers.end();
            range.length = size - range.start;
            return true;
        }
        if (!logical->m_bUploaded)
        {
            if (!haveStale)
            {
                range.first = it;
                range.start = offset;
                haveStale = true;
            }
            // The range grows to the latest stale buffer and takes in the current ones between.
            // With sizes of 100, 200 and 300 bytes and just the second stale, start is 100,
            // staleEnd is 300 and length is 200.
            range.last = std::next(it);
            staleEnd = offset + length;
        }
        offset += length;
    }
    range.length = staleEnd - range.start;
    return haveStale;
}

BUFFER_MANAGER_TEMPLATE
void BUFFER_MANAGER::TBufferInfo::Copy(const CopyRange& range)
{
    void* locked = nullptr;
    // D3DLOCK_DISCARD gives up the old contents, so a dynamic buffer must be refilled completely;
    // UpdateManagedBuffers forces a full copy for it. On a failed lock no flag is changed, and the
    // data remains stale for a later attempt.
    const DWORD flags = (usage & D3DUSAGE_DYNAMIC) ? D3DLOCK_DISCARD : 0;
    if (FAILED(buffer->Lock(range.start, range.length, &locked, flags)))
        return;
    BYTE* target = static_cast<BYTE*>(locked);
    UINT copied = 0;
    bool removedDead = false;
    for (auto it = range.first; it != range.last;)
    {
        std::shared_ptr<CManagedBuffer> logical = it->lock();
        if (!logical)
        {
            it = logicalBuffers.erase(it);
            removedDead = true;
            continue;
        }
        // Offsets count from the start of the Direct3D buffer, while target begins at the locked
        // range, hence the added range.start.
        logical->m_nOffset = range.start + copied;
        logical->m_DeviceBuffer = buffer;
        std::memcpy(target + copied, logical->m_Data.data(), logical->m_Data.size());
        logical->m_bUploaded = true;
        copied += logical->GetSize();
        ++it;
    }
    buffer->Unlock();
    if (!removedDead)
        return;
    // Expired entries were still included in the totals. Recounting after their removal gives
    // Place the room they occupied.
    size = 0;
    elementCount = 0;
    for (const std::weak_ptr<CManagedBuffer>& entry : logicalBuffers)
    {
        if (std::shared_ptr<CManagedBuffer> logical = entry.lock())
        {
            size += logical->GetSize();
            elementCount += logical->GetElementCount();
        }
    }
}

BUFFER_MANAGER_TEMPLATE
void BUFFER_MANAGER::TBufferInfo::UpdateManagedBuffers()
{
    if (logicalBuffers.empty())
    {
        ReleaseBuffer();
        size = 0;
        elementCount = 0;
        return;
    }
    bool fullCopy = (usage & D3DUSAGE_DYNAMIC) != 0;
    if (size > capacity)
    {
        // Without a buffer, the logical ones must drop their pointers to the released one and
        // become stale, or Update would return early and never retry.
        if (!Grow())
        {
            ForgetDeviceBuffer();
            return;
        }
        fullCopy = true;
    }
    // An entry of zero bytes never exceeds its capacity of zero, so Grow was not called and there
    // is nothing to lock.
    if (!buffer)
        return;
    CopyRange range;
    if (fullCopy)
    {
        range.first = logicalBuffers.begin();
        range.last = logicalBuffers.end();
        range.length = size;
    }
    else if (!FindStaleRange(range))
    {
        return;
    }
    Copy(range);
}

BUFFER_MANAGER_TEMPLATE
BUFFER_MANAGER::~CBufferManager()
{
    ReleaseDeviceResources();
}

// The manager keeps just a weak reference, so the returned pointer is what keeps the logical
// buffer alive. The Direct3D buffer is made or enlarged by a later Update.
BUFFER_MANAGER_TEMPLATE
typename BUFFER_MANAGER::BufferPtr BUFFER_MANAGER::CreateBuffer(UINT byteSize, TFormat format,
                                                                DWORD usage, D3DPOOL pool,
                                                                bool ownBuffer,
                                                                const std::string& name)
{
    // Without stream offsets a buffer can only be drawn from the start of its Direct3D buffer.
    const bool streamOffset = DeviceStateCache::Instance()->SupportsStreamOffset();
    BufferPtr buffer = std::make_shared<CManagedBuffer>(
        this, byteSize, format, usage, Traits::PoolOf(pool), streamOffset ? ownBuffer : true, name);
    Place(buffer);
    return buffer;
}

BUFFER_MANAGER_TEMPLATE
void BUFFER_MANAGER::Place(const BufferPtr& buffer)
{
    // An entry whose logical buffers have all gone frees its Direct3D buffer here: nothing
    // updates it again, and an own buffer's entry (one per text batch made) would stay for good.
    m_SharedBuffers.erase(std::remove_if(m_SharedBuffers.begin(), m_SharedBuffers.end(),
                                         [](const std::shared_ptr<TBufferInfo>& entry)
                                         {
                                             // An entry with an empty list is removed too, since
                                             // all_of is true when there is nothing to test.
                                             return std::all_of(
                                                 entry->logicalBuffers.begin(),
                                                 entry->logicalBuffers.end(),
                                                 [](const std::weak_ptr<CManagedBuffer>& logical)
                                                 { return logical.expired(); });
                                         }),
                          m_SharedBuffers.end());
    std::shared_ptr<TBufferInfo> shared;
    if (!buffer->m_bOwnBuffer)
    {
        for (const std::shared_ptr<TBufferInfo>& candidate : m_SharedBuffers)
        {
            if (candidate->format != buffer->m_Format || candidate->usage != buffer->m_nUsage ||
                candidate->pool != buffer->m_Pool)
                continue;
            // The sum is formed in 64 bits because MaxSize may be the largest 32-bit value, where
            // a 32-bit sum would wrap around and pass the test.
            if (uint64_t(candidate->elementCount) + buffer->m_nElementCount > MaxSize)
                continue;
            shared = candidate;
            break;
        }
    }
    if (!shared)
    {
        shared = std::make_shared<TBufferInfo>();
        shared->usage = buffer->m_nUsage;
        shared->pool = buffer->m_Pool;
        shared->format = buffer->m_Format;
        shared->elementSize = buffer->m_nElementSize;
        m_SharedBuffers.push_back(shared);
    }
    // The raised size is what makes the next update notice the new data: either it exceeds the
    // capacity and Grow runs, or FindStaleRange finds the buffer without a device pointer.
    shared->size += buffer->GetSize();
    shared->elementCount += buffer->m_nElementCount;
    shared->logicalBuffers.push_back(buffer);
    buffer->m_SharedBuffer = shared;
}

BUFFER_MANAGER_TEMPLATE
void BUFFER_MANAGER::ReleaseDeviceResources()
{
    // Sizes and lists stay, so the next Update makes the buffer again and copies everything.
    for (const std::shared_ptr<TBufferInfo>& shared : m_SharedBuffers)
    {
        // Direct3D refuses a device reset while buffers in the default pool exist.
        // ForgetDeviceBuffer must follow, because Update skips buffers still marked as uploaded.
        shared->ReleaseBuffer();
        shared->ForgetDeviceBuffer();
    }
}

// The member functions are defined in this source file, not in the header, so both instantiations
// have to be made here, after the definitions, for other sources to link.
template class CBufferManager<IB>;
template class CBufferManager<VB>;
