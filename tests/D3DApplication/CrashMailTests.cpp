// The crash report's mail without a server: Base64, the attachments' names and lines, the MIME
// layout for none, one and two files, libcurl's read function over a small buffer, and the
// mail settings with their registry overrides.
#include "D3DApplication/CrashMail.h"
#include "D3DApplication/ProductAddresses.h"

#include "Support/MakerValues.h"
#include "Support/TempDirectory.h"
#include "Utils/Utils.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace
{
// The tests write here directly, so it has to be the key ReadCrashMailSettings reads.
const char kMakerKey[] = "Software\\Vantorelle";
const char kSender[] = "Copper Glen 3D Screensaver";
// In MIME a part starts with two dashes and the boundary named in the Content-Type header; the
// closing line adds two more dashes at its end.
const char kBoundaryLine[] = "--==cd42448edf10bca4640bc7d6365e1961==\r\n";

std::string Encode(const std::string& bytes)
{
    return Base64Encode(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

// Bytes 0 to 255 over and over, so every encoded sextet and the high bit show up.
std::string Pattern(size_t count)
{
    std::string bytes(count, '\0');
    // The step 7 is odd, so any 256 bytes in a row hold each value once: 3, 10, 17 and so on, with
    // 255 at index 36 followed by 6.
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((i * 7 + 3) & 0xFF);
    return bytes;
}

// Adds no separators, because the mail's lines carry their own line ends.
std::string Join(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line;
    return text;
}

// The domain and the recipient turn up in the expected header lines; the port and the CA file keep
// their defaults, as these tests only lay out and read the mail.
CrashMailSettings TestSettings()
{
    CrashMailSettings settings;
    settings.server = "localhost";
    settings.domain = "example.test";
    settings.recipient = "reports@example.test";
    return settings;
}

// The mail values of the shared test prefix as they were, put back at the end.
class SavedMailValues
{
public:
    SavedMailValues()
    {
        for (const char* name : kNames)
        {
            // The value is saved before it is deleted; the other way round, there would be nothing
            // left to put back.
            m_Saved.push_back(std::make_unique<SavedMakerValue>(name));
            SavedMakerValue::Delete(name);
        }
    }
    SavedMailValues(const SavedMailValues&) = delete;
    SavedMailValues& operator=(const SavedMailValues&) = delete;

    // A settings test may write only the names listed here, or its value would stay behind for
    // later tests.
    static constexpr const char* kNames[] = {"CrashMailServer", "CrashMailPort", "CrashMailDomain",
                                             "CrashMailRecipient", "CrashMailCAFile"};

private:
    std::vector<std::unique_ptr<SavedMakerValue>> m_Saved;
};
} // namespace

TEST(Base64, EncodesWithPaddingAndTheWholeAlphabet)
{
    // One leftover byte pads with two equals signs and two bytes with one. The last two cases
    // reach the alphabet's end: FB EF BE splits into four sextets of 62, each a plus sign, and FF
    // FE starts with two of 63, the slashes.
    struct Case
    {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0", 1), "AA=="},
        {"\xFF\xFE", "//4="},
        {"\xFB\xEF\xBE", "++++"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.text, Encode(c.bytes));
    }
    // 57 bytes are 19 groups of three and give 76 characters, so the encoder itself puts in no
    // line breaks.
    EXPECT_EQ(76u, Encode(Pattern(57)).size());
}

TEST(CrashMailAttachment, CutsTheBase64TextIntoLinesOf72)
{
    TempDirectory dir;
    // 54 bytes encode to exactly 72 characters, one full line; 53 fill the same line with padding,
    // and 55 give 76, a full line and one of 4. Size 0 still makes an attachment, with no lines.
    for (size_t size : {0, 1, 2, 3, 53, 54, 55, 57, 1000})
    {
        SCOPED_TRACE(size);
        const std::string bytes = Pattern(size);
        CrashMail mail;
        mail.AddAttachment(dir.Write("file" + std::to_string(size), bytes), "name.bin");
        ASSERT_EQ(1u, mail.GetAttachments().size());
        const CrashMail::Attachment& attachment = mail.GetAttachments().front();
        EXPECT_EQ("name.bin", attachment.name);

        const std::string text = Encode(bytes);
        // The expected lines are cut from the text encoded in one piece, so padding may stand only
        // at the end of the last line.
        std::vector<std::string> expected;
        for (size_t at = 0; at < text.size(); at += 72)
            expected.push_back(text.substr(at, 72) + "\r\n");
        EXPECT_EQ(expected, attachment.lines);
    }
}

TEST(CrashMailAttachment, NamesAnUnnamedFileAfterItsPathAndLeavesOutAMissingOne)
{
    TempDirectory dir;
    CrashMail mail;
    // A file that cannot be found is dropped even though a name was given for it.
    mail.AddAttachment(dir.Path() + "\\missing.log", "missing.txt");
    EXPECT_TRUE(mail.GetAttachments().empty());
    mail.AddAttachment(dir.Write("report.dmp", "MDMP"), "");
    ASSERT_EQ(1u, mail.GetAttachments().size());
    EXPECT_EQ("report.dmp", mail.GetAttachments().front().name);
}

TEST(CrashAttachmentName, TakesTheFileNameAndSendsALogAsText)
{
    // Only a lower-case ".log" at the very end becomes ".txt"; ".LOG", ".logs" and ".log.old"
    // stay. A dot in a directory name does not count as an extension.
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\logs\\Copper Glen.log", "Copper Glen.txt"},
        {"C:\\Temp\\minidump.dmp", "minidump.dmp"},
        {"Simple.log", "Simple.txt"},
        {"C:\\logs\\Simple.LOG", "Simple.LOG"},
        {"C:\\logs\\Simple.logs", "Simple.logs"},
        {"C:\\logs\\Simple.log.old", "Simple.log.old"},
        {"C:\\logs\\noextension", "noextension"},
        {"C:\\logs.log\\noextension", "noextension"},
        {"C:\\logs\\.log", ".txt"},
    };
    for (const auto& [path, name] : cases)
    {
        SCOPED_TRACE(path);
        EXPECT_EQ(name, CrashAttachmentName(path));
    }
}

TEST(CrashMailBody, LaysOutNoneOneOrTwoAttachments)
{
    TempDirectory dir;
    const std::string log = dir.Write("Simple.log", "abc");
    // Five bytes, so the last group is padded: "MDM" gives TURN, and "P" with 01 gives UAE=.
    const std::string dump = dir.Write("minidump.dmp", "MDMP\x01");
    const std::string missing = dir.Path() + "\\gone.log";
    const std::vector<std::string> header = {
        "To: <reports@example.test>\r\n",
        "From: Copper Glen 3D Screensaver <Copper_Glen_3D_Screensaver@example.test>\r\n",
        "Subject: Crash report data\r\n"};
    const std::vector<std::string> logPart = {
        "Content-Type: application/x-msdownload; name=\"Simple.txt\"\r\n",
        "Content-Transfer-Encoding: base64\r\n",
        "Content-Disposition: attachment; filename=\"Simple.txt\"\r\n\r\n", "YWJj\r\n", "\r\n\r\n"};
    const std::vector<std::string> dumpPart = {
        "Content-Type: application/x-msdownload; name=\"minidump.dmp\"\r\n",
        "Content-Transfer-Encoding: base64\r\n",
        "Content-Disposition: attachment; filename=\"minidump.dmp\"\r\n\r\n", "TURNUAE=\r\n",
        "\r\n\r\n"};
    auto concat = [](std::initializer_list<std::vector<std::string>> pieces)
    {
        std::vector<std::string> all;
        for (const auto& piece : pieces)
            all.insert(all.end(), piece.begin(), piece.end());
        return all;
    };
    // The layout follows the files that were found, not those asked for: with none the mail is its
    // header alone, a single one follows the header without boundaries, and two are wrapped as
    // multipart.
    struct Case
    {
        const char* what;
        std::vector<std::string> files;
        std::vector<std::string> lines;
    } cases[] = {
        {"none", {missing}, header},
        {"one, the log missing", {missing, dump}, concat({header, dumpPart})},
        {"two",
         {log, dump},
         concat({header,
                 {"Content-Type: multipart/mixed; "
                  "boundary=\"==cd42448edf10bca4640bc7d6365e1961==\"\r\n",
                  "\r\n", kBoundaryLine},
                 logPart,
                 {kBoundaryLine},
                 dumpPart,
                 {"--==cd42448edf10bca4640bc7d6365e1961==--\r\n"}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        CrashMail mail;
        ComposeCrashReport(mail, c.files, kSender, TestSettings());
        // Recipient and sender address are set before the body is built. The address is the
        // sender's name with underscores for spaces, at the settings' domain.
        EXPECT_EQ("reports@example.test", mail.GetRecipient());
        EXPECT_EQ("Copper_Glen_3D_Screensaver@example.test", mail.GetSenderAddress());
        mail.BuildBody();
        EXPECT_EQ(c.lines, mail.GetLines());
        // A second build has to start over; appending would double the lines.
        mail.BuildBody();
        EXPECT_EQ(c.lines, mail.GetLines()) << "built twice";
    }
}

TEST(CrashMailRead, ReassemblesTheMailThroughASmallBuffer)
{
    TempDirectory dir;
    const std::vector<std::string> files = {dir.Write("Simple.log", Pattern(5000)),
                                            dir.Write("minidump.dmp", Pattern(777))};
    CrashMail built;
    ComposeCrashReport(built, files, kSender, TestSettings());
    built.BuildBody();
    const std::string whole = Join(built.GetLines());

    // These buffers hold 1, 7, 7, 15 and 65536 bytes. The small ones split lines across calls, so
    // the position within a line must survive from one call to the next.
    const std::pair<size_t, size_t> buffers[] = {{1, 1}, {1, 7}, {7, 1}, {3, 5}, {1, 65536}};
    for (const auto& [size, count] : buffers)
    {
        SCOPED_TRACE(size * count);
        CrashMail mail;
        ComposeCrashReport(mail, files, kSender, TestSettings());
        // A buffer without room gets 0 bytes, and the null pointer must not be written to. The
        // mail must still come out whole afterwards, so these calls may not use up any of it.
        EXPECT_EQ(0u, CrashMail::ReadCallback(nullptr, 0, count, &mail));
        EXPECT_EQ(0u, CrashMail::ReadCallback(nullptr, size, 0, &mail));

        std::string received;
        // The 16 extra bytes are a guard: the '#' just past the offered size must still stand
        // after each call.
        std::vector<char> buffer(size * count + 16, '#');
        // Each call before the end hands over at least one byte, so whole.size() calls and one
        // more returning 0 are enough even for the one-byte buffer. The limit ends the loop if the
        // callback never reports the end.
        for (size_t calls = 0; calls <= whole.size(); ++calls)
        {
            const size_t got = CrashMail::ReadCallback(buffer.data(), size, count, &mail);
            if (got == 0)
                break;
            ASSERT_LE(got, size * count);
            ASSERT_EQ('#', buffer[size * count]) << "wrote past libcurl's buffer";
            received.append(buffer.data(), got);
        }
        EXPECT_EQ(whole, received);
        // The body is built once: the end stays the end.
        EXPECT_EQ(0u, CrashMail::ReadCallback(buffer.data(), size, count, &mail));
        EXPECT_EQ(built.GetLines(), mail.GetLines());
    }
}

TEST(CrashMailSettings, TakesTheMakersValuesOverTheDefaults)
{
    SavedMailValues saved;
    // Read while the overrides are deleted, so these are the built-in values.
    const CrashMailSettings defaults = ReadCrashMailSettings();
    EXPECT_EQ(kCrashMailServer, defaults.server);
    EXPECT_EQ(587u, defaults.port);
    EXPECT_EQ("vantorelle.com", defaults.domain);
    EXPECT_EQ(kCrashMailRecipient, defaults.recipient);
    EXPECT_EQ("", defaults.caFile);

    const std::pair<const char*, const char*> values[] = {
        {"CrashMailServer", "localhost"},       {"CrashMailPort", "2525"},
        {"CrashMailDomain", "example.test"},    {"CrashMailRecipient", "sink@example.test"},
        {"CrashMailCAFile", "Z:\\tmp\\ca.pem"},
    };
    for (const auto& [name, text] : values)
        ASSERT_EQ(S_OK, RegWriteString(HKEY_LOCAL_MACHINE, kMakerKey, name, text, true));
    const CrashMailSettings read = ReadCrashMailSettings();
    EXPECT_EQ("localhost", read.server);
    EXPECT_EQ(2525u, read.port);
    EXPECT_EQ("example.test", read.domain);
    EXPECT_EQ("sink@example.test", read.recipient);
    EXPECT_EQ("Z:\\tmp\\ca.pem", read.caFile);
}

TEST(CrashMailSettings, KeepsTheDefaultPortForATextThatIsNoPort)
{
    SavedMailValues saved;
    // "25x", "-25" and " 25" are texts a lenient number parser would accept in part or whole; 0
    // and 65536 lie just outside the range of ports.
    for (const char* text : {"", "abc", "25x", "-25", "0", "65536", "123456", " 25"})
    {
        SCOPED_TRACE(text);
        ASSERT_EQ(S_OK, RegWriteString(HKEY_LOCAL_MACHINE, kMakerKey, "CrashMailPort", text, true));
        EXPECT_EQ(587u, ReadCrashMailSettings().port);
    }
    // The highest port is still taken, which shows that the limit is 65535 and that the value is
    // read at all.
    ASSERT_EQ(S_OK, RegWriteString(HKEY_LOCAL_MACHINE, kMakerKey, "CrashMailPort", "65535", true));
    EXPECT_EQ(65535u, ReadCrashMailSettings().port);
}
