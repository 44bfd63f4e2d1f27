#pragma once
// Shows a search's progress on the status page without redrawing on every
// file: labels and log lines are gathered and shown, and window events run,
// at most every 100 ms. Whatever is gathered is also shown when events run
// elsewhere (while the crawl waits for a page), so the page being fetched is
// in view. It serves the local scan and the crawl alike.
#include "RunReporter.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTimer>

class QLabel;
class QPlainTextEdit;

namespace tessaly {

class StatusPageReporter : public TRunReporter {
  public:
    StatusPageReporter(QLabel* lookingIn, QLabel* fileFound, QLabel* fileCount,
                       QPlainTextEdit* log);
    ~StatusPageReporter() override;
    void LookingIn(const std::string& folder) override;
    void FileFound(const std::string& path) override;
    void FileCount(int count) override;
    void LogLine(const std::string& line) override;
    void Problem(const std::string& line) override;
    // The line that says a limit ended the crawl, and what the crawl left
    // out of the maps: lines of the log.
    void CrawlStopped(const std::string& line) override;
    void CrawlLeftOut(const std::string& line) override;
    void LetEventsRun() override;
    // Shows everything gathered so far.
    void Flush();

  private:
    QLabel* m_LookingIn;
    QLabel* m_FileFound;
    QLabel* m_FileCount;
    QPlainTextEdit* m_Log;
    std::string m_Folder, m_File;
    int m_Count = -1;
    bool m_Changed = false;
    QStringList m_Lines;
    QElapsedTimer m_SinceFlush;
    QTimer m_FlushTimer;
};

} // namespace tessaly
