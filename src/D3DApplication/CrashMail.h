// The crash report's mail: its header lines, its MIME body with the Base64 attachments, and its
// sending over SMTP with STARTTLS required and the server's certificate checked.
#pragma once

#include <cstddef>
#include <list>
#include <string>
#include <vector>

typedef void CURL;

// RFC 4648 with "=" padding and no line breaks.
std::string Base64Encode(const unsigned char* bytes, size_t count);

// Where the report goes: the defaults of ProductAddresses.h with the string values
// "CrashMailServer", "CrashMailPort", "CrashMailDomain", "CrashMailRecipient" and
// "CrashMailCAFile" of the maker's key laid over them. An empty CA file means the system's roots.
struct CrashMailSettings
{
    std::string server;
    unsigned port = 587;
    std::string domain;
    std::string recipient;
    std::string caFile;
};
CrashMailSettings ReadCrashMailSettings();

class CrashMail
{
public:
    struct Attachment
    {
        std::string name;
        std::vector<std::string> lines; // at most 72 characters, each followed by "\r\n"
    };

    CrashMail() = default;
    ~CrashMail();
    CrashMail(const CrashMail&) = delete;
    CrashMail& operator=(const CrashMail&) = delete;

    void AddRecipient(const std::string& address);
    // The address also becomes the envelope's sender.
    void SetFrom(const std::string& name, const std::string& address);
    void SetSubject(const std::string& text);
    // A file that does not open is left out.
    void AddAttachment(const std::string& path, const std::string& name);
    // Appends the body lines; a mail is built once.
    void BuildBody();
    // libcurl's read function: the next lines, as many as fit, the last one maybe in part; 0 at
    // the end.
    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* mail);

    const std::string& GetRecipient() const { return m_strRecipient; }
    const std::string& GetSenderAddress() const { return m_strSenderAddress; }
    const std::vector<std::string>& GetLines() const { return m_Lines; }
    // Building the body moves the attachments' lines into the mail's lines, so a large log is
    // held once.
    const std::list<Attachment>& GetAttachments() const { return m_Attachments; }

private:
    friend bool SendCrashMail(CrashMail& mail, const CrashMailSettings& settings);

    CURL* m_pCurl = nullptr;
    std::string m_strRecipient;
    std::vector<std::string> m_Lines;
    std::list<Attachment> m_Attachments;
    int m_nLinesDelivered = 0;
    bool m_bBuilt = false;
    // How much of the line being delivered has gone out already.
    size_t m_nLineOffset = 0;
    std::string m_strSenderAddress;
};

// The name a file is attached under: its part after the last "\", a ".log" ending made ".txt".
std::string CrashAttachmentName(const std::string& path);

// Fills the mail as the report sends it: the recipient, the sender (the name with its spaces
// made "_" before "@" and the mail domain), the subject and the files in their order.
void ComposeCrashReport(CrashMail& mail, const std::vector<std::string>& files,
                        const std::string& senderName, const CrashMailSettings& settings);

// True only when the server accepted the mail over a checked TLS connection.
bool SendCrashMail(CrashMail& mail, const CrashMailSettings& settings);
