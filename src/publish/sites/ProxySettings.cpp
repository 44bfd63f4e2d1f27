#include "ProxySettings.h"

#include "PasswordCipher.h"
#include "StoreData.h"

#include <optional>

namespace tessaly {

const std::vector<std::string>& ProxyTypes() {
    static const std::vector<std::string> types = {"Socks4", "Socks5", "Web Standard", "Relay",
                                                   "Socks4a"};
    return types;
}

int ProxyTypeIndex(const std::string& word) {
    const auto& types = ProxyTypes();
    for (size_t i = 0; i < types.size(); ++i) {
        if (FoldCase(types[i]) == FoldCase(word))
            return int(i);
    }
    return -1;
}

bool LoadProxySettings(TProxySettings& settings, const TUserStore& store, std::string* error,
                       const VaultPtr& vault) {
    settings = TProxySettings();
    StoreData data;
    if (!store.Read(data, error))
        return false;
    auto read = [&](const char* name) { return data.Value(kProxyKey, name).value_or(""); };
    settings.ProxyHostName = read("proxyhostname");
    settings.ProxyLogin = read("proxylogin");
    settings.ProxyPort = read("proxyport");
    settings.ProxyType = read("proxytype");
    const std::optional<std::string> sealed = data.Value(kProxyKey, "proxypassword");
    std::string why;
    settings.ProxyPassword =
        TPasswordCipher(store.KeyFile()).DecryptPassword(sealed.value_or(""), &why);
    // An empty value is what a save with a keyring leaves; no value at all
    // means no proxy was ever saved, and nothing is asked of the keyring.
    if (why.empty() && vault && sealed && sealed->empty()) {
        VaultReply reply = vault->Read(kProxyPasswordKey);
        if (reply.Status == VaultStatus::Ok)
            settings.ProxyPassword = reply.Text;
        else if (reply.Status != VaultStatus::NotFound)
            why = reply.Error + " The proxy password could not be read.";
    }
    if (!why.empty()) {
        if (error)
            *error = why;
        return false;
    }
    return true;
}

bool SaveProxySettings(const TProxySettings& settings, const TUserStore& store, std::string* error,
                       const VaultPtr& vault, bool keepSavedPassword) {
    std::optional<std::string> password;
    if (keepSavedPassword) {
        // Neither the stored value nor the keyring entry is touched.
    } else if (vault) {
        // An empty password is no saved password: no entry for it.
        VaultReply reply = settings.ProxyPassword.empty()
                               ? vault->Remove(kProxyPasswordKey)
                               : vault->Write(kProxyPasswordKey, settings.ProxyPassword);
        if (reply.Status != VaultStatus::Ok) {
            if (error)
                *error = reply.Error + " The proxy password could not be saved.";
            return false;
        }
        password = "";
    } else {
        password = TPasswordCipher(store.KeyFile()).EncryptPassword(settings.ProxyPassword, error);
        if (!password)
            return false;
    }
    return store.Write(
        [&](StoreData& data) {
            data.SetValue(kProxyKey, "proxyhostname", settings.ProxyHostName);
            data.SetValue(kProxyKey, "proxylogin", settings.ProxyLogin);
            data.SetValue(kProxyKey, "proxytype", settings.ProxyType);
            data.SetValue(kProxyKey, "proxyport", settings.ProxyPort);
            if (password)
                data.SetValue(kProxyKey, "proxypassword", *password);
            return true;
        },
        error);
}

} // namespace tessaly
