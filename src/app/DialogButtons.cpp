/*
 * Builds the OK and Cancel buttons a dialog closes with. It returns them in a right-aligned row
 * for the caller to add to its layout.
 */
#include "DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

namespace tessaly {

DialogButtons MakeDialogButtons(QDialog* dialog, const QString& okCaption,
                                std::function<void()> onOk) {
    auto* btnOk = new QPushButton(okCaption, dialog);
    btnOk->setObjectName("btnOk");
    btnOk->setDefault(true);
    auto* btnCancel = new QPushButton("Cancel", dialog);
    btnCancel->setObjectName("btnCancel");
    // Cancel does not become the default button when it has focus, so Return still goes to OK.
    btnCancel->setAutoDefault(false);
    // When onOk is given, OK does not accept the dialog by itself; onOk decides whether it closes.
    if (onOk)
        QObject::connect(btnOk, &QPushButton::clicked, dialog, std::move(onOk));
    else
        QObject::connect(btnOk, &QPushButton::clicked, dialog, &QDialog::accept);
    QObject::connect(btnCancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The row is created without a parent. It belongs to whichever layout the caller adds it to.
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btnOk);
    row->addWidget(btnCancel);
    return {btnOk, btnCancel, row};
}

} // namespace tessaly
