// Skinning benchmark: 20 characters of about 2,000 vertices each, every vertex on two bones of
// a chain of 16, drawn on a real device; frames that animate and skin them alternate with
// frames that draw the same meshes as they stand, and the ratio of the two is the figure.
#include "Graphics/DeviceStateCache.h"
#include "Scene/GeomObject.h"
#include "Scene/SkeletalAnimationModifierSSE.h"
#include "Scene/Scene.h"
#include "Scene/SkinFixture.h"
#include "Support/TestDevice.h"
#include "Utils/Timer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
const int kCharacters = 20;
const int kBones = 16;
// 40 x 50 vertices: 2,000 a character.
const int kColumns = 40;
const int kRows = 50;
const int kFrames = 200;
const double kTargetRatio = 2.0;

typedef std::chrono::steady_clock Clock;

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The bones stand in chain order, root first, which Pose relies on. Bones and body are plain
// pointers to objects added to the scene; only the modifier is owned here.
struct Character
{
    std::vector<Object*> bones;
    GeomObject* body = nullptr;
    std::unique_ptr<SkeletalAnimationModifierSSE> modifier;
};

// A sheet standing along y, each row blended between the two bones nearest its height.
ScenePack::Mesh CharacterMesh(const std::string& prefix)
{
    std::vector<SkinFixture::SkinnedPoint> points;
    for (int row = 0; row < kRows; ++row)
        for (int column = 0; column < kColumns; ++column)
        {
            // Spreads the rows over heights 0 to 15, one unit a bone. Row 10 gives 10 / 49 * 15 =
            // 3.06, so it hangs on bone 3 by 0.94 and on bone 4 by 0.06.
            const float height = float(row) / (kRows - 1) * (kBones - 1);
            // The top row has height 15, and bone 16 does not exist. Held at 14, the row gets
            // bones 14 and 15 with the whole weight on 15.
            const uint8_t lower = static_cast<uint8_t>(std::min<int>(int(height), kBones - 2));
            const float w = height - lower;
            points.push_back({D3DXVECTOR3(float(column) * 0.05f, height, 0),
                              {1 - w, w, 0},
                              {lower, static_cast<uint8_t>(lower + 1), SkinFixture::kNoBone,
                               SkinFixture::kNoBone},
                              float(column) / kColumns,
                              float(row) / kRows});
        }
    // The names must equal those MakeCharacter gives its bones, and the numbers those stored in
    // the points above.
    std::vector<std::pair<std::string, int>> bones;
    for (int b = 0; b < kBones; ++b)
        bones.push_back({prefix + "Bone" + std::to_string(b), b});
    return SkinFixture::SkinnedMesh(points, bones);
}

Character MakeCharacter(Scene& scene, int index)
{
    Character character;
    const std::string prefix = "Character" + std::to_string(index);
    Object* parent = nullptr;
    for (int b = 0; b < kBones; ++b)
    {
        Object* bone = new Object(prefix + "Bone" + std::to_string(b));
        // The root stands at the origin and every other bone one unit above its parent, so bone b
        // rests at height b, where CharacterMesh expects it.
        D3DXMatrixTranslation(&bone->local, 0, b ? 1.0f : 0.0f, 0);
        if (parent)
            Object::AddChild(parent, bone);
        scene.AddObject(bone);
        character.bones.push_back(bone);
        parent = bone;
    }
    ScenePack::GeomObject message;
    message.mutable_object()->set_name(prefix + "Body");
    ScenePack::MeshFrame* frame = message.add_meshframe();
    *frame->add_mesh() = CharacterMesh(prefix);
    character.body = new GeomObject(message, &scene);
    scene.AddObject(character.body);
    // Without a material, the cost of setting one stays out of both kinds of frame.
    for (const boost::intrusive_ptr<Mesh>& mesh : character.body->meshes)
        mesh->SetMaterial(nullptr);
    // The root has no parent, hence the identity. The world matrices must be current before the
    // modifier's first Apply below, which then meets the chain in its rest position.
    character.bones[0]->UpdateWorld(IdentityMatrix());
    character.bones[0]->UpdateTree();
    character.modifier = std::make_unique<SkeletalAnimationModifierSSE>(&scene);
    character.modifier->Apply(character.body);
    return character;
}

