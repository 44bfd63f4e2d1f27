#pragma once
// A keyring in memory for tests: entries by key, and switches that make it
// answer as a locked or refusing keyring does.
#include "PasswordVault.h"

#include <map>
#include <memory>
#include <string>

class FakeVault : public tessaly::TPasswordVault, public std::enable_shared_from_this<FakeVault> {
  public:
    using VaultReply = tessaly::VaultReply;
    using VaultStatus = tessaly::VaultStatus;

    VaultReply Read(const std::string& key) const override {
        if (VaultReply refused; Refused(refused))
            return refused;
        auto it = entries.find(key);
        if (it == entries.end())
            return {VaultStatus::NotFound, {}, {}};
        return {VaultStatus::Ok, it->second, {}};
    }
    VaultReply Write(const std::string& key, const std::string& password) const override {
        if (VaultReply refused; Refused(refused))
            return refused;
        entries[key] = password;
        return {};
    }
    VaultReply Remove(const std::string& key) const override {
        if (VaultReply refused; Refused(refused))
            return refused;
        entries.erase(key);
        return {};
    }
    tessaly::VaultPtr Unattended() const override { return shared_from_this(); }

    mutable std::map<std::string, std::string> entries;
    bool locked = false;  // every call answers "locked"
    bool refuses = false; // every call fails with another reason

  private:
    bool Refused(VaultReply& reply) const {
        if (locked)
            reply = {VaultStatus::Locked, {}, tessaly::kKeyringLocked};
        else if (refuses)
            reply = {VaultStatus::Failed, {}, "The desktop keyring refused: no reason."};
        return locked || refuses;
    }
};
