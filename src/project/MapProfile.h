#pragma once
// Every setting of one site map. Setters mark the profile as modified when
// the value changes; the file name instead marks it as no longer untitled.
#include "ChangeFreq.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tessaly {

enum TMapOutputType { moutClipboard, moutFile, moutInsert, moutEditor };
enum TMapOutputFormat { mfmtList, mfmtTree, mfmtParagraph };
enum TMapSpiderType { mstLocal, mstWebsite };
// The sitemap protocol: sitemaps.org 0.9 (what search engines read today) or
// Google's 0.84 of old, whose bytes stay exactly as they were.
enum TSitemapProtocol { spSitemaps09, spGoogle084 };

// $00BBGGRR; the high bit names a system colour; -1 is no colour.
using TColor = std::int32_t;

class TMapProfile {
  public:
    TMapProfile();

    // Defaults and ranges of the crawl's limits.
    static constexpr int DefaultMaxPages = 5000000;
    static constexpr int DefaultConnections = 5;
    static constexpr int MinConnections = 1;
    static constexpr int MaxConnections = 16;
    // A rate above this is as good as none, and keeps the gap between two
    // requests a whole number of microseconds.
    static constexpr double MaxRateLimit = 1000;

#define TESSALY_PROP(Type, Name)                                                                   \
    const Type& Name() const {                                                                     \
        return m_##Name;                                                                           \
    }                                                                                              \
    void Set##Name(const Type& v) {                                                                \
        Assign(m_##Name, v);                                                                       \
    }
    TESSALY_PROP(bool, AddImages)
    TESSALY_PROP(bool, NoFolderImages)
    TESSALY_PROP(bool, NoFolderLinks)
    TESSALY_PROP(bool, ClassAttribs)
    TESSALY_PROP(TColor, clrBackground)
    TESSALY_PROP(TColor, clrText)
    TESSALY_PROP(TColor, clrLink)
    TESSALY_PROP(TColor, clrVisited)
    TESSALY_PROP(TColor, clrActive)
    TESSALY_PROP(bool, ConfirmDelete)
    TESSALY_PROP(std::string, FileTypes)
    TESSALY_PROP(std::string, IgnoreFolders)
    TESSALY_PROP(std::string, IgnoreFiles)
    TESSALY_PROP(std::string, IndexPage)
    TESSALY_PROP(TMapOutputType, OutputType)
    TESSALY_PROP(TMapOutputFormat, OutputFormat)
    TESSALY_PROP(std::string, OutputFileName)
    TESSALY_PROP(std::string, OutputInsert)
    TESSALY_PROP(bool, UsePageTitles)
    TESSALY_PROP(bool, MakeGoogleSM)
    TESSALY_PROP(std::string, Website)
    TESSALY_PROP(TMapSpiderType, SpiderType)
    TESSALY_PROP(std::string, ServerName)
    TESSALY_PROP(std::string, ServerDir)
    TESSALY_PROP(ChangeFreqType, DefFreq)
    TESSALY_PROP(double, DefPri)
    // Sitemap settings; each is stored in the profile file only when it is not
    // its default, so such profiles stay readable by older programs.
    TESSALY_PROP(TSitemapProtocol, SitemapProtocol)
    // lastmod only for a file time or a Last-Modified date (0.9 only).
    TESSALY_PROP(bool, LastModWhenKnown)
    // The address the sitemap file is served under, for the addresses of an
    // index's files, when neither the website nor the start address gives it.
    TESSALY_PROP(std::string, SitemapAddress)
    // The agent text the crawl sends; empty sends the program's own
    // ("Tessaly/" and its version). Its first word is the crawler's name.
    TESSALY_PROP(std::string, UserAgent)
    // The crawl asks each site's robots.txt and requests nothing it
    // disallows; stored only when off.
    TESSALY_PROP(bool, ObeyRobotsTxt)
    // How the crawl judges a page; each stored only when not its default.
    // A page that asks not to be indexed is left out of the maps.
    TESSALY_PROP(bool, LeaveOutNoindex)
    // A page whose canonical address is another page is left out.
    TESSALY_PROP(bool, LeaveOutCanonical)
    // Links marked rel="nofollow" are followed all the same.
    TESSALY_PROP(bool, FollowNofollow)
    // Limits of the crawl, each stored only when not its default; a value
    // out of range read from a file is brought into range (see the
    // constants above), and the crawl does the same with what it is given.
    // The most pages (0: no limit).
    TESSALY_PROP(int, MaxPages)
    // The deepest link level followed from the start page (level 0); pages
    // at that level are listed, their links not followed (0: no limit).
    TESSALY_PROP(int, MaxDepth)
    // The longest crawl in minutes (0: no limit).
    TESSALY_PROP(int, MaxMinutes)
    // The most requests per second to the site; fractions allowed (0.5 is
    // one request every two seconds); 0: no limit.
    TESSALY_PROP(double, MaxRate)
    // The requests to the site in flight at once, 1 to 16.
    TESSALY_PROP(int, Connections)
    // Telling search engines of changes through IndexNow; each stored only
    // when set. The site's key (made once, 32 hexadecimal characters), whose
    // file KEY.txt must be served from the site's root.
    TESSALY_PROP(std::string, IndexNowKey)
    // The remote folder that serves the site's root, where the key file is
    // sent when the maps are served from a folder below it.
    TESSALY_PROP(std::string, SiteRootFolder)
    // Where submissions go; empty: the shared IndexNow endpoint.
    TESSALY_PROP(std::string, IndexNowEndpoint)
    // An unattended run that uploaded the maps submits the changed addresses.
    TESSALY_PROP(bool, SubmitAfterUpload)
#undef TESSALY_PROP

