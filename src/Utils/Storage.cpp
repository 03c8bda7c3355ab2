// Disk and resource storages, their files, and the ordered main storage.
#include "Utils/Storage.h"

#include "Utils/Log.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sys/stat.h>

namespace Storage
{
namespace
{
// Patterns come from data and scripts: a bad one is logged and matches nothing.
bool CompileNamePattern(const char* pattern, std::regex& out)
{
    // The pattern is a regular expression, not a wildcard: all TGA files are ".*\.tga", in either
    // case. When compilation throws, out keeps its former value.
    try
    {
        out = std::regex(pattern, std::regex::ECMAScript | std::regex::icase);
        return true;
    }
    catch (const std::regex_error&)
    {
        g_Log.Error("invalid file name pattern \"%s\"\n", pattern);
        return false;
    }
}

// A drive letter or a leading slash of either kind counts. name[1] is read only after name[0]
// proves non-zero, so an empty name is read safely within its bounds and is relative.
bool IsAbsolutePath(const char* name)
{
    return (name[0] && name[1] == ':') || name[0] == '\\' || name[0] == '/';
}
} // namespace

// Zero stands for "no time known"; CMetaStorage::GetFileTime takes it as the sign to ask the next
// storage.
int64_t IStorage::GetFileTime(const char*)
{
    return 0;
}

// --- Disk file ---------------------------------------------------------------

CDiskFile::~CDiskFile()
{
    fclose(m_pStream);
    ReleaseData();
}

// Measures by seeking to the end, then puts the old position back so that a size query between two
// reads does not disturb them.
uint32_t CDiskFile::GetSize()
{
    long position = ftell(m_pStream);
    fseek(m_pStream, 0, SEEK_END);
    long size = ftell(m_pStream);
    fseek(m_pStream, position, SEEK_SET);
    return size < 0 ? 0 : static_cast<uint32_t>(size);
}

void CDiskFile::Read(void* destination, int32_t count)
{
    // A negative count would turn into a huge size_t in the call below.
    if (count <= 0)
        return;
    fread(destination, 1, static_cast<size_t>(count), m_pStream);
}

uint32_t CDiskFile::Tell()
{
    long position = ftell(m_pStream);
    return position < 0 ? 0 : static_cast<uint32_t>(position);
}

void CDiskFile::Seek(uint32_t position)
{
    fseek(m_pStream, static_cast<long>(position), SEEK_SET);
}

// Peeks at the next count bytes: they are copied into a buffer this object owns, and the read
// position is restored. The pointer lasts until the next GetData, ReleaseData or the file's
// destruction.
const void* CDiskFile::GetData(int32_t count)
{
    ReleaseData();
    // At least one byte is allocated, so a zero or negative count still returns a valid pointer to
    // free later.
    m_pData = new uint8_t[count > 0 ? count : 1];
    uint32_t position = Tell();
    Read(m_pData, count);
    Seek(position);
    return m_pData;
}

void CDiskFile::ReleaseData()
{
    delete[] m_pData;
    // The reset lets GetData and the destructor call this again without a double delete.
    m_pData = nullptr;
}

// --- Resource file -----------------------------------------------------------

CResourceFile::~CResourceFile()
{
    FreeResource(m_hResource);
}

// Reads and seeks stay inside the resource: the bytes are the program image itself.
void CResourceFile::Read(void* destination, int32_t count)
{
    if (count <= 0)
        return;
    // The unsigned subtraction relies on the position never passing the size, which this clamp and
    // the one in Seek preserve. With size 100 and position 90, a request for 20 bytes copies 10.
    uint32_t n = std::min(static_cast<uint32_t>(count), m_nSize - m_nPosition);
    memcpy(destination, m_pData + m_nPosition, n);
    m_nPosition += n;
}

void CResourceFile::Seek(uint32_t position)
{
    m_nPosition = std::min(position, m_nSize);
}

// Unlike the disk file's version this copies nothing: the pointer leads straight into the resource
// at the current position, and count is ignored.
const void* CResourceFile::GetData(int32_t)
{
    return m_pData + m_nPosition;
}

// --- Disk storage ------------------------------------------------------------

void CDiskStorage::SetRootDirectory(const std::string& path)
{
    m_strRoot = path;
    // The other methods append names directly to the root, so it must end in a backslash. An empty
    // path becomes a lone backslash.
    if (m_strRoot.empty() || m_strRoot.back() != '\\')
        m_strRoot += '\\';
}

// A null result lets CMetaStorage go on to its next storage. An opened file takes over the stream
// and is given back through Close.
IStorageFile* CDiskStorage::Open(const char* name)
{
    std::string path = m_strRoot + name;
    FILE* stream = fopen(path.c_str(), "rb");
    if (!stream)
        return nullptr;
    return new CDiskFile(stream);
}

void CDiskStorage::Close(IStorageFile* file)
{
    delete file;
}

// Appends the matching entries of the root folder itself, without descending. True means that the
// folder could be listed, even if no name matched; with null names that is all it tests, and the
// pattern is not compiled.
bool CDiskStorage::FindFiles(const char* pattern, std::vector<std::string>* names)
{
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA((m_strRoot + "*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    std::regex expression;
    bool valid = names && CompileNamePattern(pattern, expression);
    // FindFirstFileA has already delivered one entry, so it is tested before the next is fetched.
    do
    {
        if (valid && std::regex_match(data.cFileName, expression))
            names->push_back(data.cFileName);
    } while (names && FindNextFileA(find, &data));
    FindClose(find);
    return true;
}

// The time is that of the file Open would read: a relative name lies under the root.
int64_t CDiskStorage::GetFileTime(const char* name)
{
    std::string path = IsAbsolutePath(name) ? std::string(name) : m_strRoot + name;
    struct _stat64 status;
    if (_stat64(path.c_str(), &status) != 0)
        return 0;
    // Stored files keep the 32-bit time; it is widened for callers.
    return static_cast<int64_t>(static_cast<int32_t>(status.st_mtime));
}

// --- Resource storage --------------------------------------------------------

IStorageFile* CResourceStorage::Open(const char* name)
{
    HRSRC info = FindResourceA(m_hModule, name, MAKEINTRESOURCEA(10) /* RT_RCDATA */);
    if (!info)
        return nullptr;
    HGLOBAL handle = LoadResource(m_hModule, info);
    if (!handle)
        return nullptr;
    const void* bytes = LockResource(handle);
    if (!bytes)
        return nullptr;
    // The file object receives the resource handle too and frees it in its destructor.
    return new CResourceFile(static_cast<const uint8_t*>(bytes), SizeofResource(m_hModule, info),
                             handle);
}

void CResourceStorage::Close(IStorageFile* file)
{
    delete file;
}

static std::string ResourceNameText(LPCSTR name)
{
    // A resource may be identified by a small integer stored in the pointer itself. Reading that
    // as a string would access an invalid address, so ID 101 becomes the text "101".
    if (IS_INTRESOURCE(name))
        return std::to_string(reinterpret_cast<uintptr_t>(name));
    return name;
}

BOOL CALLBACK CResourceStorage::OnResourceName(HMODULE, LPCSTR, LPSTR name, LONG_PTR self)
{
    // The enumeration passes the storage through as an integer. The name is copied into a string,
    // and TRUE asks Windows to continue.
    reinterpret_cast<CResourceStorage*>(self)->m_Names.push_back(ResourceNameText(name));
    return TRUE;
}

BOOL CALLBACK CResourceStorage::OnResourceType(HMODULE module, LPSTR type, LONG_PTR self)
{
    EnumResourceNamesA(module, type, &CResourceStorage::OnResourceName, self);
    return TRUE;
}

bool CResourceStorage::FindFiles(const char* pattern, std::vector<std::string>* names)
{
    // The names are gathered on the first search and kept for later ones; while the list is empty,
    // each search enumerates again.
    if (m_Names.empty())
    {
        HMODULE module = m_hModule ? m_hModule : GetModuleHandleA(nullptr);
        EnumResourceTypesA(module, &CResourceStorage::OnResourceType,
                           reinterpret_cast<LONG_PTR>(this));
    }
    std::regex expression;
    if (!CompileNamePattern(pattern, expression))
        return false;
    bool found = false;
    for (const std::string& name : m_Names)
    {
        if (!std::regex_match(name, expression))
            continue;
        found = true;
        // Without a list to fill, the first match settles the answer.
        if (!names)
            return true;
        names->push_back(name);
    }
    return found;
}

// --- Meta and main storage ---------------------------------------------------

void CMetaStorage::AddStorage(IStorage* storage, bool atFront)
{
    // List order is search order: Open and GetFileTime take the first storage that answers, so one
    // added at the front overrides the rest.
    if (atFront)
        m_Storages.push_front(storage);
    else
        m_Storages.push_back(storage);
}

void CMetaStorage::RemoveStorage(IStorage* storage)
{
    // Files still open from this storage are closed first, while their owner can still be called.
    // erase returns the following iterator, so only the other branch advances.
    for (auto it = m_OpenFiles.begin(); it != m_OpenFiles.end();)
    {
        if (it->second != storage)
        {
            ++it;
            continue;
        }
        storage->Close(it->first);
        it = m_OpenFiles.erase(it);
    }
    m_Storages.remove(storage);
}

IStorageFile* CMetaStorage::Open(const char* name)
{
    for (IStorage* storage : m_Storages)
    {
        IStorageFile* file = storage->Open(name);
        if (!file)
            continue;
        // Remembers which storage made the file, because Close must hand it back to that same one.
        m_OpenFiles[file] = storage;
        return file;
    }
    return nullptr;
}

void CMetaStorage::Close(IStorageFile* file)
{
    auto it = m_OpenFiles.find(file);
    // A pointer not recorded by Open, such as null or a file already closed by RemoveStorage, is
    // ignored.
    if (it == m_OpenFiles.end())
        return;
    it->second->Close(file);
    m_OpenFiles.erase(it);
}

bool CMetaStorage::FindFiles(const char* pattern, std::vector<std::string>* names)
{
    bool found = false;
    for (IStorage* storage : m_Storages)
        found = storage->FindFiles(pattern, names) || found;
    return found;
}

int64_t CMetaStorage::GetFileTime(const char* name)
{
    for (IStorage* storage : m_Storages)
    {
        int64_t time = storage->GetFileTime(name);
        if (time != 0)
            return time;
    }
    return 0;
}

CMainStorage::CMainStorage()
{
    AddStorage(&m_ResourceStorage, true);
}

CMainStorage& CMainStorage::GetInstance()
{
    static CMainStorage* instance = nullptr;
    if (!instance)
    {
        instance = new CMainStorage();
        // Destroyed at process exit: open files and member storages belong to their holders.
        atexit([] { delete instance; });
    }
    return *instance;
}

} // namespace Storage
