/*
 * Reads and writes the per-user store file. Read loads it through ReadPrivateFile, capped at
 * kMaxStoreBytes, and parses it with StoreData::FromText; a missing file counts as an empty store.
 * Write makes the private folder, then takes an exclusive lock on a ".lock" file beside the store.
 * While holding it, Write re-reads the current file, runs the caller's edit and replaces the file
 * through QSaveFile. The lock lasts until Write returns, because StoreLock's destructor closes the
 * descriptor that holds it.
 */
#include "UserStore.h"

#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tessaly {

namespace {

QString Q(const std::string& s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

std::string Reason() {
    return std::strerror(errno);
}

// Holds an exclusive lock on a file beside the store for one write. The store
// itself is replaced by each write, so it cannot carry the lock.
class StoreLock {
  public:
    explicit StoreLock(const std::string& file) {
        // O_NOFOLLOW refuses a symbolic link at the lock path, O_CREAT with 0600 makes a new lock
        // file owner-only, and O_CLOEXEC keeps the descriptor out of child processes.
        m_Fd = ::open((file + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (m_Fd < 0) {
            m_Error = "cannot open the lock file " + file + ".lock: " + Reason();
            return;
        }
        // flock blocks until any other writer lets go; a signal that interrupts the wait (EINTR)
        // retries instead of failing the write.
        while (::flock(m_Fd, LOCK_EX) != 0) {
            if (errno != EINTR) {
                m_Error = "cannot lock " + file + ": " + Reason();
                return;
            }
        }
        m_Locked = true;
    }
    ~StoreLock() {
        if (m_Fd >= 0)
            ::close(m_Fd); // closing releases the lock
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    bool Locked() const { return m_Locked; }
    const std::string& Error() const { return m_Error; }

  private:
    int m_Fd = -1;
    bool m_Locked = false;
    std::string m_Error;
};

void SetError(std::string* error, const std::string& text) {
    if (error)
        *error = text;
}

// Far beyond any list of sites; a larger file is not one this program wrote.
constexpr std::size_t kMaxStoreBytes = 64u << 20;

} // namespace

TUserStore::TUserStore() : m_File(DefaultFile()) {}

TUserStore::TUserStore(std::string file) : m_File(std::move(file)) {}

std::string TUserStore::DefaultFile() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return (folder + "/user-store.reg").toStdString();
}

std::string TUserStore::KeyFile() const {
    return QFileInfo(Q(m_File)).absolutePath().toStdString() + "/user-store.key";
}

bool TUserStore::Read(StoreData& data, std::string* error) const {
    std::string bytes, why;
    // A missing file replaces whatever data held with a fresh empty store, so the caller never
    // sees stale keys.
    switch (ReadPrivateFile(m_File, "store file", kMaxStoreBytes, bytes, why)) {
    case PrivateRead::Missing:
        data = StoreData();
        return true;
    case PrivateRead::Refused:
        SetError(error, why);
        return false;
    case PrivateRead::Read:
        break;
    }
    if (!data.FromText(bytes, why)) {
        SetError(error, "The store file \"" + m_File + "\" is damaged (" + why + ")");
        return false;
    }
    return true;
}

bool TUserStore::Write(const std::function<bool(StoreData&)>& edit, std::string* error) const {
    std::string why;
    if (!MakePrivateFolder(QFileInfo(Q(m_File)).absolutePath().toStdString(), why)) {
        SetError(error, why);
        return false;
    }
    // The lock is taken before Read, so edit sees the newest file on disk and no other writer can
    // rename a new file in between.
    StoreLock lock(m_File);
    if (!lock.Locked()) {
        SetError(error, lock.Error());
        return false;
    }
    StoreData data;
    if (!Read(data, error))
        return false;
    // An edit that declines to change anything still counts as success, and the file is left
    // untouched.
    if (!edit(data))
        return true;
    std::string text = data.ToText();
    QSaveFile out(Q(m_File));
    // Without this, QSaveFile may write straight into the existing file when it cannot make a
    // temporary one, and a crash could then leave a half-written store.
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly)) {
        SetError(error, "cannot write " + m_File + ": " + out.errorString().toStdString());
        return false;
    }
    // Owner only, whatever the umask or an older file's mode.
    out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // On a short write or a failed commit, the uncommitted QSaveFile drops its temporary file, so
    // the old store stays in place.
    if (out.write(text.data(), qint64(text.size())) != qint64(text.size()) || !out.commit()) {
        SetError(error, "cannot write " + m_File + ": " + out.errorString().toStdString());
        return false;
    }
    return true;
}

} // namespace tessaly
