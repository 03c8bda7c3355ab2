// EffectVariable: a named value that a technique shares with its passes (a state value, a vector,
// a matrix, a texture or an array reference), its kinds, and the technique's table entry for it.
#pragma once

#include <d3d9.h>
#include <d3dx9math.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class EffectVariable
{
public:
    enum Kind : uint32_t
    {
        Unset = 0,
        Dword = 1,
        Vector = 2,
        Matrix = 3,
        Pointer = 4,
        MatrixArray = 5,
        VectorArray = 6,
    };

    explicit EffectVariable(const std::string& name = std::string(),
                            const std::string& effectName = std::string());
    EffectVariable(const EffectVariable&) = default;
    // Copies every field; arrays are copied by reference.
    EffectVariable& operator=(const EffectVariable&) = default;

    // The setters of one kind keep the kind of the first value written: an unset variable takes
    // the setter's kind, a variable of another kind is left as it is. True when stored.
    bool SetDword(DWORD value);
    bool SetVector(const D3DXVECTOR4& value);
    bool SetMatrix(const D3DXMATRIX& value);
    bool SetPointer(IDirect3DBaseTexture9* value);

    // Makes the variable a vector array whatever it was; at most the capacity is kept, and a
    // longer array is logged.
    void SetFloat4Array(const D3DXVECTOR4* data, size_t count);
    // Makes the variable a matrix array whatever it was.
    void SetMatrixArray(const D3DXMATRIX* data, size_t count);
    void SetVectorArrayCapacity(size_t capacity) { vectorArrayCapacity = capacity; }

    Kind GetKind() const { return kind; }
    const std::string& GetName() const { return name; }
    const std::string& GetEffectName() const { return effectName; }
    void SetEffectName(const std::string& value) { effectName = value; }

    DWORD dword = 0;
    D3DXVECTOR4 vector = D3DXVECTOR4(0.0f, 0.0f, 0.0f, 0.0f);
    D3DXMATRIX matrix;
    IDirect3DBaseTexture9* pointer = nullptr;
    Kind kind = Unset;
    std::string name;
    std::string effectName; // only for messages
    const D3DXMATRIX* matrixArray = nullptr;
    uint64_t matrixArrayCount = 0;
    const D3DXVECTOR4* vectorArray = nullptr;
    uint64_t vectorArrayCount = 0;
    uint64_t vectorArrayCapacity = 0; // the element count the effect text declared

private:
    // Applies the first-kind rule; true when the value may be stored.
    bool TakeKind(Kind wanted);
};

typedef std::shared_ptr<EffectVariable> EffectVariablePtr;

// 64-bit FNV-1a over the bytes of a name: the hash of the technique's name tables.
struct Fnv1aHash
{
    size_t operator()(const std::string& text) const;
};

// One entry of a technique's variable table: the variable and the tuning parameters bound to the
// components X, Y, Z and W of its vector (empty: not bound).
struct TechniqueVariable
{
    EffectVariablePtr variable;
    std::string tuning[4];
};
