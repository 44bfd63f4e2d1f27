#pragma once
// A main window in a temporary world: its own program and data folders, a
// scripted prompt service and a shell that records what it was asked to open.
#include "FileRoutines.h"
#include "Folders.h"
#include "MainWindow.h"
#include "ReqFilesDialog.h"
#include "ScriptedHttpServer.h"
#include "ScriptedPrompts.h"
#include "Shell.h"
#include "UploadTargetDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>
#include <memory>

// Readable QStrings in assertion messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tessaly::test {

class MainWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(m_Dir.isValid());
        // The default output file goes to the desktop: a temporary one.
        m_OldHome = qgetenv("HOME");
        qputenv("HOME", m_Dir.path().toUtf8());
        QDir(m_Dir.path()).mkdir("Desktop");
        SetProgramFolderForTests(Path(""));
        SetDataFolderForTests(Path(""));
        SetConfigFolderForTests(Path(""));
        SetShellLauncher([this](const std::string& target) {
            m_Opened.push_back(target);
            return 42;
        });
        // "Files to Upload" follows every file output, and an unattended run
        // whose profile names no site offers the target dialog: both are
        // cancelled unless a test answers them itself (reqFilesCloser.stop()).
        QObject::connect(&m_ReqFilesCloser, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (auto* w = qobject_cast<TwinReqFiles*>(modal)) {
                ++m_ReqFilesShown;
                w->reject();
            } else if (auto* t = qobject_cast<TfrmSiteMapFTP*>(modal)) {
                ++m_TargetDialogsShown;
                t->reject();
            }
        });
        m_ReqFilesCloser.start(5);
    }
    void TearDown() override {
        m_ReqFilesCloser.stop();
        m_Window.reset();
        m_Site.reset();
        qputenv("HOME", m_OldHome);
        SetProgramFolderForTests({});
        SetDataFolderForTests({});
        SetConfigFolderForTests({});
        SetShellLauncher({});
    }

    std::string Path(const std::string& name) const {
        return m_Dir.path().toStdString() + "/" + name;
    }

    // Creates and shows the window and waits for its first activation.
    TfrmSiteMapMain& Open(QStringList args = {}) {
        m_Window = std::make_unique<TfrmSiteMapMain>(std::move(args));
        m_Window->setAttribute(Qt::WA_DeleteOnClose, false);
        m_Window->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_Window->Activated(); }, 5000));
        QCoreApplication::processEvents();
        return *m_Window;
    }

    // The address of a one-page website on 127.0.0.1 that the test serves
    // itself (its events run while the window waits for a page).
    std::string SiteAddress(const std::string& path = "/") {
        if (!m_Site) {
            m_Site = std::make_unique<ScriptedHttpServer>();
            m_Site->Script(
                "/", {ScriptedHttpServer::Plain(
                         HttpReply("200 OK", "Content-Type: text/html\r\n",
                                   "<html><head><title>Home</title></head><body></body></html>"))});
        }
        return m_Site->Url(path);
    }

    // Opens the window and goes through a website search of the one-page
    // site to the results page, then empties the tree for the test to fill.
    void OpenOnResultsPage() {
        Open();
        Find<QLineEdit>("editWebsite")->setText(QString::fromStdString(SiteAddress()));
        Click("btnNext");
        ASSERT_EQ(m_Window->Step, 2);
        ASSERT_EQ(m_Window->Tree().Count(), 1u);
        m_Window->Tree().clear();
    }

    template <class T> T* Find(const char* name) {
        T* w = m_Window->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    QString Text(const char* label) { return Find<QLabel>(label)->text(); }
    void Click(const char* name) { QTest::mouseClick(Button(name), Qt::LeftButton); }

    QTemporaryDir m_Dir;
    QByteArray m_OldHome;
    ScriptedPrompts m_Prompts;
    std::vector<std::string> m_Opened;
    std::unique_ptr<TfrmSiteMapMain> m_Window;
    QTimer m_ReqFilesCloser;
    int m_ReqFilesShown = 0;
    int m_TargetDialogsShown = 0;
    std::unique_ptr<ScriptedHttpServer> m_Site;
};

} // namespace tessaly::test
