#include "Information.h"

#include "FileRoutines.h"
#include "TextRoutines.h"

#include <QString>

namespace tessaly {

namespace {
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return QString::fromStdString(text).startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}
bool Blank(const std::string& s) {
    return QString::fromStdString(s).trimmed().isEmpty();
}
} // namespace

InformationCheck ValidateInformation(bool local, const std::string& indexPage,
                                     const std::string& websiteText) {
    InformationCheck r;
    r.Website = websiteText;
    if (local && !DirectoryExists(ExtractFilePath(indexPage))) {
        r.Failed = InformationCheck::IndexField;
        r.Message = "The Index Page folder cannot be found, please enter a valid path.";
        return r;
    }
    // Counted in characters, as typed.
    if (QString::fromStdString(r.Website).size() > 8 && !StartsWithNoCase(r.Website, "http://") &&
        !StartsWithNoCase(r.Website, "https://"))
        r.Website = "http://" + r.Website;
    if (r.Website == "http://" || Blank(r.Website)) {
        r.Failed = InformationCheck::WebsiteField;
        r.Message = "Please enter your website address.";
        return r;
    }
    if (r.Website.find("http://") == std::string::npos &&
        r.Website.find("https://") == std::string::npos) {
        r.Failed = InformationCheck::WebsiteField;
        r.Message = "The website address must begin with \"http://\" or \"https://\".";
    }
    return r;
}

std::string EnsureWebsiteSlash(const std::string& website) {
    return CountOccurrences(website, "/") < 3 ? website + "/" : website;
}

} // namespace tessaly
