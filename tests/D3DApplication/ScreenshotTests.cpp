// The screenshot routine against a real windowed device: the saved JPEG, the file numbering in
// the pictures folder, and each failure's exception with the surface released.
#include "D3DApplication/Screenshot.h"

#include "Support/TempDirectory.h"
#include "Support/TestDevice.h"

#include <d3dx9.h>
#include <gtest/gtest.h>
#include <shlobj.h>
#include <stdexcept>

namespace
{
// The test program's shared windowed device. (Wine's front buffer reads back black, so the
// picture's content is not checked.)
class ScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_pDevice = TestDevice::Get().Device();
        ASSERT_NE(nullptr, m_pDevice) << TestDevice::Get().Error();
    }

    ULONG DeviceReferences()
    {
        // Release returns the count that is left, which is the count before this pair. A Direct3D
        // 9 surface holds a reference to its device, so one that is not released shows up as a
        // higher number.
        m_pDevice->AddRef();
        return m_pDevice->Release();
    }

    IDirect3DDevice9* m_pDevice = nullptr;
};

std::string PicturesFolder()
{
    char folder[MAX_PATH] = {};
    // FALSE means the folder is not created if it is missing. The backslash added below lets
    // callers append a file name directly.
    SHGetSpecialFolderPathA(nullptr, folder, CSIDL_MYPICTURES, FALSE);
    return std::string(folder) + "\\";
}

void Touch(const std::string& path)
{
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f) << path;
    fclose(f);
}

} // namespace

TEST_F(ScreenshotTest, SavesTheFrontBufferAsAJpegOfTheDisplaySize)
{
    TempDirectory dir;
    const std::string file = dir.Path() + "\\shot.jpg";
    const ULONG references = DeviceReferences();
    Screenshot(0, false, m_pDevice, "Unused", file.c_str());

    D3DXIMAGE_INFO info = {};
    ASSERT_EQ(D3D_OK, D3DXGetImageInfoFromFileA(file.c_str(), &info));
    // The front buffer covers the whole display, so the size is compared with the adapter's
    // display mode and not with the window.
    D3DDISPLAYMODE mode = {};
    TestDevice::Get().Direct3D()->GetAdapterDisplayMode(0, &mode);
    EXPECT_EQ(D3DXIFF_JPG, info.ImageFileFormat);
    EXPECT_EQ(mode.Width, info.Width);
    EXPECT_EQ(mode.Height, info.Height);

    EXPECT_EQ(references, DeviceReferences());
    DeleteFileA(file.c_str());
}

TEST_F(ScreenshotTest, WithoutAFileNameSavesUnderTheNextPicturesName)
{
    // The process number keeps the prefix apart from other files in the real pictures folder, so
    // number 01 is free and the full name is known beforehand.
    const std::string prefix = "CopperGlenShotTest" + std::to_string(GetCurrentProcessId());
    const std::string expected = PicturesFolder() + prefix + " Screenshot 01.jpg";
    Screenshot(0, false, m_pDevice, prefix, nullptr);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(expected.c_str())) << expected;
    DeleteFileA(expected.c_str());
}

TEST_F(ScreenshotTest, AFileThatCannotBeCreatedRaisesItsNameAndReleasesTheSurface)
{
    TempDirectory dir;
    // The folder inside the temporary directory is not created, so the file cannot be opened for
    // writing.
    const std::string file = dir.Path() + "\\missing folder\\shot.jpg";
    const ULONG references = DeviceReferences();
    try
    {
        Screenshot(0, false, m_pDevice, "Unused", file.c_str());
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ("Function \"Screenshot\": The file \"" + file + "\" could not be created.",
                  std::string(e.what()));
    }
    // The count is compared after the exception, so a surface released only on the normal path
    // would show here.
    EXPECT_EQ(references, DeviceReferences());
}

TEST_F(ScreenshotTest, AnAdapterWithoutADisplayModeRaisesTheSurfaceFailure)
{
    try
    {
        // Adapter 7 stands for one the machine does not have. Without its display mode there is no
        // size for the surface, so creating the surface is the step that fails.
        Screenshot(7, true, m_pDevice, "Unused", "unused.jpg");
        FAIL() << "no exception";
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(
            "Function \"Screenshot\": IDirect3DDevice8::CreateOffscreenPlainSurface failed.",
            e.what());
    }
    // The failure comes before any file is written, so none may be left.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesA("unused.jpg"));
}

TEST(ScreenshotNameTest, NoDeviceRaisesAnInvalidArgument)
{
    try
    {
        // std::invalid_argument is a logic_error and not a runtime_error, so a handler for the
        // other failures would not catch this one.
        Screenshot(0, false, nullptr, "Prefix", nullptr);
        FAIL() << "no exception";
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ("Function \"Screenshot\": LPDIRECT3DDEVICE9 lpDevice is NULL.", e.what());
    }
}

TEST(ScreenshotNameTest, TakesTheFirstFreeNumberInThePicturesFolder)
{
    const std::string folder = PicturesFolder();
    const std::string prefix = "CopperGlenNameTest" + std::to_string(GetCurrentProcessId());
    EXPECT_EQ(folder + prefix + " Screenshot 01.jpg", MakeScreenshotFileName(prefix));

    const std::string first = folder + prefix + " Screenshot 01.jpg";
    const std::string second = folder + prefix + " Screenshot 02.jpg";
    const std::string fourth = folder + prefix + " Screenshot 04.jpg";
    Touch(first);
    Touch(second);
    Touch(fourth);
    // 3 is free while 4 is taken, so the expected name is the first gap, 03, and not one past the
    // highest, 05.
    EXPECT_EQ(folder + prefix + " Screenshot 03.jpg", MakeScreenshotFileName(prefix));
    for (const std::string& file : {first, second, fourth})
        DeleteFileA(file.c_str());
}
