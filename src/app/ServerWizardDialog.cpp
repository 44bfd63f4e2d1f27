/*
 * Walks a person through five steps (profile name, login, host with connection type, port and
 * folder, proxy choice, finish) held as pages of one stack, where page index is always step minus
 * one. ShowStepPage and UpdateNext keep the heading, the buttons and the focus in line with
 * m_Step. Host, port and connection-type edits clear what a connection test learned, and the
 * tester's callbacks store it again. Start runs the wizard modally. Answers and Site then read the
 * fields, and Site builds the record a test uses.
 */
#include "ServerWizardDialog.h"

#include "AnonymousLogin.h"
#include "Prompts.h"
#include "ProxyDialog.h"
#include "TextConv.h"
#include "UploadWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <charconv>

namespace tessaly {

namespace {

// Read by ShowStepPage as kSubtitles[step - 1], so the five entries follow the page order.
const char* const kSubtitles[] = {
    "Server Profile Name", "Username and Password", "Hostname", "Advanced Settings",
    "Congratulations, you have sucessfully completed the server setup."};

// Gives the heading and each step's question a bold, word-wrapped label.
QLabel* BoldLabel(const QString& text, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    l->setWordWrap(true);
    return l;
}

} // namespace

// The pages must be added in step order, since ShowStepPage selects a page by step minus one.
// profileExists is asked at step 1. The store goes to the proxy window and to Site.
TwinServerWizard::TwinServerWizard(std::function<bool(const std::string&)> profileExists,
                                   TUserStore store, QWidget* parent)
    : QDialog(parent), m_ProfileExists(std::move(profileExists)), m_Store(std::move(store)) {
    setObjectName("winServerWizard");
    setWindowTitle("Server Profile Wizard");
    lblHeading = BoldLabel({}, this);
    lblHeading->setObjectName("lblHeading");
    lblSubtitle = new QLabel(this);
    lblSubtitle->setObjectName("lblSubtitle");
    m_Pages = new QStackedWidget(this);
    m_Pages->setObjectName("pcWizard");

    // A null question makes a page with no bold question; only the last page is made this way.
    auto page = [&](const char* question) {
        auto* w = new QWidget(m_Pages);
        auto* v = new QVBoxLayout(w);
        if (question)
            v->addWidget(BoldLabel(question, w));
        m_Pages->addWidget(w);
        return v;
    };
    // Puts the field's caption above the field on the same page.
    auto edit = [&](QVBoxLayout* v, const char* name, const char* label) {
        auto* e = new QLineEdit(m_Pages);
        e->setObjectName(name);
        v->addWidget(new QLabel(label, m_Pages));
        v->addWidget(e);
        return e;
    };
    QVBoxLayout* p1 = page("What would you like to name this server profile?");
    eNickname = edit(p1, "eNickname", "Profile Name: (example: My Home Site)");
    p1->addStretch();
    QVBoxLayout* p2 = page("What is your username and password used to connect to this server?");
    eUser = edit(p2, "eUser", "Username:");
    ePass = edit(p2, "ePass", "Password:");
    ePass->setEchoMode(QLineEdit::Password);
    cAnon = new QCheckBox("Anonymous", m_Pages);
    cAnon->setObjectName("cAnon");
    cSavePass = new QCheckBox("Save Password", m_Pages);
    cSavePass->setObjectName("cSavePass");
    cSavePass->setChecked(true);
    p2->addWidget(cAnon);
    p2->addWidget(cSavePass);
    p2->addStretch();
    QVBoxLayout* p3 = page("What is the default Hostname for this server?");
    eHost = edit(p3, "eHost", "Hostname: (example: ftp.example.com)");
    p3->addWidget(new QLabel("Connection type:", m_Pages));
    cboProtocol = new QComboBox(m_Pages);
    cboProtocol->setObjectName("cboProtocol");
    for (const char* name : kProtocolNames)
        cboProtocol->addItem(name);
    p3->addWidget(cboProtocol);
    ePort = edit(p3, "ePort", "Port:");
    // The validator only limits typing. PortValue still rejects anything outside 1..65535, such as
    // an empty field.
    ePort->setValidator(new QIntValidator(1, 65535, ePort));
    // The wizard opens on the first connection type, so the port starts at that type's default. 0
    // is what PortValue gives when no port is set.
    ePort->setText(QString::number(DefaultPortFor(kProtocolFtp, 0)));
    eRemotePath = edit(p3, "eRemotePath", "Default folder on host: (optional)");
    auto* testRow = new QHBoxLayout;
    btnTest = new QPushButton("Test connection", m_Pages);
    btnTest->setObjectName("btnTest");
    lblTest = new QLabel(m_Pages);
    lblTest->setObjectName("lblTest");
    // Plain text keeps a test's messages from being read as markup. The Ignored width keeps a long
    // message from widening the wizard.
    lblTest->setTextFormat(Qt::PlainText);
    lblTest->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    testRow->addWidget(btnTest);
    testRow->addWidget(lblTest, 1);
    p3->addLayout(testRow);
    p3->addStretch();
    QVBoxLayout* p4 = page("Do you use a proxy or socks server to access the internet?");
    btnNoProxy = new QPushButton("No, I don't even  know what that is.", m_Pages);
    btnNoProxy->setObjectName("btnNoProxy");
    btnYesProxy = new QPushButton("Yes, I use a proxy or socks server.", m_Pages);
    btnYesProxy->setObjectName("btnYesProxy");
    p4->addWidget(btnNoProxy);
    p4->addWidget(btnYesProxy);
    p4->addStretch();
    QVBoxLayout* p5 = page(nullptr);
    auto* picture = new QLabel(m_Pages);
    picture->setObjectName("imgDone");
    picture->setPixmap(QPixmap(":/images/logo.jpg"));
    p5->addWidget(picture);
    p5->addStretch();

    btnBack = new QPushButton("<< Back", this);
    btnBack->setObjectName("btnBack");
    btnNext = new QPushButton("Next >>", this);
    btnNext->setObjectName("btnNext");
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    // Enter presses Next (Finish on the last step) from the fields and boxes
    // of every step; a button that has the focus takes Enter itself.
    btnNext->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btnBack);
    buttons->addWidget(btnNext);
    buttons->addWidget(btnCancel);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(lblHeading);
    outer->addWidget(lblSubtitle);
    outer->addWidget(m_Pages, 1);
    outer->addLayout(buttons);

