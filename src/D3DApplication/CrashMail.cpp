// The crash report's mail: header lines, the MIME body with its Base64 attachments, libcurl's
// read function over those lines, and the send over SMTP that insists on a checked TLS link.
#include "D3DApplication/CrashMail.h"

#include "D3DApplication/ProductAddresses.h"
#include "Utils/Log.h"
#include "Utils/Utils.h"
#include "settings/Shared/AnalyticsRegistry.h"

#include <algorithm>
#include <cstring>
#include <curl/curl.h>

namespace
{
// A fixed text can serve as boundary because a delimiter line begins with "--" and the Base64
// alphabet has no "-", so no encoded line can be mistaken for one.
const char kBoundary[] = "cd42448edf10bca4640bc7d6365e1961";
const char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// 54 bytes make exactly one line of 72 characters, so each line is encoded on its own and the
// whole text is never held twice.
const size_t kBytesPerLine = 54;

// Seconds: a server that cannot be reached, or that goes silent, ends the report process in
// good time instead of leaving it hanging.
const long kConnectTimeout = 15;
const long kResponseTimeout = 60;
// This limit covers the whole transfer, connecting included, so even a steady upload is cut off
// after 120 seconds.
const long kOverallTimeout = 120;

// Appends to out without clearing it. Padding appears only when count is no multiple of 3, so
// input encoded piecewise joins into one valid text only if every piece but the last is such a
// multiple, as 54 is.
void AppendBase64(std::string& out, const unsigned char* bytes, size_t count)
{
    size_t i = 0;
    for (; i + 3 <= count; i += 3)
    {
        // Three bytes form one 24-bit number, cut into four 6-bit indexes from the top down.
        const unsigned v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
        out += kBase64Alphabet[(v >> 18) & 63];
        out += kBase64Alphabet[(v >> 12) & 63];
        out += kBase64Alphabet[(v >> 6) & 63];
        out += kBase64Alphabet[v & 63];
    }
    if (i == count)
        return;
    // One or two bytes are left. The single byte 0x4D gives the indexes 19 and 16, hence "TQ==";
    // with a second byte 0x61 the result is "TWE=". The missing byte is never read.
    const bool two = count - i == 2;
    const unsigned v = (bytes[i] << 16) | (two ? bytes[i + 1] << 8 : 0);
    out += kBase64Alphabet[(v >> 18) & 63];
    out += kBase64Alphabet[(v >> 12) & 63];
    out += two ? kBase64Alphabet[(v >> 6) & 63] : '=';
    out += '=';
}

std::string AfterLastBackslash(const std::string& path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A template because curl_easy_setopt is variadic: the value must arrive in exactly the type the
// option expects, which is why callers pass 1L or a long constant rather than an int.
template <typename Value> bool SetOption(CURL* curl, CURLoption option, Value value)
{
    const CURLcode result = curl_easy_setopt(curl, option, value);
    if (result == CURLE_OK)
        return true;
    g_Log.Failed("to set mail option %d: %s\n", static_cast<int>(option),
                 curl_easy_strerror(result));
    return false;
}

// Stops at the first option that fails, so a mail never goes out with the TLS demands only partly
// set. The recipients list is not copied by libcurl and must outlive the transfer.
bool SetMailOptions(CURL* curl, CrashMail& mail, const CrashMailSettings& settings,
                    curl_slist* recipients)
{
    // libcurl copies string options, so this local text may end with the function.
    const std::string url = "smtp://" + settings.server + ":" + std::to_string(settings.port);
    if (!SetOption(curl, CURLOPT_URL, url.c_str()) ||
        !SetOption(curl, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL)) ||
        !SetOption(curl, CURLOPT_SSL_VERIFYPEER, 1L) ||
        !SetOption(curl, CURLOPT_SSL_VERIFYHOST, 2L))
        return false;
    // Without a file of its own Schannel checks against the system's roots.
    if (!settings.caFile.empty() && !SetOption(curl, CURLOPT_CAINFO, settings.caFile.c_str()))
        return false;
    // READDATA hands the mail to ReadCallback as its last argument. UPLOAD together with the
    // sender and the recipients makes libcurl send a message.
    return SetOption(curl, CURLOPT_MAIL_FROM, mail.GetSenderAddress().c_str()) &&
           SetOption(curl, CURLOPT_MAIL_RCPT, recipients) &&
           SetOption(curl, CURLOPT_READFUNCTION, &CrashMail::ReadCallback) &&
           SetOption(curl, CURLOPT_READDATA, static_cast<void*>(&mail)) &&
           SetOption(curl, CURLOPT_UPLOAD, 1L) &&
           SetOption(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeout) &&
           SetOption(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, kResponseTimeout) &&
           SetOption(curl, CURLOPT_TIMEOUT, kOverallTimeout);
}
} // namespace

