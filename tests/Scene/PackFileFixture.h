// Scene-pack test support: a temporary directory served through the main storage for one test,
// pack messages (Scene/PackMessages.h) written into it, and the log written since the test began.
#pragma once

#include "Scene/PackMessages.h"
#include "ScenePack/Scene.pb.h"
#include "Support/TempDirectory.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <gtest/gtest.h>

#include <string>

// Each test's packs lie in a fresh directory that the main storage asks first.
class PackFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_Storage.SetRootDirectory(m_Directory.Path());
        Storage::CMainStorage::GetInstance().AddStorage(&m_Storage, true);
        m_nLogMark = g_Log.GetText().size();
    }
    void TearDown() override { Storage::CMainStorage::GetInstance().RemoveStorage(&m_Storage); }

    // Written as far as it is filled: the failure cases leave required fields out.
    void WritePack(const std::string& name, const ScenePack::Scene& pack)
    {
        std::string bytes;
        ASSERT_TRUE(pack.SerializePartialToString(&bytes));
        m_Directory.Write(name, bytes);
    }
    void WriteBytes(const std::string& name, const std::string& bytes)
    {
        m_Directory.Write(name, bytes);
    }

    std::string NewLog() const { return g_Log.GetText().substr(m_nLogMark); }
    static size_t Count(const std::string& text, const std::string& piece)
    {
        size_t n = 0;
        for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
            ++n;
        return n;
    }

    TempDirectory m_Directory;
    Storage::CDiskStorage m_Storage;

private:
    size_t m_nLogMark = 0;
};