    const std::string& FileName() const {
        return m_FileName;
    }
    // A new file name makes the profile titled; it does not mark it modified.
    void SetFileName(const std::string& v);

    // Plain values without side effects.
    bool Modified = false;
    bool Untitled = true;
    bool FtpFiles = false;
    std::string Name; // the component name, read from files and never written

    // The URL-query texts the spider ignores.
    const std::vector<std::string>& FollowQueryParts() const {
        return m_FollowQueryParts;
    }
    // The list's text: its entries, each followed by a line end.
    std::string FollowQueryPartsText() const;
    // Replaces the list from newline-separated text.
    void SetFollowQueryPartsText(const std::string& text);
    void SetFollowQueryParts(std::vector<std::string> items);

  private:
    template <class T> void Assign(T& field, const T& v) {
        if (!(field == v)) {
            field = v;
            Modified = true;
        }
    }

    bool m_AddImages = true;
    bool m_NoFolderImages = false;
    bool m_NoFolderLinks = true;
    bool m_ClassAttribs = true;
    TColor m_clrBackground = 0xFFFFFF;
    TColor m_clrText = 0x000000;
    TColor m_clrLink = 0xFF0000;
    TColor m_clrVisited = 0x800080;
    TColor m_clrActive = 0x0000FF;
    bool m_ConfirmDelete = true;
    std::string m_FileName = "Untitled.qvt";
    std::string m_FileTypes;
    std::string m_IgnoreFolders;
    std::string m_IgnoreFiles;
    std::string m_IndexPage;
    TMapOutputType m_OutputType = moutFile;
    TMapOutputFormat m_OutputFormat = mfmtList;
    std::string m_OutputFileName;
    std::string m_OutputInsert;
    bool m_UsePageTitles = true;
    bool m_MakeGoogleSM = true;
    std::string m_Website;
    TMapSpiderType m_SpiderType = mstWebsite;
    std::string m_ServerName;
    std::string m_ServerDir;
    ChangeFreqType m_DefFreq = cfMonthly;
    double m_DefPri = 0.5;
    TSitemapProtocol m_SitemapProtocol = spSitemaps09;
    bool m_LastModWhenKnown = true;
    std::string m_SitemapAddress;
    std::string m_UserAgent;
    bool m_ObeyRobotsTxt = true;
    bool m_LeaveOutNoindex = true;
    bool m_LeaveOutCanonical = true;
    bool m_FollowNofollow = false;
    int m_MaxPages = DefaultMaxPages;
    int m_MaxDepth = 0;
    int m_MaxMinutes = 0;
    double m_MaxRate = 0;
    int m_Connections = DefaultConnections;
    std::string m_IndexNowKey;
    std::string m_SiteRootFolder;
    std::string m_IndexNowEndpoint;
    bool m_SubmitAfterUpload = false;
    std::vector<std::string> m_FollowQueryParts;
};

// Splits text into lines at CR LF, LF or CR, as a string list takes text; a
// final line end does not start another line.
std::vector<std::string> SplitLines(const std::string& text);
// Joins lines, each followed by CR LF, as a string list gives its text.
std::string JoinLines(const std::vector<std::string>& lines);

} // namespace tessaly
