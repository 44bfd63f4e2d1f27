#pragma once
// "Server Profile Wizard": five steps that name a new site and give its
// login, host, connection type, port and folder. The host step can test the
// connection before the site is made. Enter presses the step's default
// button on every step.
#include "SiteList.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace tessaly {

class TConnectionTester;

class TwinServerWizard : public QDialog {
    Q_OBJECT
  public:
    // profileExists tells whether a name is taken; store: where the proxy
    // window keeps its values.
    TwinServerWizard(std::function<bool(const std::string&)> profileExists, TUserStore store,
                     QWidget* parent = nullptr);
    ~TwinServerWizard() override;

    // Shows the wizard modally from step 1, keeping what was typed before;
    // true after Finish.
    bool Start();
    TWizardAnswers Answers() const;
    // The site as it would be made: the answers with the chosen connection
    // type and port, and what a connection test learned (a certificate the
    // person trusted, that the server offers TLS).
    TServerData Site() const;
    int CurrentStep() const { return m_Step; }
    TConnectionTester& Tester() const { return *m_Tester; }

  protected:
    void done(int result) override;

  private:
    void ShowStepPage(int step);
    void NextClick();
    void BackClick();
    void UpdateNext();
    void AnonClick();
    void ProtocolChosen(int index);
    void ConnectionChanged();
    void TestClick();
    // The port field as a port number, or 0 when it holds none.
    int PortValue() const;

    std::function<bool(const std::string&)> m_ProfileExists;
    TUserStore m_Store;
    int m_Step = 1;
    // What a connection test learned about the server now named.
    std::string m_TrustedCertificate;
    bool m_TlsOffered = false;
    TConnectionTester* m_Tester = nullptr;
    QStackedWidget* m_Pages;
    QLabel* lblHeading;
    QLabel* lblSubtitle;
    QLineEdit* eNickname;
    QLineEdit* eUser;
    QLineEdit* ePass;
    QCheckBox* cAnon;
    QCheckBox* cSavePass;
    QLineEdit* eHost;
    QComboBox* cboProtocol;
    QLineEdit* ePort;
    QLineEdit* eRemotePath;
    QPushButton* btnTest;
    QLabel* lblTest;
    QPushButton* btnNoProxy;
    QPushButton* btnYesProxy;
    QPushButton* btnBack;
    QPushButton* btnNext;
    QPushButton* btnCancel;
};

} // namespace tessaly