std::string Base64Encode(const unsigned char* bytes, size_t count)
{
    std::string out;
    // Four characters for each started group of three: 4 bytes reserve 8 characters.
    out.reserve((count + 2) / 3 * 4);
    AppendBase64(out, bytes, count);
    return out;
}

CrashMailSettings ReadCrashMailSettings()
{
    CrashMailSettings settings;
    settings.server = ReadVendorSetting("CrashMailServer", kCrashMailServer);
    settings.port = kCrashMailPort;
    // The default port is already set, so an absent value changes nothing silently, while a text
    // that yields 0 keeps the default and is logged.
    const std::string port = ReadVendorSetting("CrashMailPort", std::string());
    if (const unsigned number = ParsePortNumber(port))
        settings.port = number;
    else if (!port.empty())
        g_Log.Warning("CrashMailPort \"%s\" is no port number, %u is used.\n", port.c_str(),
                      settings.port);
    settings.domain = ReadVendorSetting("CrashMailDomain", kCrashMailDomain);
    settings.recipient = ReadVendorSetting("CrashMailRecipient", kCrashMailRecipient);
    settings.caFile = ReadVendorSetting("CrashMailCAFile", kCrashMailCAFile);
    return settings;
}

CrashMail::~CrashMail()
{
    if (m_pCurl)
        curl_easy_cleanup(m_pCurl);
}

// The address is kept twice: in angle brackets for the header line, and bare for the envelope. A
// later call replaces the envelope's recipient but adds another header line.
void CrashMail::AddRecipient(const std::string& address)
{
    m_Lines.push_back("To: <" + address + ">\r\n");
    m_strRecipient = address;
}

void CrashMail::SetFrom(const std::string& name, const std::string& address)
{
    m_Lines.push_back("From: " + name + " <" + address + ">\r\n");
    m_strSenderAddress = address;
}

void CrashMail::SetSubject(const std::string& text)
{
    m_Lines.push_back("Subject: " + text + "\r\n");
}

// The lines are encoded now but wait in the attachment, since the headers BuildBody writes depend
// on how many attachments there are in the end. An empty name means the path's last part.
void CrashMail::AddAttachment(const std::string& path, const std::string& name)
{
    std::string bytes;
    if (!ReadWholeFile(path.c_str(), bytes))
        return;
    Attachment attachment;
    attachment.name = name.empty() ? AfterLastBackslash(path) : name;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // Rounds up: 100 bytes need 2 lines, the first of 54 bytes and the second of 46, which encode
    // to 72 and 64 characters.
    attachment.lines.reserve((bytes.size() + kBytesPerLine - 1) / kBytesPerLine);
    for (size_t offset = 0; offset < bytes.size(); offset += kBytesPerLine)
    {
        std::string line;
        line.reserve(72 + 2);
        AppendBase64(line, data + offset, std::min(kBytesPerLine, bytes.size() - offset));
        line += "\r\n";
        attachment.lines.push_back(std::move(line));
    }
    m_Attachments.push_back(std::move(attachment));
}

// Header lines must be added before this runs, because everything goes into m_Lines in the order
// it is sent.
void CrashMail::BuildBody()
{
    // A second build would append the parts again, now without their lines.
    if (m_bBuilt)
        return;
    m_bBuilt = true;
    // A single attachment needs no boundary: its content headers simply continue the mail's own
    // headers, and the file becomes the whole body.
    const bool multipart = m_Attachments.size() >= 2;
    // The declared boundary is this text without its leading "--"; the closing delimiter has a
    // further "--" at its end. The three forms must stay in step.
    const std::string delimiter = std::string("--==") + kBoundary + "==";
    if (multipart)
    {
        m_Lines.push_back(std::string("Content-Type: multipart/mixed; boundary=\"==") + kBoundary +
                          "==\"\r\n");
        m_Lines.push_back("\r\n");
    }
    for (Attachment& attachment : m_Attachments)
    {
        if (multipart)
            m_Lines.push_back(delimiter + "\r\n");
        m_Lines.push_back("Content-Type: application/x-msdownload; name=\"" + attachment.name +
                          "\"\r\n");
        m_Lines.push_back("Content-Transfer-Encoding: base64\r\n");
        // The second line break makes the empty line that ends the headers; the Base64 text must
        // follow directly.
        m_Lines.push_back("Content-Disposition: attachment; filename=\"" + attachment.name +
                          "\"\r\n\r\n");
        // Moved, not copied: a large log's lines are held once.
        std::move(attachment.lines.begin(), attachment.lines.end(), std::back_inserter(m_Lines));
        // Moving leaves emptied strings behind, which are dropped here.
        attachment.lines.clear();
        m_Lines.push_back("\r\n\r\n");
    }
    if (multipart)
        m_Lines.push_back(delimiter + "--\r\n");
}

