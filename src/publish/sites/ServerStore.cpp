#include "ServerStore.h"

#include "PasswordCipher.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tessaly {

namespace {

std::string SiteKey(const std::string& name) {
    return std::string(kProfilesKey) + "\\" + name;
}

// Strict decimal conversion: an optional sign and digits, nothing else.
std::optional<int> StrictInt(const std::string& text) {
    const char* first = text.data();
    const char* last = first + text.size();
    if (first != last && *first == '+')
        ++first;
    int value = 0;
    auto [ptr, ec] = std::from_chars(first, last, value);
    if (first == last || ec != std::errc() || ptr != last)
        return std::nullopt;
    return value;
}

std::string KeyNameFor(const TServerData& site, size_t position) {
    return site.ItemName.empty() ? "Untitled " + std::to_string(position) : site.ItemName;
}

// What went wrong with the keyring, and for which site's password.
std::string KeyringProblem(const VaultReply& reply, const std::string& doing,
                           const std::string& site) {
    return reply.Error + " The password of the site \"" + site + "\" could not be " + doing + ".";
}

} // namespace

// Values written only when set, so a record without them stays as before.
static void PutSecurityValues(StoreData& data, const std::string& path, const TServerData& site) {
    if (site.TrustedCertificate.empty())
        data.DeleteValue(path, "TrustedCertificate");
    else
        data.SetValue(path, "TrustedCertificate", site.TrustedCertificate);
    if (site.TlsOffered)
        data.SetValue(path, "TlsOffered", "1");
    else
        data.DeleteValue(path, "TlsOffered");
}

int DefaultPortFor(int protocol, int currentPort) {
    const int wanted = protocol == kProtocolFtpImplicit ? 990 : protocol == kProtocolSftp ? 22 : 21;
    if (currentPort == 0 || currentPort == 21 || currentPort == 22 || currentPort == 990)
        return wanted;
    return currentPort;
}

std::string BoolToRegStr(bool value) {
    return value ? "1" : "0";
}

bool RegStrToBool(const std::string& text) {
    return text == "1";
}

std::string SiteNameProblem(const std::string& name) {
    if (name.find_first_not_of(" \t") == std::string::npos)
        return "Please enter a name for the site.";
    if (name.find('\\') != std::string::npos)
        return "A site name cannot contain \"\\\".";
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; }))
        return "A site name cannot contain line breaks or other control characters.";
    return {};
}

std::string SitePasswordKey(const std::string& name) {
    return "site:" + FoldCase(name);
}

TServerStore::TServerStore(TUserStore store, VaultPtr vault)
    : m_Store(std::move(store)), m_Vault(std::move(vault)) {}

TServerStore TServerStore::Unattended() const {
    return TServerStore(m_Store, m_Vault ? m_Vault->Unattended() : nullptr);
}

TServerData TServerStore::ReadSite(const StoreData& data, const std::string& key,
                                   std::string* error) const {
    std::string path = SiteKey(key);
    auto read = [&](const char* name, const std::string& def = {}) {
        return data.Value(path, name).value_or(def);
    };
    auto number = [&](const char* name, int def, int low, int high) {
        std::optional<int> v = StrictInt(read(name, std::to_string(def)));
        return v && *v >= low && *v <= high ? *v : def;
    };
    TServerData site;
    site.HostName = read("HostName");
    site.ItemName = read("ItemName", site.HostName);
    std::string why;
    site.Password = TPasswordCipher(m_Store.KeyFile()).DecryptPassword(read("Password"), &why);
    site.HostDirName = read("HostDirName");
    site.LocalDirName = read("LocalDirName");
    site.Username = read("Username");
    site.Comment = read("Comment");
    site.Anonymous = RegStrToBool(read("Anonymous"));
    site.PassiveMode = RegStrToBool(read("PassiveMode"));
    site.SavePassword = RegStrToBool(read("SavePassword"));
    site.Port = number("port", 21, 1, 65535);
    site.Timeout = number("Timeout", 60, 0, 999);
    site.UseNoop = RegStrToBool(read("UseNoop"));
    site.Secure = RegStrToBool(read("Secure"));
    site.Protocol = number("Protocol", 0, 0, kProtocolCount - 1);
    site.TrustedCertificate = read("TrustedCertificate");
    site.TlsOffered = RegStrToBool(read("TlsOffered"));
    site.KeyFile = read("KeyFile");
    site.LoadedKey = key;
    // A password the record still holds is the newer one (saved where no
    // keyring ran); it moves to the keyring when the site is saved.
    if (!why.empty()) {
        if (error)
            *error = why;
    } else if (m_Vault && site.SavePassword && site.Password.empty()) {
        VaultReply reply = m_Vault->Read(SitePasswordKey(key));
        if (reply.Status == VaultStatus::Ok)
            site.Password = reply.Text;
        else if (reply.Status != VaultStatus::NotFound && error)
            *error = KeyringProblem(reply, "read", key);
    }
    return site;
}

