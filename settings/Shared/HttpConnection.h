// The connection the analytics hits go through: one asynchronous WinINet session and server
// connection kept for every hit, behind a small interface that tests replace with a recorder.
#pragma once

#include <string>

#include <windows.h>
#include <wininet.h>

class HttpPoster
{
public:
    virtual ~HttpPoster() = default;
    // The extra request headers of every later hit, lines ending in a line feed.
    virtual void SetHeaders(const std::string& headers) = 0;
    // Sends one POST of the path with an empty body; never blocks and reports nothing.
    virtual void Post(const std::string& path) = 0;
};

class HttpConnection : public HttpPoster
{
public:
    // host may end in ":port"; without one the port is 443 when secure, else 80. An empty host
    // is "localhost".
    HttpConnection(bool secure, const std::string& host, const std::string& userAgent);
    void SetHeaders(const std::string& headers) override;
    void Post(const std::string& path) override;
    DWORD GetLastErrorCode() const { return m_dwLastError; }
    const std::string& GetHost() const { return m_strHost; }
    INTERNET_PORT GetPort() const { return m_nPort; }

    // Requests of every connection that are sent and not yet finished: each one's record is
    // freed when it completes or fails at once.
    static long GetOpenRequestCount();

private:
    static void CALLBACK StatusCallback(HINTERNET handle, DWORD_PTR context, DWORD status,
                                        LPVOID information, DWORD informationLength);
    bool Open();

    HINTERNET m_hSession = nullptr;
    HINTERNET m_hConnection = nullptr;
    HINTERNET m_hRequest = nullptr;
    DWORD m_dwLastError = 0;
    int m_nSecure = 1;
    std::string m_strHost;
    INTERNET_PORT m_nPort = 443;
    std::string m_strHeaders;
    std::string m_strUserAgent;
};
