#pragma once
// "Search Log": the last search's log (pages that failed with their status
// and the page that linked them, addresses left out and why), read-only,
// with Save... to keep it as a text file.
#include <QDialog>
#include <string>

class QPlainTextEdit;
class QPushButton;

namespace tessaly {

class TfrmSearchLog : public QDialog {
    Q_OBJECT
  public:
    TfrmSearchLog(const QString& log, QWidget* parent = nullptr);

    // Asks where, then writes the log there; a failure is shown.
    void SaveLog();

    QPlainTextEdit* memoLog;
    QPushButton* btnSave;
    QPushButton* btnClose;
};

// Writes the log as a UTF-8 text file, whole or not at all; throws with the
// reason.
void WriteSearchLog(const std::string& path, const std::string& log);

} // namespace tessaly
