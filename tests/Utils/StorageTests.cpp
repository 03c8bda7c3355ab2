// Name resolution through ordered storages, pattern searches and file reads.
#include "Support/TempDirectory.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace Storage;

namespace
{
// Checks name lookup, pattern search, reads and file times on a disk storage over a temporary
// directory and on a storage of the program's resources, both directly and joined in a meta
// storage. The fixture writes three files and registers just the resources; a test that needs the
// disk in the meta storage adds it itself, and the flag it passes decides which of the two answers
// first. Both hold a fixture.txt with different contents, so the text read back tells which one
// served the request.
std::string ReadAll(IStorageFile* file)
{
    // Read fills raw memory, so the string must have its full length before the call.
    std::string text(file->GetSize(), '\0');
    file->Read(&text[0], static_cast<int32_t>(text.size()));
    return text;
}

// The comparison is case-sensitive, so "FIXTURE.TXT" and "fixture.txt" count as different names.
int Count(const std::vector<std::string>& names, const std::string& name)
{
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

class StorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir.Write("fixture.txt", "from disk");
        dir.Write("only_on_disk.xml", "<disk/>");
        dir.Write("Upper.XML", "<upper/>");
        disk.SetRootDirectory(dir.Path());
        meta.AddStorage(&resources, true);
    }

    // Members are destroyed in reverse order: meta goes before the storages it holds pointers to,
    // and the directory goes last.
    TempDirectory dir;
    CDiskStorage disk;
    CResourceStorage resources;
    CMetaStorage meta;
};
} // namespace

TEST_F(StorageTest, FrontDiskStorageWinsUntilItIsRemoved)
{
    meta.AddStorage(&disk, true);
    // The file was written in lower case; the lookup must find it under capitals too.
    IStorageFile* file = meta.Open("FIXTURE.TXT");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("from disk", ReadAll(file));
    meta.Close(file);

    meta.RemoveStorage(&disk);
    file = meta.Open("fixture.txt");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("resource fixture\r\nsecond line\r\n", ReadAll(file));
    meta.Close(file);
}

TEST_F(StorageTest, BackStorageOnlySuppliesNamesNoEarlierStorageHas)
{
    meta.AddStorage(&disk, false);
    IStorageFile* file = meta.Open("fixture.txt");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("resource fixture\r\nsecond line\r\n", ReadAll(file));
    meta.Close(file);
    file = meta.Open("only_on_disk.xml");
    ASSERT_NE(nullptr, file);
    EXPECT_EQ("<disk/>", ReadAll(file));
    meta.Close(file);
    EXPECT_EQ(nullptr, meta.Open("nowhere.bin"));
}

TEST_F(StorageTest, RootDirectoryEndsWithOneBackslash)
{
    struct
    {
        // The second root already ends in a backslash and must not gain another; the relative one
        // stays relative.
        const char* given;
        const char* stored;
    } cases[] = {{"C:\\data", "C:\\data\\"}, {"C:\\data\\", "C:\\data\\"}, {"rel", "rel\\"}};
    for (const auto& c : cases)
    {
        CDiskStorage s;
        s.SetRootDirectory(c.given);
        EXPECT_EQ(c.stored, s.GetRootDirectory());
    }
}

TEST_F(StorageTest, PatternsMatchWholeNamesWithoutRegardToCase)
{
    meta.AddStorage(&disk, true);
    std::vector<std::string> names;
    EXPECT_TRUE(meta.FindFiles(".*\\.xml", &names));
    EXPECT_EQ(1, Count(names, "only_on_disk.xml"));
    EXPECT_EQ(1, Count(names, "Upper.XML"));
    EXPECT_EQ(1, Count(names, "SHARED.XML"));
    // Disk names come before resource names: the front storage is asked first.
    EXPECT_LT(std::find(names.begin(), names.end(), "Upper.XML") - names.begin(),
              std::find(names.begin(), names.end(), "SHARED.XML") - names.begin());

    names.clear();
    // "xml" is part of several names but the whole of none, so the list stays empty.
    EXPECT_TRUE(meta.FindFiles("xml", &names)) << "a listable directory answers true";
    EXPECT_TRUE(names.empty());
    // With no match the resource storage answers false, where the disk storage's answer depends on
    // the directory being listable.
    EXPECT_FALSE(resources.FindFiles("xml", nullptr));
}

TEST_F(StorageTest, ResourceNamesComeBackAsStoredAndNumbersAsDigits)
{
    std::vector<std::string> names;
    EXPECT_TRUE(resources.FindFiles("fixture\\.txt|104", &names));
    EXPECT_EQ(1, Count(names, "FIXTURE.TXT"));
    EXPECT_EQ(1, Count(names, "104"));
    EXPECT_TRUE(resources.FindFiles("shared\\.xml", nullptr));
}

