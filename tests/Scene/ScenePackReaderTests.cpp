// Tests of the scene-pack reader: what a pack reads as, damaged and missing packs, and the
// skip rule of the stream over a storage file.
#include "Scene/ScenePackReader.h"

#include "Scene/PackFileFixture.h"

#include <functional>

namespace
{
using namespace PackWire;
using namespace PackMessages;

const std::string kFailureLine = "FAILED to parse scene file: ";

// A geometry object named Box whose one matrix frame carries the values 1 to 16.
std::string BoxWithMatrix(bool packed)
{
    std::string values;
    // Both encodings carry the same 16 floats. Unpacked, each value is a field entry of its own,
    // with tag (1 << 3) | 5 = 13 before its four bytes. Packed, the floats follow each other
    // without tags.
    for (int i = 1; i <= 16; ++i)
        values += packed ? FloatBytes(static_cast<float>(i))
                         : Tag(1, 5) + FloatBytes(static_cast<float>(i));
    // The packed run of 16 * 4 = 64 bytes needs one length-delimited field 1 around it. The
    // unpacked entries already are complete fields, and wrapping them again would change what they
    // mean.
    const std::string matrix = packed ? BytesField(1, values) : values;
    const std::string frame = VarintField(1, 0) + BytesField(2, matrix);
    const std::string properties = BytesField(1, "Box") + BytesField(5, frame);
    return BytesField(3, BytesField(1, properties));
}

// Serves both matrix cases, so the two encodings must read as the same message. The size asserts
// come before the indexed reads, as an index past the end of a repeated field is not allowed.
void ExpectBoxMatrix(const ScenePack::Scene& pack)
{
    ASSERT_EQ(1, pack.geomobject_size());
    const ScenePack::ObjectProperties& object = pack.geomobject(0).object();
    ASSERT_EQ(1, object.matrixframe_size());
    const auto& values = object.matrixframe(0).matrix().values();
    ASSERT_EQ(16, values.size());
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<float>(i + 1), values.Get(i));
}

// A light of type 7: the type is kept among the unknown fields and counts as missing.
std::string LightOfType7()
{
    ScenePack::Scene pack;
    // Clearing the type leaves the 7 appended below as the only type in the bytes.
    AddLight(pack, "Lamp")->clear_type();
    std::string light;
    // The partial form is needed here because a required field is unset.
    pack.light(0).SerializePartialToString(&light);
    // The type is appended inside the light, so the length that BytesField writes covers it too.
    return BytesField(4, light + VarintField(2, 7));
}

std::string MaterialWithoutPower()
{
    ScenePack::Scene pack;
    AddMaterial(pack, "Stone")->clear_power();
    std::string bytes;
    pack.SerializePartialToString(&bytes);
    return bytes;
}

// Three materials, the last one cut in the middle.
std::string TruncatedPack()
{
    ScenePack::Scene pack;
    for (const char* name : {"First", "Second", "Third"})
        AddMaterial(pack, name);
    std::string bytes;
    pack.SerializeToString(&bytes);
    // The cut must stay inside the last material: its length prefix then promises more bytes than
    // are left, while the first two materials remain whole.
    return bytes.substr(0, bytes.size() - 10);
}

class ScenePackReaderTest : public PackFileTest
{
};

