// Reading scene packs through the main storage.
#include "Scene/ScenePackReader.h"

#include "Scene/Scene.pb.h"

StorageFileInputStream::StorageFileInputStream(Storage::IStorageFile* file)
    : file(file), buffer(nullptr), bytesLeft(0)
{
}
StorageFileInputStream::~StorageFileInputStream() {}
bool StorageFileInputStream::Next(const void**, int*)
{
    return false;
}
void StorageFileInputStream::BackUp(int) {}
bool StorageFileInputStream::Skip(int)
{
    return false;
}

std::unique_ptr<ScenePack::Scene> ReadScenePack(const std::string&)
{
    return nullptr;
}