// Each bone bends a little about z, swinging with time.
void Pose(Character& character, float seconds, int index)
{
    // The root is left out, so the character's foot stays in place.
    for (int b = 1; b < kBones; ++b)
    {
        D3DXMATRIX bend, lift;
        // At most 0.08 radians, about 4.6 degrees, a bone. The 0.3 a bone sends the swing up the
        // chain as a wave, and the index keeps the characters out of step.
        D3DXMatrixRotationZ(&bend, 0.08f * std::sin(seconds * 3 + index + b * 0.3f));
        D3DXMatrixTranslation(&lift, 0, 1, 0);
        // With row vectors the left matrix acts first: the bone turns about its own joint and is
        // then lifted onto its parent. The other order would swing the joint itself off the
        // parent's end.
        character.bones[b]->local = bend * lift;
    }
    character.bones[0]->UpdateWorld(IdentityMatrix());
    character.bones[0]->UpdateTree();
}

// Both kinds of frame go through this same function, so they differ only by the posing and
// skinning done before it.
void Draw(IDirect3DDevice9* device, std::vector<Character>& characters)
{
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF202020, 1.0f, 0);
    device->BeginScene();
    for (Character& character : characters)
    {
        DeviceStateCache::Instance()->SetTransform(D3DTS_WORLD, character.body->world);
        for (const boost::intrusive_ptr<Mesh>& mesh : character.body->meshes)
            mesh->Render(device);
    }
    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}
} // namespace

int main()
{
    IDirect3DDevice9* device = TestDevice::Get().Device();
    if (!device)
    {
        printf("SkinningBench: no device: %s\n", TestDevice::Get().Error().c_str());
        return 1;
    }
    g_TimeMode = 1;
    // Scene time is set by hand from here on, so the poses depend on the frame count and not on
    // the machine's speed.
    GetGlobalTimer()->SetTime(0);
    DeviceStateCache::Instance()->SetDefaultStates(device);
    // Set after the defaults, so that they cannot override it.
    DeviceStateCache::Instance()->SetRenderState(D3DRS_LIGHTING, FALSE);
    {
        // Declared before the characters, whose modifiers hold its address, and so destroyed after
        // them.
        Scene scene(device);
        std::vector<Character> characters;
        for (int i = 0; i < kCharacters; ++i)
            characters.push_back(MakeCharacter(scene, i));
        const size_t vertices = characters[0].body->GetMesh(0)->vertexCount;

        double skinnedMs = 0, staticMs = 0, skinningOnlyMs = 0;
        float seconds = 0;
        for (int frame = 0; frame < 2 * kFrames; ++frame)
        {
            // Even frames animate and odd ones only draw, 200 of each. Taking turns spreads any
            // drift in the machine's speed over both sums.
            const bool animating = frame % 2 == 0;
            const Clock::time_point start = Clock::now();
            if (animating)
            {
                // Time moves only in animating frames, so the motion advances by an even 1/60 s
                // from one pose to the next.
                seconds += 1.0f / 60;
                GetGlobalTimer()->SetTime(seconds);
                for (int i = 0; i < kCharacters; ++i)
                    Pose(characters[i], seconds, i);
                const Clock::time_point skinning = Clock::now();
                for (Character& character : characters)
                {
                    // Pose has to come first, as it brings the bones' world matrices up to date
                    // for the skinning.
                    character.modifier->Apply(character.body);
                    character.modifier->ApplyAfterTree(character.body);
                }
                // This span lies inside the frame's own, so it is a part of skinnedMs and not an
                // addition to it; the posing is left out of it.
                skinningOnlyMs += MillisecondsSince(skinning);
            }
            Draw(device, characters);
            (animating ? skinnedMs : staticMs) += MillisecondsSince(start);
        }
        // Each sum holds kFrames frames, half of those the loop ran.
        skinnedMs /= kFrames;
        staticMs /= kFrames;
        skinningOnlyMs /= kFrames;
        const double ratio = staticMs > 0 ? skinnedMs / staticMs : 0;
        printf("SkinningBench: %d characters of %zu vertices on %d bones, %d frames of each kind, "
               "alternating\n",
               kCharacters, vertices, kBones, kFrames);
        printf("  skinned and animating: %.3f ms a frame (of it the skinning %.3f ms)\n", skinnedMs,
               skinningOnlyMs);
        printf("  drawn static: %.3f ms a frame\n", staticMs);
        // All characters together have 40,000 vertices, so 2 ms of skinning a frame would print
        // 20000.
        printf("  vertices skinned a millisecond: %.0f\n",
               skinningOnlyMs > 0 ? kCharacters * vertices / skinningOnlyMs : 0.0);
        // The verdict is only printed; the exit code is 0 either way, and 1 is kept for a missing
        // device.
        printf("  ratio skinned/static: %.2f; target: ratio < %.0f: %s\n", ratio, kTargetRatio,
               ratio < kTargetRatio ? "met" : "not met");
    }
    return 0;
}
