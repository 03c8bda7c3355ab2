// CObjectInformation: what the object-information overlay asks of a drawable scene object, and
// ObjectInformationOverlay, the registry of every such object alive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class CObjectInformation
{
public:
    // Registers the object with the overlay; the destructor takes it out again.
    CObjectInformation();
    CObjectInformation(const CObjectInformation&);
    CObjectInformation& operator=(const CObjectInformation&) = default;
    virtual ~CObjectInformation();

    virtual std::string GetName() const = 0;
    virtual uint32_t GetVertexCount() const = 0;
    virtual uint32_t GetTriangleCount() const = 0;
    virtual const float* GetWorldPosition() const = 0;
    // distance may be null.
    virtual bool PickAtScreenPoint(uint32_t x, uint32_t y, float* distance) = 0;
    virtual bool IsVisible() const = 0;

    bool informationEnabled = true;
};

class ObjectInformationOverlay
{
public:
    static ObjectInformationOverlay& Instance();

    const std::vector<CObjectInformation*>& GetObjects() const { return objects; }
    CObjectInformation* selected = nullptr;

private:
    friend class CObjectInformation;
    ObjectInformationOverlay() = default;
    void Add(CObjectInformation* object);
    void Remove(CObjectInformation* object);

    std::vector<CObjectInformation*> objects;
};
