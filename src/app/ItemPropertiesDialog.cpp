/*
 * The "Edit Site Map Item" dialog. The constructor lays out the fields at a fixed size, keeping
 * the left-out note and its include box hidden. EditSiteMapItem fills the fields, shows the note
 * only when a reason is given, disables the text and address fields for several items, and runs
 * the dialog modally. On OK it reads the fields into an ItemEdit. Return moves from the link text
 * to the address and accepts from there.
 */
#include "ItemPropertiesDialog.h"

#include "DialogButtons.h"
#include "ReturnKey.h"
#include "TextConv.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tessaly {

TfrmSiteMapItemProp::TfrmSiteMapItemProp(QWidget* parent) : QDialog(parent) {
    setObjectName("frmSiteMapItemProp");
    setWindowTitle("Edit Site Map Item");
    // Only a title, system menu and close button, with no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(530, 246);

    auto* gbSelection = new QGroupBox(" Selected Link Properties ", this);
    gbSelection->setObjectName("gbSelection");
    auto* grid = new QGridLayout(gbSelection);
    auto label = [&](const char* name, const QString& text, int row) {
        auto* l = new QLabel(text, gbSelection);
        l->setObjectName(name);
        grid->addWidget(l, row, 0);
        return l;
    };
    label("Label1", "File:", 0);
    lblLinkFileName = new QLabel("[none]", gbSelection);
    lblLinkFileName->setObjectName("lblLinkFileName");
    // Plain text, so a file name is never read as rich-text markup.
    lblLinkFileName->setTextFormat(Qt::PlainText);
    // Ignored width keeps a long file name from stretching the fixed-size dialog.
    lblLinkFileName->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(lblLinkFileName, 0, 1, 1, 3);

    editLinkText = new QLineEdit(gbSelection);
    editLinkText->setObjectName("editLinkText");
    label("Label13", "Link &Text:", 1)->setBuddy(editLinkText);
    grid->addWidget(editLinkText, 1, 1, 1, 3);

    editLinkURL = new QLineEdit(gbSelection);
    editLinkURL->setObjectName("editLinkURL");
    label("Label12", "Link &URL:", 2)->setBuddy(editLinkURL);
    grid->addWidget(editLinkURL, 2, 1, 1, 3);

    cboChangeFreq = new QComboBox(gbSelection);
    cboChangeFreq->setObjectName("cboChangeFreq");
    // One entry per value from cfNothing to cfNever. The dialog treats a combo index and a
    // frequency value as the same number in both directions.
    for (int f = cfNothing; f <= cfNever; ++f)
        cboChangeFreq->addItem(ChangeFreqDialogWord(ChangeFreqType(f)));
    label("Label2", "&Change Frequency:", 3)->setBuddy(cboChangeFreq);
    grid->addWidget(cboChangeFreq, 3, 1);

    spinPriority = new QDoubleSpinBox(gbSelection);
    spinPriority->setObjectName("spinPriority");
    spinPriority->setRange(0, 1);
    spinPriority->setDecimals(1);
    spinPriority->setSingleStep(0.1);
    auto* Label3 = new QLabel("&Priority:", gbSelection);
    Label3->setObjectName("Label3");
    Label3->setBuddy(spinPriority);
    grid->addWidget(Label3, 3, 2, Qt::AlignRight);
    grid->addWidget(spinPriority, 3, 3);

    chkApplySubProp = new QCheckBox(
        "&Apply Frequency and Priority to all subitems of this item also", gbSelection);
    chkApplySubProp->setObjectName("chkApplySubProp");
    chkApplySubPropDef = new QCheckBox("Change &Frequency and Priority for all subitems only if "
                                       "they are currently set at the default",
                                       gbSelection);
    chkApplySubPropDef->setObjectName("chkApplySubPropDef");
    // It starts disabled because the apply box starts unchecked; the connection keeps the two in
    // step.
    chkApplySubPropDef->setEnabled(false);
    connect(chkApplySubProp, &QCheckBox::toggled, chkApplySubPropDef, &QWidget::setEnabled);
    grid->addWidget(chkApplySubProp, 4, 0, 1, 4);
    grid->addWidget(chkApplySubPropDef, 5, 0, 1, 4);
    // Shown only for items the crawl left out of the maps.
    lblLeftOut = new QLabel(gbSelection);
    lblLeftOut->setObjectName("lblLeftOut");
    lblLeftOut->setTextFormat(Qt::PlainText);
    lblLeftOut->setWordWrap(true);
    chkIncludeInMaps = new QCheckBox("&Include in the site maps", gbSelection);
    chkIncludeInMaps->setObjectName("chkIncludeInMaps");
    grid->addWidget(lblLeftOut, 6, 0, 1, 4);
    grid->addWidget(chkIncludeInMaps, 7, 0, 1, 4);
    // Both stay hidden unless EditSiteMapItem is given a left-out reason.
    lblLeftOut->hide();
    chkIncludeInMaps->hide();
    grid->setColumnStretch(1, 1);

    // No onOk is passed, so OK simply accepts the dialog.
    DialogButtons buttons = MakeDialogButtons(this, "OK");
    auto* v = new QVBoxLayout(this);
    v->addWidget(gbSelection);
    v->addLayout(buttons.Row);

    // Return in the link text moves on to the address instead of closing the dialog.
    OnReturnKey(editLinkText, [this] { editLinkURL->setFocus(); });
    OnReturnKey(editLinkURL, [this] { accept(); });
}

