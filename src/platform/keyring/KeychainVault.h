#pragma once
// The desktop keyring through QtKeychain. Each call runs one keyring job in a
// local event loop with a time limit, so a keyring that never answers (an
// unlock prompt nobody sees) ends as "locked" instead of a hang.
#include "PasswordVault.h"

namespace tessaly {

struct TKeychainOptions {
    std::string Service = kVaultService;
    // False: a locked keyring is reported at once and no job that could
    // bring up an unlock prompt is started.
    bool MayPrompt = true;
    // Long enough to type the keyring's password at a prompt.
    int TimeoutMs = 60000;
};

class TKeychainVault : public TPasswordVault, public std::enable_shared_from_this<TKeychainVault> {
  public:
    explicit TKeychainVault(TKeychainOptions options = {});
    VaultReply Read(const std::string& key) const override;
    VaultReply Write(const std::string& key, const std::string& password) const override;
    VaultReply Remove(const std::string& key) const override;
    VaultPtr Unattended() const override;
    const TKeychainOptions& Options() const { return m_Options; }

  private:
    // Locked when prompts are not allowed and the keyring is locked.
    bool RefusedForLock(VaultReply& reply) const;
    TKeychainOptions m_Options;
};

// Whether the Secret Service's default collection (where new entries go)
// is locked: Unknown when that cannot be told (no such collection, no
// service), NoAnswer when the service did not answer within timeoutMs.
enum class CollectionLock { Unlocked, Locked, Unknown, NoAnswer };
CollectionLock DefaultCollectionLock(int timeoutMs = 5000);

} // namespace tessaly
