// The rain's simulation: births from the emitter, the advance of each drop with its fades and
// the wrap round the camera, the settings' tuning links and the fill of the vertex buffer.
#include "RenderFeatures/RainParticles.h"

#include "RenderFeatures/RainParticleRenderer.h"
#include "Scene/Camera.h"
#include "Utils/TuningControl.h"
#include "Utils/Utils.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

// Simulates the drops and writes the live ones as quads. The list's Update works out how many
// births are due, has the emitter refill dead records and then appended ones, and advances the
// others. A drop's own position moves freely sideways, while drawPosition is the same place
// wrapped round the shared camera copy, and that is what the fill writes. Neither the advance nor
// the fill takes the lock, so callers must hold it whenever the update thread may be running.
Camera* RainShared::rainCamera = nullptr;
D3DXVECTOR3 RainShared::cameraPosition = D3DXVECTOR3(0, 0, 0);
D3DXVECTOR3 RainShared::rainAcceleration = D3DXVECTOR3(0, 0, -2);

void RainShared::SetCamera(Camera* camera)
{
    rainCamera = camera;
    TakeCameraPosition();
}

void RainShared::TakeCameraPosition()
{
    if (!rainCamera)
        return;
    const float* p = rainCamera->GetPosition();
    cameraPosition = D3DXVECTOR3(p[0], p[1], p[2]);
}

namespace
{
// The distance over which a drop fades out towards the window's edges and the two levels.
const float kEdgeFade = 30.0f;
} // namespace

// Takes off the number of whole widths that brings the value within half a width of zero. With a
// width of 1000, 700 gives ceil(0.2) = 1 and becomes -300, and 2600 gives ceil(2.1) = 3 and
// becomes -400. The width must be above zero.
float RainWrap(float a, float width)
{
    if (std::fabs(a) <= width / 2)
        return a;
    const float sign = a < 0 ? -1.0f : 1.0f;
    return a - sign * std::ceil(std::fabs(a) / width - 0.5f) * width;
}

// ---- settings

