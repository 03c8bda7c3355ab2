// AlignedAllocator: a standard allocator whose blocks start on a given power-of-two boundary,
// for arrays that four-float vector code loads and stores whole.
#pragma once

#include <cstddef>
#include <new>

template <class T, size_t Alignment> class AlignedAllocator
{
public:
    static_assert(Alignment >= alignof(T) && (Alignment & (Alignment - 1)) == 0,
                  "a power of two no smaller than the type's own alignment");
    typedef T value_type;
    template <class U> struct rebind
    {
        typedef AlignedAllocator<U, Alignment> other;
    };

    AlignedAllocator() = default;
    template <class U> AlignedAllocator(const AlignedAllocator<U, Alignment>&) {}

    T* allocate(size_t count)
    {
        return static_cast<T*>(::operator new(count * sizeof(T), std::align_val_t(Alignment)));
    }
    void deallocate(T* block, size_t) { ::operator delete(block, std::align_val_t(Alignment)); }

    template <class U> bool operator==(const AlignedAllocator<U, Alignment>&) const { return true; }
    template <class U> bool operator!=(const AlignedAllocator<U, Alignment>&) const
    {
        return false;
    }
};
