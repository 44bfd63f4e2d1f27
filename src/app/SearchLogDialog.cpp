/*
 * Shows a log string read-only in a fixed-width, unwrapped view, with a Save button. SaveLog asks
 * for a file through Prompts and writes the view's text with WriteSearchLog. Any exception from
 * writing is shown in a message box.
 */
#include "SearchLogDialog.h"

#include "FileRoutines.h"
#include "Prompts.h"
#include "TextConv.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

void WriteSearchLog(const std::string& path, const std::string& log) {
    std::string text = log;
    // A final newline is added only when one is missing: "a\nb" is written as "a\nb\n", and an
    // empty log is written as an empty file.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    WriteFileText(text, path);
}

TfrmSearchLog::TfrmSearchLog(const QString& log, QWidget* parent) : QDialog(parent) {
    setObjectName("frmSearchLog");
    setWindowTitle("Search Log");
    auto* v = new QVBoxLayout(this);
    memoLog = new QPlainTextEdit(this);
    memoLog->setObjectName("memoLog");
    memoLog->setReadOnly(true);
    // Lines are not wrapped, so each log line stays on one screen line.
    memoLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    memoLog->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memoLog->setPlainText(log);
    v->addWidget(memoLog, 1);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    btnSave = new QPushButton("&Save...", this);
    btnSave->setObjectName("btnSave");
    btnClose = new QPushButton("Close", this);
    btnClose->setObjectName("btnClose");
    btnClose->setDefault(true);
    row->addWidget(btnSave);
    row->addWidget(btnClose);
    v->addLayout(row);
    connect(btnSave, &QPushButton::clicked, this, &TfrmSearchLog::SaveLog);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::accept);
    resize(640, 400);
}

void TfrmSearchLog::SaveLog() {
    FileRequest req;
    req.Kind = FileRequest::Save;
    req.Caption = "Save Search Log";
    req.Filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
    req.DefaultExt = "txt";
    req.FileName = "search-log.txt";
    req.OverwritePrompt = true;
    std::optional<std::string> chosen = Prompts().ChooseFile(req);
    if (!chosen)
        return;
    try {
        // What is saved is the text the view holds, converted back to std::string.
        WriteSearchLog(*chosen, Ss(memoLog->toPlainText()));
    } catch (const std::exception& e) {
        MessageDlg(e.what(), "Error", PromptIcon::Error, Ok);
    }
}

} // namespace tessaly
