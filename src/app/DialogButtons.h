#pragma once
// The row of closing buttons most dialogs end with.
#include <functional>

class QDialog;
class QHBoxLayout;
class QPushButton;
class QString;

namespace tessaly {

struct DialogButtons {
    QPushButton* btnOk;
    QPushButton* btnCancel;
    QHBoxLayout* Row; // the two buttons at its right end
};

// btnOk (the default button, with the caption given) accepts the dialog, or
// runs onOk instead when one is given (which then closes the dialog itself);
// btnCancel ("Cancel") rejects it.
DialogButtons MakeDialogButtons(QDialog* dialog, const QString& okCaption,
                                std::function<void()> onOk = {});

} // namespace tessaly
