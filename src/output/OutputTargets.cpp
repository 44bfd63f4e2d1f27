/*
 * Decides, before the output run writes anything, whether each file it would replace is one this
 * program made. CheckOutputTargets resolves every target through ResolveWriteTarget and then asks
 * IsOwnOutputFile. That function knows a page by the credit line near either end, a sitemap by
 * IsSitemapFile, and any kind by byte equality with a map image from MapImageSource. A file
 * failing the test is replaced only with ReplaceForeignFiles or a Yes from the user; otherwise
 * EFileError is raised before the first write.
 */
#include "OutputTargets.h"

#include "FileRoutines.h"
#include "Folders.h"
#include "MapHtml.h"
#include "Prompts.h"
#include "UploadFileList.h"
#include "XmlSitemap.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {
// How much of each end of a page is looked at for the credit line; a map
// page has it in its last lines, however large the map.
constexpr std::size_t kPageWindow = 64 * 1024;
// No map image is larger than this.
constexpr std::int64_t kLargestImage = 64 * 1024;

// Reads with pread, repeating on EINTR and stopping at end of file or on error. The string is cut
// to what arrived, so a file shorter than asked gives a shorter string.
std::string ReadAt(int fd, std::size_t size, off_t offset) {
    std::string out(size, '\0');
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fd, out.data() + got, size - got, offset + off_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += std::size_t(n);
    }
    out.resize(got);
    return out;
}

bool HoldsCreditLine(std::string_view text) {
    return text.find("Made with Quorvane") != std::string_view::npos &&
           text.find(kCreditAddress) != std::string_view::npos;
}

// Each map image is compared whole with the file. An image that cannot be read is skipped, so it
// does not fail the check.
bool IsMapImageCopy(int fd, std::int64_t size) {
    if (size > kLargestImage)
        return false;
    const std::string bytes = ReadAt(fd, std::size_t(size), 0);
    const std::string source = MapImageSource();
    for (const char* name : kMapImages) {
        try {
            if (ReadFileText(source + name, kLargestImage) == bytes)
                return true;
        } catch (const EFileError&) {
        }
    }
    return false;
}
} // namespace

std::string MapImageSource() {
    std::string source = MapImageFolder();
    // When the first image is missing from the image folder, the program folder is used instead.
    if (!FileExists(source + kMapImages[0]))
        source = ProgramFolder();
    return source;
}

bool IsOwnOutputFile(const std::string& file, OutputKind kind) {
    struct stat st {};
    // A missing path or a folder counts as own, so no question is asked; the write reports it.
    if (::stat(file.c_str(), &st) != 0 || S_ISDIR(st.st_mode))
        return true;
    if (S_ISREG(st.st_mode) && st.st_size == 0)
        return true;
    // Not blocking: a pipe named like the page must not hang the run.
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct Closer {
        int Fd;
        ~Closer() { ::close(Fd); }
    } closer{fd};
    // Tested again on the open descriptor, so the type and size checked are those of the file
    // read. A pipe or device is never own.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    const std::size_t size = std::size_t(st.st_size);
    if (size == 0)
        return true;
    switch (kind) {
    case OutputKind::Page: {
        if (HoldsCreditLine(ReadAt(fd, std::min(size, kPageWindow), 0)))
            return true;
        // For example, a 200 KiB page is searched at bytes 0 to 65535 and again at 139264 to
        // 204799.
        if (size > kPageWindow &&
            HoldsCreditLine(ReadAt(fd, kPageWindow, off_t(size - kPageWindow))))
            return true;
        break;
    }
    case OutputKind::Sitemap:
        if (IsSitemapFile(file))
            return true;
        break;
    case OutputKind::Image:
        return true; // images are only added, never replaced
    }
    // A page or sitemap that fails its own test still passes as a copy of a map image.
    return IsMapImageCopy(fd, st.st_size);
}

void CheckOutputTargets(const std::vector<OutputTarget>& targets, const OutputRunOptions& options) {
    // An explicit Unattended wins; when it is unset, the run is unattended if the prompt service
    // is not interactive.
    const bool unattended = options.Unattended.value_or(!Prompts().Interactive());
    for (const OutputTarget& t : targets) {
        // A link is judged by the file it leads to, and a planted one throws here.
        const std::string target = ResolveWriteTarget(t.File);
        if (options.ReplaceForeignFiles || IsOwnOutputFile(target, t.Kind))
            continue;
        if (unattended)
            throw EFileError("Cannot replace \"" + t.File +
                             "\": it does not look like a site map. Nothing was written.");
        PromptMessage question{"Replace File?",
                               "Replace " + t.File + "? It does not look like a site map.",
                               PromptIcon::Warning, Yes | No, No};
        if (Prompts().Message(question) != Yes)
            throw EFileError("\"" + t.File + "\" was not replaced. Nothing was written.");
    }
}

} // namespace tessaly