void CRainParticleSettings::BindTuning(const std::string& prefix, TuningControl& tuning,
                                       const RainLock& lock, TuningLinkOwner& links)
{
    const std::string p = prefix + ".";
    const void* owner = links.Tag(tuning);
    auto pair = [&](const char* from, const char* to, float fromValue, float toValue,
                    float CRainParticleSettings::*first, float CRainParticleSettings::*second)
    {
        tuning.GetValue(p + from, fromValue);
        tuning.GetValue(p + to, toValue);
        tuning.AddParameterLink(
            p + from, p + to,
            [this, lock, first, second](float a, float b)
            {
                // Both ends are written under one hold, so no birth draws from a new lower end and
                // an old upper one.
                auto guard = HoldRainLock(lock);
                this->*first = a;
                this->*second = b;
            },
            owner);
    };
    auto single = [&](const char* key, float value, const std::function<void(float)>& set)
    {
        tuning.GetValue(p + key, value);
        // The setter is copied into the link, because the temporary function passed in ends with
        // this call.
        tuning.AddParameterLink(
            p + key,
            [lock, set](float v)
            {
                auto guard = HoldRainLock(lock);
                set(v);
            },
            owner);
    };
    using S = CRainParticleSettings;
    pair("ParticleLifeTimeFrom", "ParticleLifeTimeTo", 10, 15, &S::lifeTimeFrom, &S::lifeTimeTo);
    single("ParticleStartTransparenceTime", 3, [this](float v) { fadeInTime = v; });
    single("ParticleEndTransparenceTime", 3, [this](float v) { fadeOutTime = v; });
    single("ParticleMaxTransparence", 1, [this](float v) { maxTransparence = v; });
    single("NumParticlePerSecond", 100,
           [this](float v)
           {
               // The divisor is read when the key's value arrives, so changing it alone leaves the
               // rate as it was. 100 with a divisor of 3 gives 33 drops a second. The upper bound
               // below is the largest float under 2^31; the next one up would overflow the cast.
               const float rate = v / qualityDivisor;
               // Truncated; a rate beyond an int's range (or not a number) is cut to fit.
               particlesPerSecond =
                   !(rate == rate)
                       ? 0
                       : static_cast<int>(std::max(-2147483648.0f, std::min(rate, 2147483520.0f)));
           });
    pair("ParticleStartSizeFrom", "ParticleStartSizeTo", 10, 50, &S::startSizeFrom,
         &S::startSizeTo);
    pair("ParticleStartAngleFrom", "ParticleStartAngleTo", 0, 6.2831855f, &S::startAngleFrom,
         &S::startAngleTo);
    pair("ParticleAngleSpeedFrom", "ParticleAngleSpeedTo", 1, 2, &S::angleSpeedFrom,
         &S::angleSpeedTo);
    pair("ParticleMoveSpeedFrom", "ParticleMoveSpeedTo", 100, 200, &S::moveSpeedFrom,
         &S::moveSpeedTo);
    tuning.GetValue(p + "ParticleNoiseMoveStrength_x", 50);
    tuning.GetValue(p + "ParticleNoiseMoveStrength_y", 50);
    tuning.AddParameterLink(
        p + "ParticleNoiseMoveStrength_x", p + "ParticleNoiseMoveStrength_y",
        [this, lock](float x, float y)
        {
            auto guard = HoldRainLock(lock);
            noiseMoveStrength = D3DXVECTOR3(x, y, 0);
        },
        owner);
    single("ParticleNoiseMoveFrequency", 0.3f, [this](float v) { noiseMoveFrequency = v; });
    // The floor of 1 keeps RainWrap from dividing by zero and the birth range from turning round.
    single("WindowWidth", 5000, [this](float v) { windowWidth = std::max(v, 1.0f); });
    pair("TopLevel", "BottomLevel", 1000, -100, &S::topLevel, &S::bottomLevel);
}

// ---- one drop

void CRainParticle::Init(const CRainParticleSettings& from)
{
    dead = false;
    age = 0;
    // The drop counts as alive at once and may be written before its first Update has placed it,
    // so until then it goes out with alpha 0.
    alpha = 0;
    // The fade times are copied, so tuning them affects only later births. The window, the levels
    // and the greatest alpha are read through the settings pointer and change for falling drops
    // too.
    fadeInTime = from.fadeInTime;
    fadeOutTime = from.fadeOutTime;
    settings = &from;
    drawPosition = D3DXVECTOR3(0, 0, 0);
}

void CRainParticle::Update(float dt)
{
    age += dt;
    // Death only marks the record. The rest of the step still runs, and the list may refill the
    // record in a later Update.
    if (lifetime < age)
        dead = true;
    alpha = ParticleFadeAlpha(age, lifetime, fadeInTime, fadeOutTime) * settings->maxTransparence;
    angle += dt * angleSpeed;
    // The move uses the velocity from before this step's pull. At a fall speed of 100 and a step
    // of 0.1, the drop falls 10 and then has speed 100.2.
    position += dt * velocity;
    velocity += dt * RainShared::rainAcceleration;

    const float width = settings->windowWidth;
    const D3DXVECTOR3& c = RainShared::cameraPosition;
    // The offset from the camera is wrapped, not the position. With the camera at x = 900, a width
    // of 1000 and a drop at -200, the offset -1100 becomes -100 and the drop is drawn at 800.
    const float dx = RainWrap(position.x - c.x, width);
    const float dy = RainWrap(position.y - c.y, width);
    const float z = position.z;
    // The distance to the nearest of the two levels and the window's four sides. With a width of
    // 1000 and dx = 485 the side is 15 away, so if nothing is nearer the alpha is halved. This
    // hides the jump when a drop wraps to the opposite side.
    const float edge =
        std::min(std::min(std::fabs(z - settings->topLevel), std::fabs(z - settings->bottomLevel)),
                 std::min(width / 2 - std::fabs(dy), width / 2 - std::fabs(dx)));
    // std::min drops a not-a-number operand, so a lost drop is caught on its own.
    if (!(edge >= 0) || std::isnan(dx) || std::isnan(dy) || std::isnan(z))
        alpha = 0;
    else if (edge < kEdgeFade)
        alpha *= edge * (1.0f / kEdgeFade);
    // Uses the height from before the reset below, so a drop sent back to the top is drawn there
    // only from its next Update.
    drawPosition = D3DXVECTOR3(c.x + dx, c.y + dy, z);
    // Back at the top, keeping its column and speed, until its age ends it.
    if (!(z >= settings->bottomLevel))
        position.z = settings->topLevel;
}

