// The virtual file system: storages that open files by name (a disk directory, the program's
// own resources) and the main storage that asks an ordered list of them.
#pragma once

#include <cstdint>
#include <cstdio>
#include <list>
#include <map>
#include <string>
#include <vector>
#include <windows.h>

namespace Storage
{

// Gives readers one way to open files by name, whatever holds the bytes. A storage's Open returns
// an IStorageFile and its Close takes it back; in between, the file is read from a movable
// position, or as a block of memory between GetData and ReleaseData. CDiskFile works on a C
// stream, CResourceFile on bytes already in memory. CMetaStorage is itself a storage that holds
// pointers to others, so it can be used wherever a single one is expected.
class IStorageFile
{
public:
    virtual uint32_t GetSize() = 0;
    virtual void Read(void* destination, int32_t count) = 0;
    virtual uint32_t Tell() = 0;
    virtual void Seek(uint32_t position) = 0;
    virtual const void* GetData(int32_t count) = 0;
    virtual void ReleaseData() = 0;
    virtual ~IStorageFile() = default;
};

class IStorage
{
public:
    virtual IStorageFile* Open(const char* name) = 0;
    virtual void Close(IStorageFile* file) = 0;
    // pattern: a regular expression that must match a whole name; names may be null.
    virtual bool FindFiles(const char* pattern, std::vector<std::string>* names) = 0;
    // Not pure, so a storage without file times can leave it out: CResourceStorage inherits this
    // version, while the disk and meta storages override it.
    virtual int64_t GetFileTime(const char* name);
    virtual ~IStorage() = default;
};

class CDiskFile : public IStorageFile
{
public:
    explicit CDiskFile(FILE* stream) : m_pStream(stream) {}
    ~CDiskFile() override;

    uint32_t GetSize() override;
    void Read(void* destination, int32_t count) override;
    uint32_t Tell() override;
    void Seek(uint32_t position) override;
    const void* GetData(int32_t count) override;
    void ReleaseData() override;

private:
    FILE* m_pStream;
    uint8_t* m_pData = nullptr;
};

class CResourceFile : public IStorageFile
{
public:
    // Keeps the pointer and makes no copy, so the bytes must stay valid as long as the file is in
    // use.
    CResourceFile(const uint8_t* data, uint32_t size, HGLOBAL handle)
        : m_pData(data), m_nSize(size), m_hResource(handle)
    {
    }
    ~CResourceFile() override;

    uint32_t GetSize() override { return m_nSize; }
    void Read(void* destination, int32_t count) override;
    uint32_t Tell() override { return m_nPosition; }
    void Seek(uint32_t position) override;
    const void* GetData(int32_t count) override;
    void ReleaseData() override {}

private:
    const uint8_t* m_pData;
    uint32_t m_nPosition = 0;
    uint32_t m_nSize;
    HGLOBAL m_hResource;
};

class CDiskStorage : public IStorage
{
public:
    void SetRootDirectory(const std::string& path);
    const std::string& GetRootDirectory() const { return m_strRoot; }

    IStorageFile* Open(const char* name) override;
    void Close(IStorageFile* file) override;
    bool FindFiles(const char* pattern, std::vector<std::string>* names) override;
    int64_t GetFileTime(const char* name) override;

private:
    std::string m_strRoot;
};

class CResourceStorage : public IStorage
{
public:
    // With a null module the Windows resource functions search the executable that started the
    // process, not a DLL that this code may be linked into.
    explicit CResourceStorage(HMODULE module = nullptr) : m_hModule(module) {}

    IStorageFile* Open(const char* name) override;
    void Close(IStorageFile* file) override;
    bool FindFiles(const char* pattern, std::vector<std::string>* names) override;

private:
    // Static because Windows calls back through plain function pointers; the object travels in the
    // LONG_PTR argument.
    static BOOL CALLBACK OnResourceType(HMODULE module, LPSTR type, LONG_PTR self);
    static BOOL CALLBACK OnResourceName(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR self);

    HMODULE m_hModule;
    std::vector<std::string> m_Names;
};

class CMetaStorage : public IStorage
{
public:
    void AddStorage(IStorage* storage, bool atFront);
    void RemoveStorage(IStorage* storage);

    IStorageFile* Open(const char* name) override;
    void Close(IStorageFile* file) override;
    bool FindFiles(const char* pattern, std::vector<std::string>* names) override;
    int64_t GetFileTime(const char* name) override;

private:
    std::list<IStorage*> m_Storages;
    // The file interface does not tell which storage a file belongs to, so the pair is kept here.
    std::map<IStorageFile*, IStorage*> m_OpenFiles;
};

class CMainStorage : public CMetaStorage
{
public:
    static CMainStorage& GetInstance();

private:
    CMainStorage();
    CResourceStorage m_ResourceStorage;
};

} // namespace Storage
