/*
 * Keeps a per-profile record of accepted submissions as a plain text file under the XDG state
 * folder. It names the folder and the file, reads leniently, and writes the whole map back through
 * an atomic writer.
 */
#include "SubmittedState.h"

#include "FileRoutines.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>

namespace tessaly {

std::string SubmittedFolder() {
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, as the XDG base directory rules require.
    if (state.isEmpty() || !QDir::isAbsolutePath(state))
        state = QDir::homePath() + "/.local/state";
    return QDir::cleanPath(state + "/Tessaly/indexnow").toStdString() + "/";
}

std::string SubmittedFile(const std::string& profileKey) {
    const QFileInfo info(QString::fromStdString(profileKey));
    // A path that exists is made canonical, so two spellings of one profile share a file. A
    // website address is hashed as given.
    const QString key =
        info.exists() ? info.canonicalFilePath() : QString::fromStdString(profileKey);
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    // The name shows whose file it is; the hash keeps two of one name apart.
    QString stem = info.completeBaseName();
    for (QChar& c : stem)
        if (!c.isLetterOrNumber() && c != '-' && c != '_')
            c = '_';
    // For "my site.tmap" the name is "my_site-" followed by the first 16 hexadecimal characters of
    // the SHA-256.
    return SubmittedFolder() + stem.left(40).toStdString() + "-" + hash.toStdString() + ".txt";
}

SubmittedPages ReadSubmitted(const std::string& file) {
    SubmittedPages pages;
    std::string text;
    try {
        text = ReadFileText(file, 1LL << 30);
    } catch (const EFileError&) {
        return pages;
    }
    // One page a line: lastmod, a tab, the address (which holds no tab or
    // line end, being escaped in the sitemap).
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        const std::string line = text.substr(at, end - at);
        const std::size_t tab = line.find('\t');
        // A line without a tab, or with nothing after it, is skipped; a repeated address keeps its
        // last line.
        if (tab != std::string::npos && tab + 1 < line.size())
            pages[line.substr(tab + 1)] = line.substr(0, tab);
        at = end + 1;
    }
    return pages;
}

void WriteSubmitted(const std::string& file, const SubmittedPages& pages) {
    QDir().mkpath(QString::fromStdString(ExtractFilePath(file)));
    AtomicFileWriter writer(file);
    // std::map writes the lines sorted by address.
    for (const auto& [address, lastMod] : pages)
        writer.Write(lastMod + "\t" + address + "\n");
    writer.Commit();
}

} // namespace tessaly
