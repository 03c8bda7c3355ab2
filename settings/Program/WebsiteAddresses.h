// The maker's pages the settings dialog's link opens: one per translated language and a general
// one, each with the query that tells the site where the visit came from.
#pragma once

#include <string>

constexpr const char kWebsiteAddress[] = "https://www.vantorelle.com/";
constexpr const char kWebsiteAddressGerman[] = "https://www.vantorelle.com/de/";
constexpr const char kWebsiteAddressFrench[] = "https://www.vantorelle.com/fr/";
constexpr const char kWebsiteAddressRussian[] = "https://www.vantorelle.com/ru/";
constexpr const char kWebsiteQuery[] = "?source=copperglen&url=settings_more";

// The page for the dialog's language tag, the general one for any tag but "de", "fr" and "ru".
inline std::string WebsiteAddressFor(const std::string& languageTag)
{
    const char* page = kWebsiteAddress;
    if (languageTag == "de")
        page = kWebsiteAddressGerman;
    else if (languageTag == "fr")
        page = kWebsiteAddressFrench;
    else if (languageTag == "ru")
        page = kWebsiteAddressRussian;
    return std::string(page) + kWebsiteQuery;
}
