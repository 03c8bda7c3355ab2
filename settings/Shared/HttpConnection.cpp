// The WinINet connection of the analytics hits: asynchronous, so a hit never holds up the caller;
// each request ends in the status callback, which frees its record.
#include "settings/Shared/HttpConnection.h"

#include "Utils/Utils.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Owned by whoever finishes the request: the status callback once the send is pending, else Post.
struct RequestRecord
{
    HINTERNET hRequest = nullptr;
    char* pBody = nullptr;
};

std::atomic<long> g_nOpenRequests(0);

RequestRecord* NewRequestRecord()
{
    RequestRecord* record = new RequestRecord;
    record->pBody = _strdup("");
    ++g_nOpenRequests;
    return record;
}

void FreeRequestRecord(RequestRecord* record)
{
    free(record->pBody);
    delete record;
    --g_nOpenRequests;
}
} // namespace

HttpConnection::HttpConnection(bool secure, const std::string& host, const std::string& userAgent)
    : m_nSecure(secure ? 1 : 0), m_strHost(host), m_strUserAgent(userAgent)
{
    m_nPort = m_nSecure ? INTERNET_DEFAULT_HTTPS_PORT : INTERNET_DEFAULT_HTTP_PORT;
    const size_t colon = m_strHost.rfind(':');
    if (colon != std::string::npos)
    {
        // A bad port keeps the default one: the host part still names the server.
        if (const unsigned port = ParsePortNumber(m_strHost.substr(colon + 1)))
            m_nPort = static_cast<INTERNET_PORT>(port);
        m_strHost.erase(colon);
    }
    if (m_strHost.empty())
        m_strHost = "localhost";
}

void HttpConnection::SetHeaders(const std::string& headers)
{
    m_strHeaders = headers;
}

long HttpConnection::GetOpenRequestCount()
{
    return g_nOpenRequests;
}

// The session and the connection stay open for every later hit; a failed step is tried again by
// the next one, because its handle stays null.
bool HttpConnection::Open()
{
    if (!m_hSession)
    {
        m_hSession = InternetOpenA(m_strUserAgent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr,
                                   nullptr, INTERNET_FLAG_ASYNC);
        if (!m_hSession)
        {
            m_dwLastError = GetLastError();
            return false;
        }
    }
    InternetSetStatusCallback(m_hSession, &HttpConnection::StatusCallback);
    if (!m_hConnection)
    {
        m_hConnection =
            InternetConnectA(m_hSession, m_strHost.c_str(), m_nPort, nullptr, nullptr,
                             INTERNET_SERVICE_HTTP, 0, reinterpret_cast<DWORD_PTR>(this));
        if (!m_hConnection)
        {
            m_dwLastError = GetLastError();
            return false;
        }
    }
    return true;
}

void HttpConnection::Post(const std::string& path)
{
    if (!Open())
        return;
    RequestRecord* record = NewRequestRecord();
    const char* noAcceptTypes[] = {nullptr};
    // The server's certificate is checked in full, its name included: no flag relaxes it.
    DWORD flags = INTERNET_FLAG_RELOAD | INTERNET_FLAG_KEEP_CONNECTION | INTERNET_FLAG_NO_COOKIES;
    if (m_nSecure)
        flags |= INTERNET_FLAG_SECURE;
    record->hRequest = HttpOpenRequestA(m_hConnection, "POST", path.c_str(), nullptr, "Application",
                                        noAcceptTypes, flags, reinterpret_cast<DWORD_PTR>(record));
    m_hRequest = record->hRequest;
    if (!record->hRequest)
    {
        m_dwLastError = GetLastError();
        FreeRequestRecord(record);
        return;
    }
    if (HttpSendRequestA(record->hRequest, m_strHeaders.c_str(), static_cast<DWORD>(-1),
                         record->pBody, 0))
        return;
    const DWORD error = GetLastError();
    // Pending is the usual case: the request goes on and ends in the status callback.
    if (error == ERROR_IO_PENDING)
        return;
    m_dwLastError = error;
    InternetCloseHandle(record->hRequest);
    m_hRequest = nullptr;
    FreeRequestRecord(record);
}

void CALLBACK HttpConnection::StatusCallback(HINTERNET, DWORD_PTR context, DWORD status,
                                             LPVOID information, DWORD)
{
    if (status == INTERNET_STATUS_REQUEST_COMPLETE)
    {
        // Only request handles complete, and their context is their record.
        RequestRecord* record = reinterpret_cast<RequestRecord*>(context);
        if (!record)
            return;
        InternetCloseHandle(record->hRequest);
        std::printf("Status: Request complete: %s\n", record->pBody);
        std::fflush(stdout);
        FreeRequestRecord(record);
        return;
    }
    if (status == INTERNET_STATUS_COOKIE_HISTORY && information)
    {
        const InternetCookieHistory* history = static_cast<InternetCookieHistory*>(information);
        if (history->fAccepted)
            std::printf("Cookie Accepted\n");
        if (history->fLeashed)
            std::printf("Cookie Leashed\n");
        if (history->fDowngraded)
            std::printf("Cookie Downgraded\n");
        if (history->fRejected)
            std::printf("Cookie Rejected\n");
    }
}
