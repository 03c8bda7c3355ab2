// EmptyOnCopy: a member that a copy of its holder starts without -- for what refers into the
// holder's own objects, such as bindings to the variables of its own copy of an effect.
#pragma once

template <typename Value> class EmptyOnCopy
{
public:
    EmptyOnCopy() = default;
    EmptyOnCopy(const EmptyOnCopy&) {}
    EmptyOnCopy& operator=(const EmptyOnCopy& other)
    {
        if (this != &other)
            Clear();
        return *this;
    }
    ~EmptyOnCopy() = default;

    // Back to a freshly made value.
    void Clear() { m_Value = Value(); }

    Value& operator*() { return m_Value; }
    const Value& operator*() const { return m_Value; }
    Value* operator->() { return &m_Value; }
    const Value* operator->() const { return &m_Value; }

private:
    Value m_Value;
};