    connect(btnNext, &QPushButton::clicked, this, &TwinServerWizard::NextClick);
    connect(btnBack, &QPushButton::clicked, this, &TwinServerWizard::BackClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // Like NextClick, this refuses to change step while a test runs.
    connect(btnNoProxy, &QPushButton::clicked, this, [this] {
        if (!m_Tester->Running())
            ShowStepPage(5);
    });
    // The proxy window opens over the wizard, and the wizard stays on step 4.
    connect(btnYesProxy, &QPushButton::clicked, this,
            [this] { TwindowProxy::RunProxyWindow(this, m_Store); });
    connect(eNickname, &QLineEdit::textChanged, this, &TwinServerWizard::UpdateNext);
    // A new host or port makes the learned certificate and TLS state stale, so both are cleared.
    for (QLineEdit* e : {eHost, ePort})
        connect(e, &QLineEdit::textChanged, this, &TwinServerWizard::ConnectionChanged);
    connect(cboProtocol, &QComboBox::currentIndexChanged, this, &TwinServerWizard::ProtocolChosen);
    connect(cAnon, &QCheckBox::clicked, this, &TwinServerWizard::AnonClick);
    connect(btnTest, &QPushButton::clicked, this, &TwinServerWizard::TestClick);
    // The tester writes its steps and result into lblTest. The destructor deletes it.
    m_Tester = new TConnectionTester(lblTest, this);
    // Runs when a test starts or ends, to disable or re-enable Next, Back and Test. After a test
    // on step 3, focus goes back to the Test button that TestClick moved it off.
    m_Tester->OnBusyChanged = [this] {
        UpdateNext();
        if (!m_Tester->Running() && m_Step == 3)
            btnTest->setFocus();
    };
    // The learned state is kept so that Site passes it into the record. ConnectionChanged clears
    // it again.
    m_Tester->OnLearned = [this](const TServerData& tested) {
        m_TrustedCertificate = tested.TrustedCertificate;
        m_TlsOffered = tested.TlsOffered;
    };
    ShowStepPage(1);
}

// Clearing the pointer makes the null checks in done and UpdateNext skip the tester from here on.
TwinServerWizard::~TwinServerWizard() {
    delete m_Tester;
    m_Tester = nullptr;
}

void TwinServerWizard::done(int result) {
    // Cancel, Escape or the title bar end a test still running.
    if (m_Tester)
        m_Tester->Cancel();
    QDialog::done(result);
}

// The fields keep their earlier values between runs; only the test label and the step are reset.
// Returns true only through accept, which NextClick calls on step 5.
bool TwinServerWizard::Start() {
    lblTest->clear();
    ShowStepPage(1);
    eNickname->setFocus();
    return exec() == QDialog::Accepted;
}

// Back is hidden on step 1 and Cancel on step 5, where Next reads Finish.
void TwinServerWizard::ShowStepPage(int step) {
    m_Step = step;
    m_Pages->setCurrentIndex(step - 1);
    lblHeading->setText(QString("Server Profile Wizard (Step %1 of 5)").arg(step));
    lblSubtitle->setText(kSubtitles[step - 1]);
    btnBack->setVisible(step > 1);
    btnCancel->setVisible(step < 5);
    btnNext->setText(step == 5 ? "Finish" : "Next >>");
    UpdateNext();
    if (step == 1)
        eNickname->setFocus();
    else if (step == 2)
        eUser->setFocus();
    else if (step == 3)
        eHost->setFocus();
    else if (step == 4)
        btnNoProxy->setFocus();
    else
        btnNext->setFocus();
}

void TwinServerWizard::UpdateNext() {
    // While a test runs the wizard stays on its step; Cancel ends both.
    const bool testing = m_Tester && m_Tester->Running();
    // Needs a non-blank host and a valid port. For example, port "0" or "70000" gives PortValue 0,
    // which keeps Next (on step 3) and Test disabled.
    const bool connection = !eHost->text().trimmed().isEmpty() && PortValue() > 0;
    // The name is not trimmed here. Blank-only names get through to NextClick, which checks them
    // with SiteNameProblem.
    if (m_Step == 1)
        btnNext->setEnabled(!eNickname->text().isEmpty());
    else if (m_Step == 3)
        btnNext->setEnabled(connection && !testing);
    else
        btnNext->setEnabled(!testing);
    btnBack->setEnabled(!testing);
    btnTest->setEnabled(connection && !testing);
}

// The whole trimmed text must parse: "21" gives 21, while "21a" gives 0 because the parse stops
// before the end. "" and "65536" also give 0.
int TwinServerWizard::PortValue() const {
    const std::string text = Ss(ePort->text().trimmed());
    int port = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (text.empty() || ec != std::errc() || ptr != text.data() + text.size() || port < 1 ||
        port > 65535)
        return 0;
    return port;
}

// The combo row is used as the protocol number here and in Site, so kProtocolNames must list the
// types in protocol order.
void TwinServerWizard::ProtocolChosen(int index) {
    // The kind's own port, unless the person typed one of their own.
    ePort->setText(QString::number(DefaultPortFor(index, PortValue())));
    ConnectionChanged();
}

// Another server, port or kind: what a test learned no longer holds.
void TwinServerWizard::ConnectionChanged() {
    m_TrustedCertificate.clear();
    m_TlsOffered = false;
    UpdateNext();
}

// Keyboard or repeated clicks must not start a second test, or a test while host or port is
// invalid.
void TwinServerWizard::TestClick() {
    if (m_Tester->Running() || !btnTest->isEnabled())
        return;
    // The button is disabled while the test runs: the focus waits in the
    // host field instead of passing on to Cancel, and comes back after. The
    // wizard's own focus is asked, which holds also while another window is
    // active.
    if (focusWidget() == btnTest)
        eHost->setFocus();
    // The test runs on the same record Site hands back, with the learned state included.
    m_Tester->Start(Site());
}

// A running test blocks every step change, including Finish.
void TwinServerWizard::NextClick() {
    if (m_Tester->Running())
        return;
    switch (m_Step) {
    case 1: {
        std::string name = Ss(eNickname->text());
        if (name.empty())
            return;
        std::string problem = SiteNameProblem(name);
        if (!problem.empty()) {
            ShowMessage(problem);
            return;
        }
        // An empty callback skips the duplicate check; a site that already has the name stops the
        // wizard on step 1.
        if (m_ProfileExists && m_ProfileExists(name)) {
            ShowMessage(kDuplicateSiteName);
            return;
        }
        ShowStepPage(2);
        break;
    }
    case 2:
        ShowStepPage(3);
        break;
    case 3:
        // Host and port are checked again, because NextClick can be reached while the button's
        // state is out of date.
        if (!eHost->text().trimmed().isEmpty() && PortValue() > 0)
            ShowStepPage(4);
        break;
    case 4:
        ShowStepPage(5);
        break;
    // Step 5 (Finish) is the only way the wizard is accepted.
    default:
        accept();
        break;
    }
}

void TwinServerWizard::BackClick() {
    if (m_Step > 1 && !m_Tester->Running())
        ShowStepPage(m_Step - 1);
}

// Ticking the box fills the login through ShowAnonymousLogin. Unticking clears both fields, which
// also drops whatever was typed before.
void TwinServerWizard::AnonClick() {
    if (cAnon->isChecked()) {
        ShowAnonymousLogin(eUser, ePass);
    } else {
        eUser->clear();
        ePass->clear();
    }
}

// Only the host is trimmed; the other text is taken as typed. The connection type, port and
// learned state are not in the answers; Site adds them.
TWizardAnswers TwinServerWizard::Answers() const {
    TWizardAnswers a;
    a.Name = Ss(eNickname->text());
    a.Host = Ss(eHost->text().trimmed());
    a.User = Ss(eUser->text());
    a.Password = Ss(ePass->text());
    a.RemotePath = Ss(eRemotePath->text());
    a.Anonymous = cAnon->isChecked();
    a.SavePassword = cSavePass->isChecked();
    return a;
}

TServerData TwinServerWizard::Site() const {
    // Made as the site list makes the wizard's site, so a test sees the
    // record that will be saved (its timeout included).
    TSiteList scratch{TServerStore(m_Store)};
    TServerData site = scratch.AddWizardProfile(Answers());
    site.Protocol = cboProtocol->currentIndex();
    // An invalid port leaves the port that AddWizardProfile chose.
    if (int port = PortValue(); port > 0)
        site.Port = port;
    site.TrustedCertificate = m_TrustedCertificate;
    site.TlsOffered = m_TlsOffered;
    return site;
}

} // namespace tessaly
