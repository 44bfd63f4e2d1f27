/*
 * Edits one proxy server's settings. The constructor loads them from the user store, with the
 * password coming through the vault. Each showing copies the loaded values into the fields.
 * OkClick copies the fields back and saves them. A load failure is remembered in m_PasswordUnread,
 * so a password left empty on save keeps the saved one.
 */
#include "ProxyDialog.h"

#include "DialogButtons.h"
#include "Prompts.h"
#include "TextConv.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace tessaly {

TwindowProxy::TwindowProxy(TUserStore store, QWidget* parent, VaultPtr vault)
    : QDialog(parent), m_Store(std::move(store)), m_Vault(std::move(vault)) {
    setObjectName("windowProxy");
    setWindowTitle("Proxy Server");
    auto* form = new QFormLayout;
    auto field = [&](QWidget* w, const char* name, const char* label) {
        w->setObjectName(name);
        form->addRow(new QLabel(label, this), w);
    };
    Edit1 = new QLineEdit(this);
    field(Edit1, "Edit1", "Proxy Hostname:");
    Edit2 = new QLineEdit(this);
    field(Edit2, "Edit2", "Proxy Login:");
    Edit3 = new QLineEdit(this);
    Edit3->setEchoMode(QLineEdit::Password);
    field(Edit3, "Edit3", "Proxy Password:");
    SpinEdit1 = new QSpinBox(this);
    // The port is limited to 0 to 30000.
    SpinEdit1->setRange(0, 30000);
    field(SpinEdit1, "SpinEdit1", "Port:");
    ComboBox1 = new QComboBox(this);
    for (const std::string& t : ProxyTypes())
        ComboBox1->addItem(Qs(t));
    field(ComboBox1, "ComboBox1", "Type:");

    DialogButtons buttons = MakeDialogButtons(this, "Ok", [this] { OkClick(); });
    Button1 = buttons.btnOk;
    Button1->setObjectName("Button1");
    Button2 = buttons.btnCancel;
    Button2->setObjectName("Button2");
    auto* outer = new QVBoxLayout(this);
    outer->addLayout(form);
    outer->addLayout(buttons.Row);

    std::string why;
    // A failed load still opens the window, with whatever values LoadProxySettings left in
    // m_Settings.
    if (!LoadProxySettings(m_Settings, m_Store, &why, m_Vault)) {
        m_PasswordUnread = true;
        MessageDlg(std::string(kOpenProxyError) + "\n\n" + why, "Error", PromptIcon::Error, Ok);
    }
}

void TwindowProxy::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    Edit1->setText(Qs(m_Settings.ProxyHostName));
    Edit2->setText(Qs(m_Settings.ProxyLogin));
    Edit3->setText(Qs(m_Settings.ProxyPassword));
    // The port is stored as text; text that is not a number gives 0.
    SpinEdit1->setValue(Qs(m_Settings.ProxyPort).toInt());
    ComboBox1->setCurrentIndex(ProxyTypeIndex(m_Settings.ProxyType));
    Edit1->setFocus();
}

void TwindowProxy::OkClick() {
    m_Settings.ProxyHostName = Ss(Edit1->text());
    m_Settings.ProxyLogin = Ss(Edit2->text());
    m_Settings.ProxyPassword = Ss(Edit3->text());
    m_Settings.ProxyPort = Ss(SpinEdit1->text());
    // With no type selected, the type is saved as an empty string.
    m_Settings.ProxyType = ComboBox1->currentIndex() < 0 ? "" : Ss(ComboBox1->currentText());
    std::string why;
    // A saved password that could not be read shows as an empty field: left
    // empty, the saved one stays.
    const bool keep = m_PasswordUnread && m_Settings.ProxyPassword.empty();
    if (!SaveProxySettings(m_Settings, m_Store, &why, m_Vault, keep))
        MessageDlg(std::string(kSaveProxyError) + "\n\n" + why, "Error", PromptIcon::Error, Ok);
    // The dialog is accepted even when saving failed, after the error has been shown.
    accept();
}

bool TwindowProxy::RunProxyWindow(QWidget* parent, const TUserStore& store) {
    // Uses the default vault; the window's own load and save set the result.
    TwindowProxy window(store, parent);
    return window.exec() == QDialog::Accepted;
}

} // namespace tessaly
