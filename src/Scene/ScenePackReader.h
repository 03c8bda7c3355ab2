// Reading a scene pack: one serialized ScenePack::Scene, through the main storage, with a
// zero-copy input stream over a storage file.
#pragma once

#include <google/protobuf/io/zero_copy_stream.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Storage
{
class IStorageFile;
}
namespace ScenePack
{
class Scene;
}

class StorageFileInputStream : public google::protobuf::io::ZeroCopyInputStream
{
public:
    static constexpr int32_t kBufferSize = 0xA00000;

    // The file stays open: whoever opened it closes it.
    explicit StorageFileInputStream(Storage::IStorageFile* file);
    ~StorageFileInputStream() override;

    bool Next(const void** data, int* size) override;
    void BackUp(int count) override;
    bool Skip(int count) override;
    int64_t ByteCount() const override { return byteCount; }

private:
    Storage::IStorageFile* file;
    uint8_t* buffer;
    int32_t byteCount = 0;
    int32_t bytesLeft;
};

// Null when the storage has no such file. A damaged pack is logged and what was read of it is
// returned all the same.
std::unique_ptr<ScenePack::Scene> ReadScenePack(const std::string& name);
