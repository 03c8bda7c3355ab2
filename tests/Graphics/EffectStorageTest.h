// The fixture of the effect manager and meta-text tests: a scratch directory in front of the main
// storage and a fresh effect manager over it, both gone at the end of each test.
#pragma once

#include "Graphics/EffectManager.h"
#include "Support/TempDirectory.h"
#include "Utils/Log.h"
#include "Utils/Storage.h"

#include <gtest/gtest.h>
#include <string>

class EffectStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        EffectManager::DeleteInstance();
        disk.SetRootDirectory(directory.Path());
        Storage::CMainStorage::GetInstance().AddStorage(&disk, true);
        m_nLogMark = g_Log.GetText().size();
    }

    // The manager closes its files through the storage, so it goes first.
    void TearDown() override
    {
        EffectManager::DeleteInstance();
        Storage::CMainStorage::GetInstance().RemoveStorage(&disk);
    }

    void Write(const std::string& name, const std::string& text) { directory.Write(name, text); }

    EffectManager* Manager() { return EffectManager::Instance(); }

    std::string NewLog() const { return g_Log.GetText().substr(m_nLogMark); }

    TempDirectory directory;
    Storage::CDiskStorage disk;

private:
    size_t m_nLogMark = 0;
};