TServerData TServerStore::LoadServerData(const std::string& name, std::string* error) const {
    StoreData data;
    if (!m_Store.Read(data, error))
        return {};
    for (const std::string& key : data.SubKeys(kProfilesKey)) {
        if (key == name)
            return ReadSite(data, key, error);
    }
    return {};
}

std::vector<std::string> TServerStore::ServerNames(std::string* error) const {
    StoreData data;
    if (!m_Store.Read(data, error))
        return {};
    return data.SubKeys(kProfilesKey);
}

bool TServerStore::LoadProfiles(std::vector<TServerData>& list, std::string* error) const {
    list.clear();
    StoreData data;
    if (!m_Store.Read(data, error))
        return false;
    std::vector<TServerData> read;
    for (const std::string& key : data.SubKeys(kProfilesKey)) {
        std::string why;
        TServerData site = ReadSite(data, key, &why);
        if (!why.empty()) {
            if (error)
                *error = why;
            return false;
        }
        for (int n = 0;; ++n) {
            std::string mark =
                data.Value(SiteKey(key), "Bookmark " + std::to_string(n)).value_or("");
            if (mark.empty())
                break;
            site.Bookmarks.push_back(mark);
        }
        read.push_back(std::move(site));
    }
    list = std::move(read);
    return true;
}

bool TServerStore::KeysFor(const std::vector<TServerData>& list, std::vector<std::string>& keys,
                           std::string& error) const {
    keys.clear();
    for (size_t i = 0; i < list.size(); ++i) {
        const TServerData& site = list[i];
        std::string name = KeyNameFor(site, i);
        std::string problem = SiteNameProblem(name);
        // A name that cannot be a key (a hand-edited store may hold one) keeps
        // the site under the key it came from, so one odd site never blocks
        // saving the others.
        if (!problem.empty() && !site.LoadedKey.empty() &&
            SiteNameProblem(site.LoadedKey).empty()) {
            name = site.LoadedKey;
            problem.clear();
        }
        if (!problem.empty()) {
            error = "The site \"" + name + "\" cannot be saved: " + problem;
            return false;
        }
        keys.push_back(name);
    }
    return true;
}

bool TServerStore::StorePasswords(const std::vector<TServerData>& list,
                                  const std::vector<std::string>& keys, std::string& error) const {
    if (!m_Vault)
        return true;
    for (size_t i = 0; i < list.size(); ++i) {
        const TServerData& site = list[i];
        const std::string entry = SitePasswordKey(keys[i]);
        // An empty password is no saved password: no entry for it.
        VaultReply reply = site.SavePassword && !site.Password.empty()
                               ? m_Vault->Write(entry, site.Password)
                               : m_Vault->Remove(entry);
        if (reply.Status != VaultStatus::Ok) {
            error = KeyringProblem(reply, "saved", keys[i]);
            return false;
        }
    }
    return true;
}

bool TServerStore::WriteSites(StoreData& data, const std::vector<TServerData>& list,
                              const std::vector<std::string>& keys, std::string& error) const {
    TPasswordCipher cipher(m_Store.KeyFile());
    for (size_t i = 0; i < list.size(); ++i) {
        const TServerData& site = list[i];
        const std::string& name = keys[i];
        std::string password;
        // With a keyring the password is there and the record keeps none.
        if (site.SavePassword && !m_Vault) {
            std::string why;
            std::optional<std::string> sealed = cipher.EncryptPassword(site.Password, &why);
            if (!sealed) {
                error = why;
                return false;
            }
            password = *sealed;
        }
        std::string path = SiteKey(name);
        for (int n = 0;; ++n) {
            std::string mark = "Bookmark " + std::to_string(n);
            if (data.Value(path, mark).value_or("").empty())
                break;
            data.DeleteValue(path, mark);
        }
        data.CreateKey(path);
        auto put = [&](const char* value, const std::string& text) {
            data.SetValue(path, value, text);
        };
        put("ItemName", site.ItemName);
        put("HostName", site.HostName);
        put("Username", site.Username);
        put("Port", std::to_string(site.Port));
        put("Timeout", std::to_string(site.Timeout));
        put("LocalDirName", site.LocalDirName);
        put("HostDirName", site.HostDirName);
        put("Anonymous", BoolToRegStr(site.Anonymous));
        put("PassiveMode", BoolToRegStr(site.PassiveMode));
        put("SavePassword", BoolToRegStr(site.SavePassword));
        put("Secure", BoolToRegStr(site.Secure));
        put("Comment", site.Comment);
        put("UseNoop", BoolToRegStr(site.UseNoop));
        put("Protocol", std::to_string(site.Protocol));
        put("Password", password);
        PutSecurityValues(data, path, site);
        // Written only when set, so a record without one stays as before.
        if (site.KeyFile.empty())
            data.DeleteValue(path, "KeyFile");
        else
            put("KeyFile", site.KeyFile);
        for (size_t k = 0; k < site.Bookmarks.size(); ++k)
            put(("Bookmark " + std::to_string(k)).c_str(), site.Bookmarks[k]);
    }
    return true;
}

