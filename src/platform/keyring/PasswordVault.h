#pragma once
// A place for passwords outside the per-user store: the desktop keyring (a
// Secret Service such as GNOME Keyring or KWallet) where one runs. Entries
// are named by a key ("site:<name>", "proxy") under the service "Tessaly".
#include <memory>
#include <string>

namespace tessaly {

inline constexpr const char* kVaultService = "Tessaly";
inline constexpr const char* kKeyringLocked = "The desktop keyring is locked.";
inline constexpr const char* kKeyringGone = "The desktop keyring is not running any more.";

enum class VaultStatus {
    Ok,
    NotFound, // no entry under that key
    Locked,   // the keyring is locked, or did not answer in time
    Failed,   // any other refusal; Error says what
};

struct VaultReply {
    VaultStatus Status = VaultStatus::Ok;
    std::string Text;  // the password read
    std::string Error; // why, when the status is Locked or Failed
};

class TPasswordVault {
  public:
    virtual ~TPasswordVault() = default;
    virtual VaultReply Read(const std::string& key) const = 0;
    virtual VaultReply Write(const std::string& key, const std::string& password) const = 0;
    // A key without an entry is removed already: Ok.
    virtual VaultReply Remove(const std::string& key) const = 0;
    // The same keyring for a run with nobody there to answer: a locked
    // keyring is reported as locked at once, never with an unlock prompt.
    virtual std::shared_ptr<const TPasswordVault> Unattended() const = 0;
    // Plain words for the user: where the password is kept.
    virtual std::string Place() const { return "the desktop keyring"; }
};

using VaultPtr = std::shared_ptr<const TPasswordVault>;

// A Secret Service answers on the user's session bus. Never starts a bus
// or a service: without a session bus there is none.
bool SecretServiceRunning();
// The desktop keyring when a Secret Service runs and the program was built
// with keyring support; nullptr otherwise, and passwords stay in the store.
VaultPtr DesktopVault();

} // namespace tessaly
