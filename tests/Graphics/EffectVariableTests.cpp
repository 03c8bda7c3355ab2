// Tests of EffectVariable: the first-kind rule of its setters, the vector arrays capped by the
// declared capacity, copies, and the FNV-1a hash of the technique tables.
#include "Graphics/EffectVariable.h"
#include "Utils/Log.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
// Writes one value of a kind; true when the variable kept it.
typedef bool (*KindWriter)(EffectVariable&);

// Each writer uses a value unlike the starting one (7 against 0 here), so a refused write that
// still changed something shows up in SameValues.
bool WriteDword(EffectVariable& v)
{
    return v.SetDword(7);
}
bool WriteVector(EffectVariable& v)
{
    return v.SetVector(D3DXVECTOR4(1, 2, 3, 4));
}
bool WriteMatrix(EffectVariable& v)
{
    // D3DXMatrixScaling fills the whole matrix, so it needs no starting value. The diagonal 2, 2,
    // 2, 1 keeps it apart from the identity a new variable holds.
    D3DXMATRIX m;
    D3DXMatrixScaling(&m, 2, 2, 2);
    return v.SetMatrix(m);
}
bool WritePointer(EffectVariable& v)
{
    // A made-up address that is compared but must not be dereferenced. Being non-null, it differs
    // from the starting pointer.
    return v.SetPointer(reinterpret_cast<IDirect3DBaseTexture9*>(0x1000));
}

struct KindCase
{
    const char* name;
    KindWriter write;
    EffectVariable::Kind kind;
};

// Crossed with itself this table gives 16 pairs: 4 of the same kind, which must be accepted, and
// 12 mixed ones, which must be refused. A new row needs a writer whose value is not the starting
// one.
const KindCase kKinds[] = {
    {"dword", WriteDword, EffectVariable::Dword},
    {"vector", WriteVector, EffectVariable::Vector},
    {"matrix", WriteMatrix, EffectVariable::Matrix},
    {"pointer", WritePointer, EffectVariable::Pointer},
};

// Compares the kind and the four single values exactly. The names and the vector array fields are
// left out, so it cannot stand in for full equality.
bool SameValues(const EffectVariable& a, const EffectVariable& b)
{
    return a.kind == b.kind && a.dword == b.dword && a.vector == b.vector && a.matrix == b.matrix &&
           a.pointer == b.pointer;
}
} // namespace

TEST(EffectVariableTest, StartsUnsetWithIdentityMatrixAndNoArrays)
{
    EffectVariable variable("Diffuse", "BasicDiffuse");
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    EXPECT_EQ(EffectVariable::Unset, variable.GetKind());
    EXPECT_EQ(0u, variable.dword);
    EXPECT_EQ(D3DXVECTOR4(0, 0, 0, 0), variable.vector);
    EXPECT_EQ(identity, variable.matrix);
    EXPECT_EQ(nullptr, variable.pointer);
    EXPECT_EQ(0u, variable.vectorArrayCapacity);
    EXPECT_EQ("Diffuse", variable.GetName());
    EXPECT_EQ("BasicDiffuse", variable.GetEffectName());
}

TEST(EffectVariableTest, TheFirstValueWrittenFixesTheKind)
{
    for (const KindCase& first : kKinds)
        for (const KindCase& second : kKinds)
        {
            SCOPED_TRACE(std::string(first.name) + " then " + second.name);
            EffectVariable variable("v");
            ASSERT_TRUE(first.write(variable));
            // The copy is taken between the two writes. For "dword then vector" it holds 7 and a
            // zero vector, and the refused vector write must leave both as they are.
            EffectVariable before = variable;
            bool sameKind = first.kind == second.kind;
            EXPECT_EQ(sameKind, second.write(variable));
            EXPECT_EQ(first.kind, variable.GetKind());
            if (!sameKind)
            {
                EXPECT_TRUE(SameValues(before, variable));
            }
        }
}

TEST(EffectVariableTest, AnArrayWriteMakesAnyVariableAVectorArray)
{
    for (const KindCase& first : kKinds)
    {
        SCOPED_TRACE(first.name);
        EffectVariable variable("v");
        first.write(variable);
        // A new variable has capacity 0 and array writes are capped by the capacity, so it has to
        // be raised before the write.
        variable.SetVectorArrayCapacity(4);
        D3DXVECTOR4 data[2];
        variable.SetFloat4Array(data, 2);
        EXPECT_EQ(EffectVariable::VectorArray, variable.GetKind());
        // This compares addresses, not contents: the variable points at the caller's array, which
        // must therefore outlive its use.
        EXPECT_EQ(data, variable.vectorArray);
        EXPECT_EQ(2u, variable.vectorArrayCount);
        // Once an array, single values no longer reach it.
        EXPECT_FALSE(WriteVector(variable));
    }
}

TEST(EffectVariableTest, AnArrayLongerThanTheCapacityIsLoggedAndCut)
{
    EffectVariable variable("BoneMatrices", "Skinned");
    variable.SetVectorArrayCapacity(210);
    std::vector<D3DXVECTOR4> bones(300);
    // The log is global and keeps growing. Remembering its length lets substr pick out just what
    // the next write adds.
    size_t mark = g_Log.GetText().size();
    variable.SetFloat4Array(bones.data(), bones.size());
    std::string log = g_Log.GetText().substr(mark);
    EXPECT_NE(std::string::npos, log.find("Error: constant float4 vector array too big (300 > 210) "
                                          "[Skinned: BoneMatrices]\n"))
        << log;
    // First and last match at the same place mean that the message was logged once, not once for
    // each extra vector.
    EXPECT_EQ(log.find("too big"), log.rfind("too big"));
    EXPECT_EQ(210u, variable.vectorArrayCount);

    mark = g_Log.GetText().size();
    // Exactly at the limit: 210 of 210 fits, so nothing is logged and nothing is cut.
    variable.SetFloat4Array(bones.data(), 210);
    EXPECT_EQ("", g_Log.GetText().substr(mark));
    EXPECT_EQ(210u, variable.vectorArrayCount);
}

TEST(EffectVariableTest, ACopyHoldsTheSameValuesAndTheSameArray)
{
    EffectVariable source("Lights", "OmniPass");
    source.SetVectorArrayCapacity(8);
    D3DXVECTOR4 lights[8];
    source.SetFloat4Array(lights, 3);
    EffectVariable copy;
    // Assigning to an existing variable exercises copy assignment; the kind test above uses copy
    // construction.
    copy = source;
    EXPECT_EQ("Lights", copy.GetName());
    EXPECT_EQ("OmniPass", copy.GetEffectName());
    EXPECT_EQ(EffectVariable::VectorArray, copy.GetKind());
    EXPECT_EQ(lights, copy.vectorArray);
    // Count 3 and capacity 8 differ on purpose, so a copy that mixed them up would fail.
    EXPECT_EQ(3u, copy.vectorArrayCount);
    EXPECT_EQ(8u, copy.vectorArrayCapacity);
}

TEST(EffectVariableTest, NamesHashWithSixtyFourBitFnv1a)
{
    Fnv1aHash hash;
    EXPECT_EQ(size_t(0xcbf29ce484222325ull), hash(""));
    // One character already tells FNV-1a (xor, then multiply) from FNV-1 (multiply, then xor).
    // Where size_t has 32 bits, the cast keeps the low half of the expected value, here
    // 0x8601ec8c.
    EXPECT_EQ(size_t(0xaf63dc4c8601ec8cull), hash("a"));
    EXPECT_EQ(size_t(0x85944171f73967e8ull), hash("foobar"));
}
