#pragma once
// "My Sites": the site manager. A thin form over the site list: the tree
// shows one node per site, the settings page edits the site on show, and
// "Test connection" tries the selected site as it stands.
#include "SiteList.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tessaly {

class TConnectionTester;
class TwinServerWizard;

// Where a site's password is kept, as the site manager says it.
std::string PasswordPlaceText(bool keyring, bool saved);

class TwinServers : public QDialog {
    Q_OBJECT
  public:
    explicit TwinServers(TServerStore store = TServerStore(), QWidget* parent = nullptr);
    ~TwinServers() override;

    // The caption of btnOk, which its opener chooses.
    void SetOkCaption(const QString& caption);
    // The label of the selected node, or empty.
    std::string SelectedName() const;
    // True when the window was left through btnOk.
    bool ClosedByOk() const { return m_ClosedByOk; }
    // Selects the site of that name (letter case aside); false when none has it.
    bool SelectSite(const std::string& name);
    // The site of that name as the list holds it (edits included), letter
    // case aside; nullptr when none has it.
    const TServerData* SiteNamed(const std::string& name) const;
    // The connection test of btnTest.
    TConnectionTester& Tester() const { return *m_Tester; }

    const TSiteList& Sites() const { return m_List; }
    TwinServerWizard* Wizard() const { return m_Wizard; }

  protected:
    void showEvent(QShowEvent* e) override;
    void done(int result) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void BuildSettings(QWidget* page);
    void tvServersChange();
    void ShowSiteProfile(int index);
    void EnableSettings(bool on);
    void FieldChanged();
    void AnonymousClick();
    void ProtocolChosen(int index);
    void ShowKeyFileFor(int protocol);
    void ShowPasswordPlace();
    void OkClick();
    void CloseClick();
    bool SaveProfiles();
    void AddClick();
    void AddWizardProfile();
    void DeleteClick();
    void LabelEdited(QTreeWidgetItem* item, const QString& text);
    void StartLabelEdit();
    void TestClick();
    void TestLearned(const TServerData& tested);
    void UpdateTestButton();
    TServerData* Current();

    TSiteList m_List;
    std::shared_ptr<bool> m_Alive = std::make_shared<bool>(true);
    int m_Current = -1;
    bool m_Loading = false;
    bool m_Activated = false;
    bool m_ClosedByOk = false;
    bool m_WizardPending = false;
    TWizardAnswers m_WizardAnswers;
    // The port, connection type and what a test learned, from the wizard.
    TServerData m_WizardSite;
    TwinServerWizard* m_Wizard = nullptr;
    QTimer* m_AddTimer;
    QTimer* m_EditTimer;
    std::vector<QWidget*> m_Settings;
    TConnectionTester* m_Tester = nullptr;
    // The site under test: its place in the list and its name then.
    int m_TestedIndex = -1;
    std::string m_TestedName;

  public:
    // Controls, named as the user interface names them.
    QTreeWidget* tvServers;
    QPushButton* btnAdd;
    QPushButton* btnDelete;
    QLineEdit* txtHostName;
    QLineEdit* txtUsername;
    QLineEdit* txtPassword;
    QCheckBox* chkAnonymous;
    QCheckBox* chkPassiveMode;
    QCheckBox* chkSavePassword;
    // Where the password is kept: the desktop keyring or the store.
    QLabel* lblPasswordPlace;
    QCheckBox* noop;
    QLineEdit* txtPort;
    // An SFTP site's private key file (OpenSSH format); the password is then
    // its passphrase.
    QLineEdit* txtKeyFile;
    QPushButton* btnKeyFile;
    QLineEdit* txtTimeout;
    QSpinBox* UpDown3;
    QComboBox* protocolDrop;
    QLineEdit* txtHostDirName;
    QLineEdit* txtLocalDirName;
    QPushButton* btnBrowseLocal;
    QLineEdit* txtComment;
    QPushButton* btnTest;
    // The steps of a running connection test, then its result.
    QLabel* lblTest;
    QPushButton* btnOk;
    QPushButton* btnClose;
};

} // namespace tessaly