// ---- the emitter

void CRainParticleEmitter::CreateParticle(CRainParticle& particle) const
{
    const CRainParticleSettings& s = *settings;
    const float w = s.windowWidth;
    // Births spread over one full window round the origin, not the camera. The wrap in Update
    // carries that even spread to wherever the camera is.
    particle.position.x = RandomFloat(-w / 2, w / 2);
    particle.position.y = RandomFloat(-w / 2, w / 2);
    particle.position.z = s.topLevel;
    particle.size = RandomFloat(s.startSizeFrom, s.startSizeTo);
    // With a rand that ends at 32767, theta runs through one full turn.
    const float theta = static_cast<float>(rand()) * 0.00019175345f;
    D3DXVECTOR3 d = direction;
    // Tilts the fall by a horizontal push of up to dispersionRadius. A radius of 1 on (0, 0, -1)
    // leans it by at most 45 degrees. Normalising afterwards leaves the speed to the moveSpeed
    // range alone.
    d.x += std::cos(theta) * static_cast<float>(rand()) * (dispersionRadius / 32767.0f);
    d.y += std::sin(theta) * static_cast<float>(rand()) * (dispersionRadius / 32767.0f);
    D3DXVec3Normalize(&d, &d);
    particle.velocity = RandomFloat(s.moveSpeedFrom, s.moveSpeedTo) * d;
    particle.angle = RandomFloat(s.startAngleFrom, s.startAngleTo);
    particle.angleSpeed = RandomFloat(s.angleSpeedFrom, s.angleSpeedTo);
    particle.lifetime = RandomFloat(s.lifeTimeFrom, s.lifeTimeTo);
    particle.noisePhase[0] = static_cast<float>(rand()) * (30.0f / 32767.0f);
    particle.noisePhase[1] = static_cast<float>(rand()) * (30.0f / 32767.0f);
    uint64_t columns = 1, rows = 1, count = 1;
    // Without a renderer the whole texture is one cell.
    if (s.renderer)
    {
        columns = s.renderer->GetCellColumns();
        rows = s.renderer->GetCellRows();
        count = s.renderer->GetCellCount();
    }
    // The smaller bound keeps the cell inside the grid when the count exceeds it. With 4 columns,
    // 2 rows and a count of 6, cells run from 0 to 5, and cell 5 is column 1, row 1. All three
    // numbers serve as divisors here and must not be zero.
    const uint64_t cell = static_cast<uint64_t>(rand()) % std::min(count, columns * rows);
    particle.cellColumn = static_cast<int64_t>(cell % columns);
    particle.cellRow = static_cast<int64_t>(cell / columns);
    particle.Init(s);
}

// ---- the list

CRainParticleSimpleList::CRainParticleSimpleList(CRainParticleEmitter* emitter,
                                                 const CRainParticleSettings* settings)
    : m_pEmitter(emitter), m_pSettings(settings)
{
}

