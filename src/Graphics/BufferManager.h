// The pooled vertex and index buffers: logical buffers with system-memory copies, placed one after
// another in shared default-pool Direct3D buffers that are made, grown, refilled and re-created
// after a device reset only when a logical buffer is about to be drawn.
#pragma once

#include "Graphics/DeviceObject.h"
#include "Graphics/VideoMemoryStatistics.h"

#include <d3d9.h>
#include <list>
#include <memory>
#include <string>
#include <vector>

typedef IDirect3DVertexBuffer9* VB;
typedef IDirect3DIndexBuffer9* IB;

// What differs between the two pools; CBufferManager<VB> and CBufferManager<IB> take their
// remaining template arguments from here.
template <class TBuffer> struct BufferTraits;

template <> struct BufferTraits<IB>
{
    typedef D3DFORMAT Format;
    static constexpr unsigned kMaxSize = 1000000;
    static constexpr unsigned kMinSize = 40000;
    static const char* const kUpdateName;
    static UINT ElementSize(D3DFORMAT format) { return format == D3DFMT_INDEX16 ? 2 : 4; }
    static D3DPOOL PoolOf(D3DPOOL) { return D3DPOOL_DEFAULT; }
    static uint32_t& Counter(VideoMemoryStatistics::VideoMemory& memory)
    {
        return memory.indexBuffers;
    }
    static HRESULT Create(IDirect3DDevice9* device, UINT bytes, DWORD usage, D3DFORMAT format,
                          D3DPOOL pool, IB* buffer)
    {
        return device->CreateIndexBuffer(bytes, usage, format, pool, buffer, nullptr);
    }
};

template <> struct BufferTraits<VB>
{
    typedef DWORD Format;
    static constexpr unsigned kMaxSize = 4294967295u;
    static constexpr unsigned kMinSize = 5000;
    static const char* const kUpdateName;
    static UINT ElementSize(DWORD fvf);
    static D3DPOOL PoolOf(D3DPOOL pool) { return pool; }
    static uint32_t& Counter(VideoMemoryStatistics::VideoMemory& memory)
    {
        return memory.vertexBuffers;
    }
    static HRESULT Create(IDirect3DDevice9* device, UINT bytes, DWORD usage, DWORD fvf,
                          D3DPOOL pool, VB* buffer)
    {
        return device->CreateVertexBuffer(bytes, usage, fvf, pool, buffer, nullptr);
    }
};

// Holds the one instance of T, made on first use; the application's clean-up deletes it.
template <class T> class singleton
{
public:
    static T* Instance()
    {
        if (!s_pInstance)
            s_pInstance = new T();
        return s_pInstance;
    }
    // Takes the instance out of its global first, then deletes it.
    static void DeleteInstance()
    {
        T* instance = s_pInstance;
        s_pInstance = nullptr;
        delete instance;
    }

private:
    static inline T* s_pInstance = nullptr;
};

template <class TBuffer, class TFormat = typename BufferTraits<TBuffer>::Format,
          unsigned MaxSize = BufferTraits<TBuffer>::kMaxSize,
          unsigned MinSize = BufferTraits<TBuffer>::kMinSize>
class CBufferManager : public singleton<CBufferManager<TBuffer, TFormat, MaxSize, MinSize>>,
                       public CDeviceObject
{
public:
    typedef BufferTraits<TBuffer> Traits;
    class CManagedBuffer;
    typedef std::shared_ptr<CManagedBuffer> BufferPtr;

    // One shared Direct3D buffer and the logical buffers placed in it, in placement order.
    struct TBufferInfo
    {
        UINT size = 0;
        UINT capacity = 0;
        DWORD usage = 0;
        D3DPOOL pool = D3DPOOL_DEFAULT;
        TFormat format = TFormat();
        TBuffer buffer = nullptr;
        UINT elementSize = 0;
        UINT elementCount = 0;
        std::list<std::weak_ptr<CManagedBuffer>> logicalBuffers;

        ~TBufferInfo() { ReleaseBuffer(); }
        void UpdateManagedBuffers();
        void ReleaseBuffer();
        // Leaves every live logical buffer not uploaded and without a device buffer.
        void ForgetDeviceBuffer();

    private:
        struct CopyRange
        {
            typename std::list<std::weak_ptr<CManagedBuffer>>::iterator first, last;
            UINT start = 0;
            UINT length = 0;
        };
        bool Grow();
        bool FindStaleRange(CopyRange& range);
        void Copy(const CopyRange& range);
    };

    class CManagedBuffer
    {
    public:
        CManagedBuffer(CBufferManager* manager, UINT byteSize, TFormat format, DWORD usage,
                       D3DPOOL pool, bool ownBuffer, const std::string& name);

        // With true the buffer is uploaded again at its next Update.
        BYTE* GetData(bool forWriting);
        // Call right before binding the buffer for drawing.
        void Update();

        TBuffer GetDeviceBuffer() const { return m_DeviceBuffer; }
        UINT GetOffset() const { return m_nOffset; }
        UINT GetSize() const { return static_cast<UINT>(m_Data.size()); }
        UINT GetElementSize() const { return m_nElementSize; }
        UINT GetElementCount() const { return m_nElementCount; }
        bool IsUploaded() const { return m_bUploaded; }
        bool IsOwnBuffer() const { return m_bOwnBuffer; }
        TFormat GetFormat() const { return m_Format; }
        DWORD GetUsage() const { return m_nUsage; }
        D3DPOOL GetPool() const { return m_Pool; }
        const std::string& GetName() const { return m_strName; }
        CBufferManager* GetManager() const { return m_pManager; }
        std::shared_ptr<TBufferInfo> GetSharedBuffer() const { return m_SharedBuffer.lock(); }

    private:
        friend class CBufferManager;
        friend struct TBufferInfo;

        std::vector<BYTE> m_Data;
        CBufferManager* m_pManager;
        std::weak_ptr<TBufferInfo> m_SharedBuffer;
        TBuffer m_DeviceBuffer = nullptr;
        UINT m_nOffset = 0;
        bool m_bUploaded = false;
        bool m_bOwnBuffer;
        TFormat m_Format;
        DWORD m_nUsage;
        D3DPOOL m_Pool;
        UINT m_nElementSize;
        UINT m_nElementCount;
        std::string m_strName;
    };

    ~CBufferManager() override;

    BufferPtr CreateBuffer(UINT byteSize, TFormat format, DWORD usage, D3DPOOL pool, bool ownBuffer,
                           const std::string& name);
    void ReleaseDeviceResources() override;

    const std::vector<std::shared_ptr<TBufferInfo>>& GetSharedBuffers() const
    {
        return m_SharedBuffers;
    }

private:
    friend class singleton<CBufferManager>;
    CBufferManager() = default;

    void Place(const BufferPtr& buffer);

    std::vector<std::shared_ptr<TBufferInfo>> m_SharedBuffers;
};