TEST_F(StorageTest, ANameInTwoStoragesIsListedTwice)
{
    meta.AddStorage(&disk, true);
    std::vector<std::string> names;
    // The meta storage does not merge equal names: each storage adds its own spelling.
    meta.FindFiles("fixture\\.txt", &names);
    EXPECT_EQ(1, Count(names, "fixture.txt"));
    EXPECT_EQ(1, Count(names, "FIXTURE.TXT"));
}

TEST_F(StorageTest, NullListAnswersByStorageKind)
{
    EXPECT_TRUE(disk.FindFiles("nothing-matches", nullptr));
    CDiskStorage missing;
    missing.SetRootDirectory(dir.Path() + "\\no_such_dir");
    std::vector<std::string> names;
    EXPECT_FALSE(missing.FindFiles(".*", &names));
    EXPECT_TRUE(names.empty());
}

TEST_F(StorageTest, InvalidPatternIsLoggedAndMatchesNothing)
{
    meta.AddStorage(&disk, true);
    std::vector<std::string> names;
    // The group is left open, so the pattern cannot compile; its text must turn up in the log.
    meta.FindFiles("([unclosed", &names);
    EXPECT_TRUE(names.empty());
    EXPECT_NE(std::string::npos, g_Log.GetText().find("([unclosed"));
}

TEST_F(StorageTest, GetDataThenReadDeliverTheSameBytesWithoutMoving)
{
    for (IStorage* storage : {static_cast<IStorage*>(&disk), static_cast<IStorage*>(&resources)})
    {
        IStorageFile* file = storage->Open("fixture.txt");
        ASSERT_NE(nullptr, file);
        file->Seek(2);
        // Peeking leaves the position at 2; Read then takes the same bytes and moves it to 2 + 5 =
        // 7. The shorter text, "from disk", has 9 characters, so both stay inside the file.
        std::string peeked(static_cast<const char*>(file->GetData(5)), 5);
        EXPECT_EQ(2u, file->Tell());
        std::string read(5, '\0');
        file->Read(&read[0], 5);
        EXPECT_EQ(peeked, read);
        EXPECT_EQ(7u, file->Tell());
        file->ReleaseData();
        storage->Close(file);
    }
}

TEST_F(StorageTest, ResourceReadsAndSeeksStayInsideTheResource)
{
    IStorageFile* file = resources.Open("FIXTURE.TXT");
    ASSERT_NE(nullptr, file);
    const uint32_t size = file->GetSize();
    // A seek past the end stops at the size.
    file->Seek(size + 100);
    EXPECT_EQ(size, file->Tell());
    file->Seek(size - 4);
    char tail[16];
    // The filler shows how far Read wrote: 16 bytes are asked for, 4 remain, and the fifth to
    // eighth must still be '#'.
    memset(tail, '#', sizeof(tail));
    file->Read(tail, sizeof(tail));
    EXPECT_EQ("ne\r\n####", std::string(tail, 8));
    EXPECT_EQ(size, file->Tell());
    resources.Close(file);
}

TEST_F(StorageTest, FileTimesComeFromTheDiskUnderTheRoot)
{
    meta.AddStorage(&disk, false);
    EXPECT_GT(disk.GetFileTime("only_on_disk.xml"), 0);
    EXPECT_EQ(0, resources.GetFileTime("FIXTURE.TXT"));
    EXPECT_EQ(0, meta.GetFileTime("SHARED.XML"));
    // The resources stand in front here, yet the disk's time comes through, because they have none
    // to give for this name.
    EXPECT_GT(meta.GetFileTime("only_on_disk.xml"), 0);
    EXPECT_EQ(0, disk.GetFileTime("missing.bin"));
}

TEST_F(StorageTest, RemovingAStorageClosesTheFilesItOpened)
{
    meta.AddStorage(&disk, true);
    IStorageFile* file = meta.Open("only_on_disk.xml");
    ASSERT_NE(nullptr, file);
    meta.RemoveStorage(&disk);
    // The file is closed: deleting the directory's file now succeeds on Windows.
    EXPECT_TRUE(DeleteFileA((dir.Path() + "\\only_on_disk.xml").c_str()));
    meta.Close(file); // no longer known: nothing happens
}

TEST_F(StorageTest, MainStorageStartsWithTheProgramResources)
{
    CMainStorage& main = CMainStorage::GetInstance();
    EXPECT_EQ(&main, &CMainStorage::GetInstance());
    // No storage was added by this test, so the instance must reach the resources by itself.
    IStorageFile* file = main.Open("fixture.txt");
    ASSERT_NE(nullptr, file);
    main.Close(file);
}
