/*
 * The prompt service built on Qt's standard dialogs. Each method turns a plain request into Qt's
 * form: strings through Qs, filters through QtFilter, and colours from $00BBGGRR into QColor. It
 * then runs the dialog modally over the active window and turns the answer back. A cancelled
 * dialog always comes back as nothing, an empty list, or Cancel.
 */
#include "DialogPrompts.h"

#include "TextConv.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace tessaly {

namespace {

// Only the four known buttons have a Qt counterpart; any other value gives NoButton.
QMessageBox::StandardButton ToQt(PromptButton b) {
    switch (b) {
    case Ok:
        return QMessageBox::Ok;
    case Cancel:
        return QMessageBox::Cancel;
    case Yes:
        return QMessageBox::Yes;
    case No:
        return QMessageBox::No;
    default:
        return QMessageBox::NoButton;
    }
}

// "Desc|*.a;*.b|All|*.*" to Qt's "Desc (*.a *.b);;All (*)".
QString QtFilter(const std::string& filter) {
    QStringList parts = Qs(filter).split('|');
    QStringList out;
    // The parts are read as description and pattern pairs. A trailing description with no patterns
    // is dropped. For example, "Text|*.txt;*.htm|All|*.*" gives "Text (*.txt *.htm);;All (*)".
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(';', ' ');
        patterns.replace("*.*", "*");
        out << parts[i] + " (" + patterns.simplified() + ")";
    }
    return out.join(";;");
}

} // namespace

PromptButton DialogPrompts::Message(const PromptMessage& msg) {
    QMessageBox box(QApplication::activeWindow());
    box.setWindowTitle(Qs(msg.Caption));
    box.setText(Qs(msg.Text));
    switch (msg.Icon) {
    case PromptIcon::Information:
        box.setIcon(QMessageBox::Information);
        break;
    case PromptIcon::Warning:
        box.setIcon(QMessageBox::Warning);
        break;
    case PromptIcon::Error:
        box.setIcon(QMessageBox::Critical);
        break;
    case PromptIcon::Question:
        box.setIcon(QMessageBox::Question);
        break;
    case PromptIcon::None:
        break;
    }
    QMessageBox::StandardButtons buttons;
    // The Buttons bit flags are combined into Qt's flag set, one known button at a time.
    for (PromptButton b : {Yes, No, Ok, Cancel})
        if (msg.Buttons & b)
            buttons |= ToQt(b);
    box.setStandardButtons(buttons);
    // Custom captions apply only to buttons the box actually has; others are skipped.
    for (const auto& [button, text] : msg.ButtonTexts)
        if (QAbstractButton* shown = box.button(ToQt(button)))
            shown->setText(Qs(text));
    if (msg.DefaultButton != NoButton)
        box.setDefaultButton(ToQt(msg.DefaultButton));
    // exec returns the standard button that closed the box. Cancel, Escape, closing the window and
    // anything else unexpected all map to Cancel.
    switch (box.exec()) {
    case QMessageBox::Ok:
        return Ok;
    case QMessageBox::Yes:
        return Yes;
    case QMessageBox::No:
        return No;
    default:
        return Cancel;
    }
}

// A FileName containing '/' is taken as a full path. Otherwise it is appended to InitialFolder as
// is, so "/home/x/" and "map.xml" start at "/home/x/map.xml".
std::optional<std::string> DialogPrompts::ChooseFile(const FileRequest& req) {
    QWidget* parent = QApplication::activeWindow();
    QString start = Qs(req.InitialFolder);
    if (!req.FileName.empty())
        start = req.FileName.find('/') != std::string::npos ? Qs(req.FileName)
                                                            : start + Qs(req.FileName);
    QString chosen;
    switch (req.Kind) {
    case FileRequest::Open:
        chosen = QFileDialog::getOpenFileName(parent, Qs(req.Caption), start, QtFilter(req.Filter));
        break;
    case FileRequest::Save: {
        QFileDialog dlg(parent, Qs(req.Caption), start, QtFilter(req.Filter));
        dlg.setAcceptMode(QFileDialog::AcceptSave);
        dlg.setDefaultSuffix(Qs(req.DefaultExt));
        // Qt confirms overwrites unless told not to, so the option is the inverse of
        // OverwritePrompt.
        dlg.setOption(QFileDialog::DontConfirmOverwrite, !req.OverwritePrompt);
        if (dlg.exec() == QDialog::Accepted && !dlg.selectedFiles().isEmpty())
            chosen = dlg.selectedFiles().front();
        break;
    }
    case FileRequest::Folder:
        chosen = QFileDialog::getExistingDirectory(parent, Qs(req.Caption), start);
        break;
    }
    // Qt returns an empty path when the user cancels, which becomes nothing.
    if (chosen.isEmpty())
        return std::nullopt;
    return Ss(chosen);
}

// Only InitialFolder is used here, not FileName. A cancel gives an empty list.
std::vector<std::string> DialogPrompts::ChooseFiles(const FileRequest& req) {
    std::vector<std::string> out;
    for (const QString& f :
         QFileDialog::getOpenFileNames(QApplication::activeWindow(), Qs(req.Caption),
                                       Qs(req.InitialFolder), QtFilter(req.Filter)))
        out.push_back(Ss(f));
    return out;
}

std::optional<std::int32_t> DialogPrompts::ChooseColor(const ColorRequest& req) {
    // The $00BBGGRR value is split with red in the low byte. For example, 0x0080FF opens the
    // chooser at QColor(255, 128, 0).
    const std::int32_t bgr = req.Initial;
    QColor chosen =
        QColorDialog::getColor(QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF),
                               QApplication::activeWindow(), Qs(req.Caption));
    if (!chosen.isValid())
        return std::nullopt;
    // The colour is packed back into the same order: red | green<<8 | blue<<16.
    return std::int32_t(chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16));
}

std::optional<std::string> DialogPrompts::InputText(const InputRequest& req) {
    bool ok = false;
    QString text = QInputDialog::getText(
        QApplication::activeWindow(), Qs(req.Caption), Qs(req.Label),
        req.Masked ? QLineEdit::Password : QLineEdit::Normal, Qs(req.Text), &ok);
    // Only Cancel gives nothing. An OK with an empty box gives an empty string.
    if (!ok)
        return std::nullopt;
    return Ss(text);
}

} // namespace tessaly
