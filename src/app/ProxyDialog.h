#pragma once
// "Proxy Server": one proxy or SOCKS server, kept in the per-user store.
#include "ProxySettings.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tessaly {

class TwindowProxy : public QDialog {
    Q_OBJECT
  public:
    // Reads the stored settings (read-only: a missing key means empty fields).
    // The password goes to the keyring vault, when there is one.
    explicit TwindowProxy(TUserStore store = TUserStore(), QWidget* parent = nullptr,
                          VaultPtr vault = DesktopVault());

    // Opens the window modally; true after Ok.
    static bool RunProxyWindow(QWidget* parent, const TUserStore& store = TUserStore());

    const TProxySettings& Settings() const { return m_Settings; }

  protected:
    void showEvent(QShowEvent* e) override;

  private:
    void OkClick();

    TUserStore m_Store;
    VaultPtr m_Vault;
    TProxySettings m_Settings;
    // The saved password could not be read (a locked keyring, a key file
    // that cannot be used).
    bool m_PasswordUnread = false;
    QLineEdit* Edit1;
    QLineEdit* Edit2;
    QLineEdit* Edit3;
    QSpinBox* SpinEdit1;
    QComboBox* ComboBox1;
    QPushButton* Button1;
    QPushButton* Button2;
};

} // namespace tessaly
