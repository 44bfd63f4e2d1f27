/*
 * Moves a map profile's settings to and from ProfileOptions and helps edit its ignore lists.
 * LoadProfileOptions copies the values out, splitting the ignore lists into lines.
 * WriteProfileOptions writes them back and returns LoadLast, which comes from the caller, not the
 * profile. FindListEntry and AddIgnoredFiles keep a list free of entries that differ only in
 * letter case. ColorPreviewPage shows the five colours on a small page.
 */
#include "ProfileOptions.h"

#include "FileRoutines.h"
#include "MapHtml.h"

namespace tessaly {

ProfileOptions LoadProfileOptions(const TMapProfile& p, bool loadLast) {
    ProfileOptions o;
    // The order is background, text, link, visited, active; WriteProfileOptions and
    // ColorPreviewPage index the array the same way.
    o.Colors = {p.clrBackground(), p.clrText(), p.clrLink(), p.clrVisited(), p.clrActive()};
    o.FileTypes = p.FileTypes();
    o.IgnoreFolders = SplitLines(p.IgnoreFolders());
    o.IgnoreFiles = SplitLines(p.IgnoreFiles());
    o.UsePageTitles = p.UsePageTitles();
    o.LoadLast = loadLast;
    o.AddImages = p.AddImages();
    o.NoFolderImages = p.NoFolderImages();
    o.ServerDir = p.ServerDir();
    o.DefFreq = p.DefFreq();
    o.DefPri = p.DefPri();
    o.FollowQueryParts = p.FollowQueryParts();
    o.SitemapProtocol = p.SitemapProtocol();
    o.LastModWhenKnown = p.LastModWhenKnown();
    o.SitemapAddress = p.SitemapAddress();
    return o;
}

bool WriteProfileOptions(const ProfileOptions& o, TMapProfile& p) {
    p.SetclrBackground(o.Colors[0]);
    p.SetclrText(o.Colors[1]);
    p.SetclrLink(o.Colors[2]);
    p.SetclrVisited(o.Colors[3]);
    p.SetclrActive(o.Colors[4]);
    p.SetFileTypes(o.FileTypes);
    // A list whose entries are unchanged keeps its text, whatever line ends
    // the file used, and so does not count as a change.
    if (SplitLines(p.IgnoreFolders()) != o.IgnoreFolders)
        p.SetIgnoreFolders(JoinLines(o.IgnoreFolders));
    if (SplitLines(p.IgnoreFiles()) != o.IgnoreFiles)
        p.SetIgnoreFiles(JoinLines(o.IgnoreFiles));
    p.SetUsePageTitles(o.UsePageTitles);
    p.SetDefPri(o.DefPri);
    p.SetDefFreq(o.DefFreq);
    // ServerName is never filled by LoadProfileOptions, so a loaded-and-written set keeps the
    // profile's server name.
    if (o.ServerName)
        p.SetServerName(*o.ServerName);
    p.SetServerDir(o.ServerDir);
    p.SetAddImages(o.AddImages);
    p.SetNoFolderImages(o.NoFolderImages);
    p.SetFollowQueryPartsText(JoinLines(o.FollowQueryParts));
    p.SetSitemapProtocol(o.SitemapProtocol);
    p.SetLastModWhenKnown(o.LastModWhenKnown);
    p.SetSitemapAddress(o.SitemapAddress);
    return o.LoadLast;
}

std::optional<std::size_t> FindListEntry(const std::vector<std::string>& list,
                                         const std::string& entry) {
    // Letter case is ignored, and the first matching index is returned.
    const std::string key = LowerCase(entry);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (LowerCase(list[i]) == key)
            return i;
    return std::nullopt;
}

std::size_t AddIgnoredFiles(std::vector<std::string>& list, const std::vector<std::string>& files) {
    std::size_t added = 0;
    for (const std::string& file : files) {
        if (FindListEntry(list, file))
            continue;
        // Stored in lower case. Because the list grows as it goes, "A.htm" followed by "a.htm"
        // adds one entry and returns 1.
        list.push_back(LowerCase(file));
        ++added;
    }
    return added;
}

std::string ColorPreviewPage(const std::array<TColor, 5>& c) {
    // A fresh profile carries the colours so MapBodyTag builds the body tag as it does for a real
    // map.
    TMapProfile colors;
    colors.SetclrBackground(c[0]);
    colors.SetclrText(c[1]);
    colors.SetclrLink(c[2]);
    colors.SetclrVisited(c[3]);
    colors.SetclrActive(c[4]);
    // rest closes the opening tag and holds the sample text.
    auto font = [](TColor color, const char* rest) {
        return "<font color=\"" + ColorToHTML(color) + "\"" + rest + "\r\n";
    };
    return "<html>\r\n" + MapBodyTag(colors) + "\r\n" +
           "Page Text will look like this!<BR><BR>\r\n" +
           font(c[2], "><u>Links will look like this!</u></font><BR>") +
           font(c[3], "><U>Visited Links will look like this!</U></font><BR>") +
           font(c[4], "><U>Active Links will look like this!</U></font><BR><BR>") +
           "</body>\r\n</html>\r\n";
}

} // namespace tessaly
