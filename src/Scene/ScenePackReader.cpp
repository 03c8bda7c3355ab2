// Reading scene packs through the main storage: a zero-copy stream over one storage file and
// the parse of one ScenePack::Scene that keeps what was read of a damaged pack.
#include "Scene/ScenePackReader.h"

#include "ScenePack/Scene.pb.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <google/protobuf/io/coded_stream.h>

#include <algorithm>
#include <cstring>
#include <malloc.h>

namespace
{
// Packs of several hundred megabytes must parse; the library's default stops at 64 MiB.
constexpr int kTotalBytesLimit = 0x28000000;
constexpr size_t kBufferAlignment = 32;
} // namespace

StorageFileInputStream::StorageFileInputStream(Storage::IStorageFile* file)
    : file(file), buffer(static_cast<uint8_t*>(_aligned_malloc(kBufferSize, kBufferAlignment))),
      bytesLeft(static_cast<int32_t>(file->GetSize()))
{
    if (buffer)
        memset(buffer, 0, kBufferSize);
    else
        g_Log.Print("Error in %s, line %u\n", __FILE__, __LINE__);
}

StorageFileInputStream::~StorageFileInputStream()
{
    _aligned_free(buffer);
}

bool StorageFileInputStream::Next(const void** data, int* size)
{
    if (!buffer || bytesLeft <= 0)
        return false;
    const int32_t n = std::min(kBufferSize, bytesLeft);
    file->Read(buffer, n);
    *data = buffer;
    *size = n;
    byteCount += n;
    bytesLeft -= n;
    return true;
}

void StorageFileInputStream::BackUp(int count)
{
    file->Seek(file->Tell() - static_cast<uint32_t>(count));
    byteCount -= count;
    bytesLeft += count;
}

// Skipping exactly to the end is a valid skip; only a count past the end (or a negative one)
// fails, and then nothing moves.
bool StorageFileInputStream::Skip(int count)
{
    if (count < 0 || count > bytesLeft)
        return false;
    file->Seek(file->Tell() + static_cast<uint32_t>(count));
    byteCount += count;
    bytesLeft -= count;
    return true;
}

std::unique_ptr<ScenePack::Scene> ReadScenePack(const std::string& name)
{
    Storage::CMainStorage& storage = Storage::CMainStorage::GetInstance();
    Storage::IStorageFile* file = storage.Open(name.c_str());
    if (!file)
        return nullptr;
    std::unique_ptr<ScenePack::Scene> scene(new ScenePack::Scene());
    {
        StorageFileInputStream stream(file);
        google::protobuf::io::CodedInputStream coded(&stream);
        coded.SetTotalBytesLimit(kTotalBytesLimit);
        // The partial merge keeps what was read when the stream breaks off or a required field
        // is missing: a damaged pack is built as far as it goes.
        scene->Clear();
        const bool parsed = scene->MergePartialFromCodedStream(&coded) && scene->IsInitialized();
        if (!parsed)
            g_Log.Failed("to parse scene file: %s\n", name.c_str());
    }
    storage.Close(file);
    return scene;
}
