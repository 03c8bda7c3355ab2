// EffectVariable: the first-kind rule of its setters, the capped vector arrays and the FNV-1a
// hash of the technique tables.
#include "Graphics/EffectVariable.h"

#include "Utils/Log.h"

// Holds one value at a time under a kind tag. The single-value setters go through TakeKind, which
// fixes the kind at the first write and refuses the others from then on, while the two array
// setters overwrite the tag. Arrays are kept as bare pointers, so the caller's elements must
// outlive their use through the variable.
EffectVariable::EffectVariable(const std::string& variableName, const std::string& effect)
    : name(variableName), effectName(effect)
{
    D3DXMatrixIdentity(&matrix);
}

bool EffectVariable::TakeKind(Kind wanted)
{
    if (kind == Unset)
        kind = wanted;
    return kind == wanted;
}

bool EffectVariable::SetDword(DWORD value)
{
    if (!TakeKind(Dword))
        return false;
    dword = value;
    return true;
}

bool EffectVariable::SetVector(const D3DXVECTOR4& value)
{
    if (!TakeKind(Vector))
        return false;
    vector = value;
    return true;
}

bool EffectVariable::SetMatrix(const D3DXMATRIX& value)
{
    if (!TakeKind(Matrix))
        return false;
    matrix = value;
    return true;
}

bool EffectVariable::SetPointer(IDirect3DBaseTexture9* value)
{
    if (!TakeKind(Pointer))
        return false;
    pointer = value;
    return true;
}

void EffectVariable::SetFloat4Array(const D3DXVECTOR4* data, size_t count)
{
    // The capacity starts at 0, so before SetVectorArrayCapacity a non-empty array is logged and
    // kept with a count of 0. With a capacity of 8, a count of 10 is stored as 8.
    if (count > vectorArrayCapacity)
        g_Log.Error("constant float4 vector array too big (%u > %u) [%s: %s]\n",
                    static_cast<unsigned>(count), static_cast<unsigned>(vectorArrayCapacity),
                    effectName.c_str(), name.c_str());
    vectorArray = data;
    kind = VectorArray;
    vectorArrayCount = count < vectorArrayCapacity ? count : vectorArrayCapacity;
}

void EffectVariable::SetMatrixArray(const D3DXMATRIX* data, size_t count)
{
    matrixArray = data;
    matrixArrayCount = count;
    kind = MatrixArray;
}

size_t Fnv1aHash::operator()(const std::string& text) const
{
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char byte : text)
    {
        hash ^= byte;
        hash *= 1099511628211ull;
    }
    // Where size_t has 32 bits, only the low half of the hash is kept.
    return static_cast<size_t>(hash);
}
