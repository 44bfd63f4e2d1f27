#pragma once
// A temporary configuration home for one test: XDG_CONFIG_HOME and HOME (which
// the test mode of QStandardPaths follows) point into a fresh folder, so the
// per-user store and its key live there and vanish with the test.
#include <QByteArray>
#include <QTemporaryDir>
#include <QtGlobal>
#include <string>

class TempConfigHome {
  public:
    TempConfigHome()
        : m_OldHome(qgetenv("HOME")), m_OldXdg(qgetenv("XDG_CONFIG_HOME")),
          m_HadXdg(qEnvironmentVariableIsSet("XDG_CONFIG_HOME")) {
        qputenv("HOME", m_Dir.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (m_Dir.path() + "/config").toUtf8());
    }
    ~TempConfigHome() {
        qputenv("HOME", m_OldHome);
        if (m_HadXdg)
            qputenv("XDG_CONFIG_HOME", m_OldXdg);
        else
            qunsetenv("XDG_CONFIG_HOME");
    }
    TempConfigHome(const TempConfigHome&) = delete;
    TempConfigHome& operator=(const TempConfigHome&) = delete;

    bool Valid() const { return m_Dir.isValid(); }
    std::string Path(const std::string& name = {}) const {
        return m_Dir.path().toStdString() + "/" + name;
    }

  private:
    QTemporaryDir m_Dir;
    QByteArray m_OldHome;
    QByteArray m_OldXdg;
    bool m_HadXdg;
};