std::optional<ItemEdit>
TfrmSiteMapItemProp::EditSiteMapItem(QWidget* parent, const std::string& fileLabel,
                                     const std::string& linkText, const std::string& linkURL,
                                     ChangeFreqType changeFreq, double priority,
                                     const std::string& leftOutReason, bool several) {
    TfrmSiteMapItemProp dlg(parent);
    // The size is fixed, so it is grown by hand, here by 56 pixels, to make room for the two rows
    // just shown.
    if (!leftOutReason.empty()) {
        dlg.lblLeftOut->setText(Qs("Left out of the site maps: " + leftOutReason + "."));
        dlg.lblLeftOut->show();
        dlg.chkIncludeInMaps->show();
        dlg.setFixedSize(dlg.width(), dlg.height() + 56);
    }
    // The dialog is centred on the parent's geometry; with no parent, Qt places it.
    if (parent)
        dlg.move(parent->geometry().center() - dlg.rect().center());
    dlg.lblLinkFileName->setText(Qs(fileLabel));
    dlg.editLinkText->setText(Qs(linkText));
    dlg.editLinkURL->setText(Qs(linkURL));
    // A frequency beyond cfNever selects nothing (index -1). If left that way, it comes back as
    // cfNothing on OK.
    dlg.cboChangeFreq->setCurrentIndex(changeFreq <= cfNever ? int(changeFreq) : -1);
    dlg.spinPriority->setValue(priority);
    // For several items the text and address cannot be edited, and the values passed in are
    // returned unchanged.
    const bool multiple = several;
    dlg.editLinkText->setEnabled(!multiple);
    dlg.editLinkURL->setEnabled(!multiple);
    if (dlg.exec() != QDialog::Accepted)
        return std::nullopt;
    ItemEdit edit;
    edit.LinkText = multiple ? linkText : Ss(dlg.editLinkText->text());
    edit.LinkURL = multiple ? linkURL : Ss(dlg.editLinkURL->text());
    edit.Priority = dlg.spinPriority->value();
    int index = dlg.cboChangeFreq->currentIndex();
    edit.ChangeFreq = index < 0 ? cfNothing : ChangeFreqType(index);
    edit.ApplyToSubitems = dlg.chkApplySubProp->isChecked();
    // This can be true while ApplyToSubitems is false, because unchecking the first box only
    // disables the second.
    edit.OnlyIfDefault = dlg.chkApplySubPropDef->isChecked();
    // The include box counts only when the left-out note was shown; otherwise the result is always
    // false.
    edit.IncludeInMaps = !leftOutReason.empty() && dlg.chkIncludeInMaps->isChecked();
    return edit;
}

} // namespace tessaly