bool TServerStore::SaveSecurityValues(const std::string& key, const TServerData& site,
                                      std::string& error) const {
    if (std::string problem = SiteNameProblem(key); !problem.empty()) {
        error = problem;
        return false;
    }
    bool found = false;
    const bool written = m_Store.Write(
        [&](StoreData& data) {
            const std::vector<std::string> keys = data.SubKeys(kProfilesKey);
            found = std::find(keys.begin(), keys.end(), key) != keys.end();
            if (found)
                PutSecurityValues(data, SiteKey(key), site);
            return found;
        },
        &error);
    if (!found && error.empty())
        error = "The site \"" + key + "\" is no longer in the list of sites.";
    return written && found;
}

bool TServerStore::SaveProfiles(std::vector<TServerData>& list, std::string& error) const {
    // The keyring first: a keyring that refuses leaves the store as it was,
    // with every password a record held still in it.
    std::vector<std::string> keys;
    if (!KeysFor(list, keys, error) || !StorePasswords(list, keys, error))
        return false;
    bool edited = false;
    bool written = m_Store.Write(
        [&](StoreData& data) {
            edited = WriteSites(data, list, keys, error);
            return edited;
        },
        &error);
    if (!written || !edited)
        return false;
    for (size_t i = 0; i < list.size(); ++i)
        list[i].LoadedKey = keys[i];
    return true;
}

bool TServerStore::DeleteProfile(const TServerData& site, std::string& error) const {
    if (site.LoadedKey.empty())
        return true;
    // Guards the whole list of sites: an empty or blank key name would name
    // the parent key.
    std::string problem = SiteNameProblem(site.LoadedKey);
    if (!problem.empty()) {
        error = problem;
        return false;
    }
    // The keyring entry goes first: when the keyring refuses, the site stays
    // whole, and no password is left behind for a site that is gone.
    if (m_Vault) {
        VaultReply reply = m_Vault->Remove(SitePasswordKey(site.LoadedKey));
        if (reply.Status != VaultStatus::Ok) {
            error = KeyringProblem(reply, "deleted", site.LoadedKey);
            return false;
        }
    }
    return m_Store.Write(
        [&](StoreData& data) {
            data.DeleteTree(SiteKey(site.LoadedKey));
            return true;
        },
        &error);
}

bool TServerStore::RenameProfile(std::vector<TServerData>& list, size_t index,
                                 const std::string& newName, std::string& error) const {
    if (index >= list.size())
        return false;
    std::string problem = SiteNameProblem(newName);
    if (!problem.empty()) {
        error = problem;
        return false;
    }
    std::vector<TServerData> renamed = list;
    std::string oldKey = renamed[index].LoadedKey;
    renamed[index].ItemName = newName;
    std::vector<std::string> keys;
    if (!KeysFor(renamed, keys, error) || !StorePasswords(renamed, keys, error))
        return false;
    bool edited = false;
    bool written = m_Store.Write(
        [&](StoreData& data) {
            edited = WriteSites(data, renamed, keys, error);
            if (!edited)
                return false;
            bool stillUsed = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
                return FoldCase(k) == FoldCase(oldKey);
            });
            if (!oldKey.empty() && SiteNameProblem(oldKey).empty() && !stillUsed)
                data.DeleteTree(SiteKey(oldKey));
            return true;
        },
        &error);
    if (!written || !edited)
        return false;
    // The old name's entry, unless a site still goes by it (a change of
    // letter case only). The rename stands either way: the password is under
    // the new name already.
    const bool oldInUse = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
        return SitePasswordKey(k) == SitePasswordKey(oldKey);
    });
    if (m_Vault && !oldKey.empty() && !oldInUse)
        m_Vault->Remove(SitePasswordKey(oldKey));
    for (size_t i = 0; i < renamed.size(); ++i)
        renamed[i].LoadedKey = keys[i];
    list = std::move(renamed);
    return true;
}

} // namespace tessaly