// Delivery resumes from two members: the index of the current line and the offset within it. With
// room for 100 bytes and two lines of 74, the first call copies 74 and 26 bytes, and the next
// starts at offset 26 and copies the other 48.
size_t CrashMail::ReadCallback(char* buffer, size_t size, size_t count, void* mail)
{
    CrashMail* self = static_cast<CrashMail*>(mail);
    if (size == 0 || count == 0 || !self)
        return 0;
    // Builds on the first read, so the sender need not call BuildBody itself.
    if (!self->m_bBuilt)
        self->BuildBody();
    // As many lines as fit: libcurl sends each call's bytes on their own, and a large log sent
    // one line a call would take minutes. The line that does not fit goes on in the next call.
    const size_t room = count > SIZE_MAX / size ? SIZE_MAX : size * count;
    size_t filled = 0;
    while (filled < room && static_cast<size_t>(self->m_nLinesDelivered) < self->m_Lines.size())
    {
        const std::string& line = self->m_Lines[self->m_nLinesDelivered];
        const size_t length = std::min(line.size() - self->m_nLineOffset, room - filled);
        memcpy(buffer + filled, line.data() + self->m_nLineOffset, length);
        filled += length;
        self->m_nLineOffset += length;
        // Only a fully copied line advances the index; otherwise the buffer is full and the offset
        // marks where to go on.
        if (self->m_nLineOffset == line.size())
        {
            ++self->m_nLinesDelivered;
            self->m_nLineOffset = 0;
        }
    }
    // Once every line is delivered this is 0, which libcurl takes as the end of the mail.
    return filled;
}

// The comparison is case-sensitive and looks at the last dot only: "run.log" becomes "run.txt",
// while "run.LOG" and "run.log.1" stay as they are.
std::string CrashAttachmentName(const std::string& path)
{
    const std::string name = AfterLastBackslash(path);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || name.compare(dot, std::string::npos, ".log") != 0)
        return name;
    return name.substr(0, dot) + ".txt";
}

void ComposeCrashReport(CrashMail& mail, const std::vector<std::string>& files,
                        const std::string& senderName, const CrashMailSettings& settings)
{
    // Only the address gets underscores; the display name keeps its spaces. "test user" is sent as
    // "test user" with the address "test_user@" and the domain.
    std::string localPart = senderName;
    std::replace(localPart.begin(), localPart.end(), ' ', '_');
    mail.AddRecipient(settings.recipient);
    mail.SetFrom(senderName, localPart + "@" + settings.domain);
    mail.SetSubject("Crash report data");
    for (const std::string& path : files)
        mail.AddAttachment(path, CrashAttachmentName(path));
}

// The mail must be composed beforehand, since its recipient and sender are read here. The position
// in its lines is not rewound, so each send takes a newly composed mail.
bool SendCrashMail(CrashMail& mail, const CrashMailSettings& settings)
{
    if (!mail.m_pCurl)
        mail.m_pCurl = curl_easy_init();
    if (!mail.m_pCurl)
    {
        g_Log.Failed("to start the crash report's mail.\n");
        return false;
    }
    curl_slist* recipients = curl_slist_append(nullptr, mail.GetRecipient().c_str());
    // Starts as a failure, so a missing recipient list or a refused option ends in the same error
    // path as a failed transfer.
    CURLcode result = CURLE_FAILED_INIT;
    if (!recipients)
        g_Log.Failed("to list the crash report's recipient.\n");
    else if (SetMailOptions(mail.m_pCurl, mail, settings, recipients))
        result = curl_easy_perform(mail.m_pCurl);
    // Freed only after the transfer, because the handle refers to this list while it runs.
    curl_slist_free_all(recipients);
    curl_easy_cleanup(mail.m_pCurl);
    // Cleared so that the destructor does not clean up the same handle again.
    mail.m_pCurl = nullptr;
    if (result != CURLE_OK)
    {
        g_Log.Failed("to mail the crash report through %s:%u: %s\n", settings.server.c_str(),
                     settings.port, curl_easy_strerror(result));
        return false;
    }
    g_Log.Print("The crash report was mailed.\n");
    return true;
}