TEST_F(ScenePackReaderTest, ReadsPacksAndKeepsWhatADamagedPackHolds)
{
    struct Case
    {
        const char* what;
        std::string bytes;
        // Tells whether the failure line is expected. A message comes back either way, and check
        // looks at what it holds.
        bool fails;
        std::function<void(const ScenePack::Scene&)> check;
    };
    const Case cases[] = {
        {"empty file", "", false,
         [](const ScenePack::Scene& pack)
         {
             EXPECT_EQ(0, pack.textureimage_size() + pack.material_size() + pack.geomobject_size() +
                              pack.light_size() + pack.camera_size());
             EXPECT_FALSE(pack.has_environment());
         }},
        {"unpacked matrix", BoxWithMatrix(false), false, ExpectBoxMatrix},
        {"packed matrix", BoxWithMatrix(true), false, ExpectBoxMatrix},
        {"light of type 7", LightOfType7(), true,
         [](const ScenePack::Scene& pack)
         {
             ASSERT_EQ(1, pack.light_size());
             // The unset type reads as the default of its enum, and the name beside it is kept.
             EXPECT_EQ(ScenePack::Light::POINT, pack.light(0).type());
             EXPECT_EQ("Lamp", pack.light(0).object().name());
         }},
        {"material without power", MaterialWithoutPower(), true,
         [](const ScenePack::Scene& pack)
         {
             ASSERT_EQ(1, pack.material_size());
             EXPECT_EQ("Stone", pack.material(0).name());
             EXPECT_EQ(0.0f, pack.material(0).power());
         }},
        {"truncated pack", TruncatedPack(), true,
         [](const ScenePack::Scene& pack)
         {
             // The third material may or may not be present in part, so only the two whole ones
             // are required.
             ASSERT_GE(pack.material_size(), 2);
             EXPECT_EQ("First", pack.material(0).name());
             EXPECT_EQ("Second", pack.material(1).name());
         }},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The names run from Pack1.SSS to Pack6.SSS, so a failure line can be matched to the file
        // of its own case.
        const std::string name = "Pack" + std::to_string(++index) + ".SSS";
        WriteBytes(name, c.bytes);
        // NewLog still returns the earlier text on a later call, so the length taken here marks
        // where this case's lines begin. It is taken after the file is written, which leaves out
        // anything logged by the writing.
        const std::string before = NewLog();
        std::unique_ptr<ScenePack::Scene> pack = ReadScenePack(name);
        ASSERT_NE(nullptr, pack);
        const std::string logged = NewLog().substr(before.size());
        // A damaged pack must give the line exactly once, and a whole one not at all.
        EXPECT_EQ(c.fails ? 1u : 0u, Count(logged, kFailureLine + name + "\n"));
        if (!c.fails)
        {
            EXPECT_EQ("", logged);
        }
        c.check(*pack);
    }
}

TEST_F(ScenePackReaderTest, AMissingPackGivesNoMessageAndLogsNothing)
{
    // This sets a missing file apart from an empty one, which reads as a message without objects.
    EXPECT_EQ(nullptr, ReadScenePack("NoSuchPack.SSS"));
    EXPECT_EQ("", NewLog());
}

TEST_F(ScenePackReaderTest, SkipToTheLastByteIsValidAndPastItMovesNothing)
{
    WriteBytes("Ten.bin", "0123456789");
    Storage::IStorageFile* file = m_Storage.Open("Ten.bin");
    ASSERT_NE(nullptr, file);
    {
        // The inner scope ends the stream before the storage closes the file under it.
        StorageFileInputStream stream(file);
        EXPECT_TRUE(stream.Skip(4));
        // From position 4 a skip of 7 would end at 11, past the 10 bytes. It is refused as a whole
        // and does not stop at the end, so the count below is still 4.
        EXPECT_FALSE(stream.Skip(7));
        EXPECT_FALSE(stream.Skip(-1));
        EXPECT_EQ(4, stream.ByteCount());

        const void* data = nullptr;
        int size = 0;
        ASSERT_TRUE(stream.Next(&data, &size));
        EXPECT_EQ("456789", std::string(static_cast<const char*>(data), size));
        // Next handed out the remaining 6 bytes and moved to 10. Giving 2 back leaves 8, and the
        // skip of 2 then lands exactly on the end, which is still valid.
        stream.BackUp(2);
        EXPECT_EQ(8, stream.ByteCount());
        EXPECT_TRUE(stream.Skip(2));
        EXPECT_EQ(10, stream.ByteCount());
        EXPECT_FALSE(stream.Next(&data, &size));
    }
    m_Storage.Close(file);
}
} // namespace
