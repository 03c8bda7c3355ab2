// CarCollision: a foreseen contact of two cars where their roads join or cross -- one waits, the
// other has the way -- re-checked every frame until the way has been clear for a second;
// CarCollisionOnIntersection is the record of two crossing segments, where the road table
// decides who waits.
#pragma once

#include <memory>

class Car;

class CarCollision
{
public:
    // c's look-ahead found the contact. clock is the traffic's own time, which also runs in the
    // warm-up; none when either car is missing or outside a three-segment window.
    static std::shared_ptr<CarCollision> Create(const std::shared_ptr<Car>& c,
                                                const std::shared_ptr<Car>& o, const float* clock);

    virtual ~CarCollision();
    CarCollision(const CarCollision&) = delete;
    CarCollision& operator=(const CarCollision&) = delete;

    // One re-check; true when the record should end.
    virtual bool Resolve();
    // Out of both cars' lists, both cars let go.
    void Dissolve();

    // Seconds since the way was last found blocked or the waiting car last moved.
    float ClearTime() const { return *clock - clearStart; }
    // Seconds since the record was made.
    float Age() const { return *clock - madeAt; }

    std::shared_ptr<Car> yielding;
    std::shared_ptr<Car> other;

protected:
    CarCollision(const std::shared_ptr<Car>& waits, const std::shared_ptr<Car>& goes,
                 const float* clock);

private:
    const float* clock;
    float clearStart;
    float madeAt;
};

class CarCollisionOnIntersection : public CarCollision
{
public:
    ~CarCollisionOnIntersection() override = default;

protected:
    using CarCollision::CarCollision;
    friend class CarCollision;
};