void CRainParticleSimpleList::Update(float dt)
{
    const int rate = m_pSettings->particlesPerSecond;
    const float carried = m_pEmitter->carriedTime + dt;
    long long due = 0;
    // Below one drop a second nothing is born and the carried time is dropped, so raising the rate
    // later does not release a burst.
    if (rate >= 1)
    {
        // Only whole drops are made and the remaining time is kept, so the rate holds over uneven
        // steps. At 100 a second with 0.025 s carried, 2 drops are due and 0.005 s stays.
        due = static_cast<long long>(static_cast<float>(rate) * carried);
        m_pEmitter->carriedTime = carried - static_cast<float>(due) / static_cast<float>(rate);
    }
    else
        m_pEmitter->carriedTime = 0;
    for (CRainParticle& particle : m_Particles)
    {
        // A dead record with no birth due is still advanced; it stays dead because only Init
        // clears the mark.
        if (particle.dead && due > 0)
        {
            m_pEmitter->CreateParticle(particle);
            --due;
        }
        else
            particle.Update(dt);
    }
    for (; due > 0; --due)
    {
        // The array grows only when the dead records did not suffice, and it never shrinks. Growth
        // may move the records, so no reference to one should be kept across an Update.
        m_Particles.emplace_back();
        m_pEmitter->CreateParticle(m_Particles.back());
    }
}

uint64_t CRainParticleSimpleList::GetNumAliveParticles() const
{
    return static_cast<uint64_t>(std::count_if(m_Particles.begin(), m_Particles.end(),
                                               [](const CRainParticle& p) { return !p.dead; }));
}

int CRainParticleSimpleList::WriteVertices(ParticleQuadVertex* vertices, int room)
{
    uint64_t columns = 1, rows = 1;
    if (m_pSettings->renderer)
    {
        columns = m_pSettings->renderer->GetCellColumns();
        rows = m_pSettings->renderer->GetCellRows();
    }
    // The size of one cell in texture coordinates. With 4 columns and 2 rows, column 1, row 1
    // covers u from 0.25 to 0.5 and v from 0.5 to 1.
    const float cw = 1.0f / static_cast<float>(columns), ch = 1.0f / static_cast<float>(rows);
    int written = 0;
    for (const CRainParticle& particle : m_Particles)
    {
        // Keeps the writes inside the locked range; live drops further along the array are left
        // out of this frame.
        if (written >= room)
            break;
        if (particle.dead)
            continue;
        const float u0 = static_cast<float>(particle.cellColumn) * cw;
        const float v0 = static_cast<float>(particle.cellRow) * ch;
        const D3DXVECTOR2 uv[4] = {D3DXVECTOR2(u0, v0), D3DXVECTOR2(u0 + cw, v0),
                                   D3DXVECTOR2(u0 + cw, v0 + ch), D3DXVECTOR2(u0, v0 + ch)};
        // Placed by the count written, not by the record's index, so the quads lie without gaps
        // and the draw can take the first ones.
        WriteParticleQuad(vertices + 4 * written, particle.drawPosition, particle.alpha,
                          particle.angle, particle.size, uv);
        ++written;
    }
    return written;
}

int CRainParticleSimpleList::FillVertexBuffer(IDirect3DVertexBuffer9* vertexBuffer)
{
    // Dead records count here too, which gives an upper bound without a separate pass over the
    // list. 70000 records are cut to 65535.
    const int room = static_cast<int>(std::min<uint64_t>(m_Particles.size(), kMaxDrawnParticles));
    if (!vertexBuffer || room == 0)
        return 0;
    void* data = nullptr;
    // Discarding lets the device go on reading the previous contents, but leaves the new memory
    // undefined, so each drawn vertex must be written again. A failed lock returns 0, and the
    // renderer then skips the frame's draw.
    if (FAILED(
            vertexBuffer->Lock(0, room * 4 * sizeof(ParticleQuadVertex), &data, D3DLOCK_DISCARD)) ||
        !data)
        return 0;
    const int written = WriteVertices(static_cast<ParticleQuadVertex*>(data), room);
    vertexBuffer->Unlock();
    return written;
}
