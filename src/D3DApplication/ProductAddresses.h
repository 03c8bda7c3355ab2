// The maker's addresses that user-facing texts point to and that crash reports are mailed to;
// kept in one place so a release can change them without touching the code that uses them.
#pragma once

// The help page named by the "no compatible device" and "no hardware device" messages.
constexpr const char kHelpPageAddress[] = "https://www.vantorelle.com/help";

// The support mail box named by the "could not initialize wallpaper mode" message.
constexpr const char kSupportMailAddress[] = "support@vantorelle.com";

// Where the crash report is mailed, unless the maker's key names others (CrashMail.h): the
// submission port of the maker's mail server, which takes mail only after STARTTLS.
constexpr const char kCrashMailServer[] = "mail.vantorelle.com";
constexpr unsigned kCrashMailPort = 587;
// The sender address is the product's title before "@" and this domain.
constexpr const char kCrashMailDomain[] = "vantorelle.com";
constexpr const char kCrashMailRecipient[] = "crashreports@vantorelle.com";
// Empty: the server's certificate is checked against the system's roots.
constexpr const char kCrashMailCAFile[] = "";
