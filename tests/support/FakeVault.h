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
        auto it = Entries.find(key);
        if (it == Entries.end())
            return {VaultStatus::NotFound, {}, {}};
        return {VaultStatus::Ok, it->second, {}};
    }
    VaultReply Write(const std::string& key, const std::string& password) const override {
        if (VaultReply refused; Refused(refused))
            return refused;
        Entries[key] = password;
        return {};
    }
    VaultReply Remove(const std::string& key) const override {
        if (VaultReply refused; Refused(refused))
            return refused;
        Entries.erase(key);
        return {};
    }
    tessaly::VaultPtr Unattended() const override { return shared_from_this(); }

    mutable std::map<std::string, std::string> Entries;
    bool Locked = false;  // every call answers "locked"
    bool Refuses = false; // every call fails with another reason

  private:
    bool Refused(VaultReply& reply) const {
        if (Locked)
            reply = {VaultStatus::Locked, {}, tessaly::kKeyringLocked};
        else if (Refuses)
            reply = {VaultStatus::Failed, {}, "The desktop keyring refused: no reason."};
        return Locked || Refuses;
    }
};
