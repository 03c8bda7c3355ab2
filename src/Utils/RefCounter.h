// RefCounter: the intrusive, non-atomic reference count of objects that several holders share
// (meshes, software meshes, managed textures), with the hooks of boost::intrusive_ptr.
#pragma once

#include <cstdint>

class RefCounter
{
public:
    RefCounter() = default;
    // A copy is a new object that nobody holds yet.
    RefCounter(const RefCounter&) {}
    RefCounter& operator=(const RefCounter&) { return *this; }
    virtual ~RefCounter() = default;

    void AddRef() { ++count; }
    // The last holder's release deletes the object.
    void Release()
    {
        if (count-- == 1)
            delete this;
    }
    int32_t GetRefCount() const { return count; }

private:
    // Plain: everything that holds counted objects runs on the main thread.
    int32_t count = 0;
};

inline void intrusive_ptr_add_ref(RefCounter* object)
{
    object->AddRef();
}

inline void intrusive_ptr_release(RefCounter* object)
{
    object->Release();
}
