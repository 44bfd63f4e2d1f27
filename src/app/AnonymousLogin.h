#pragma once
// The login of an anonymous FTP site: the user name servers know for it and,
// as the convention asks, an address-like password.
class QLineEdit;

namespace tessaly {

inline constexpr const char* kAnonymousUser = "anonymous";
inline constexpr const char* kAnonymousPassword = "tessaly-user@";

// Puts that login in a site's user and password fields.
void ShowAnonymousLogin(QLineEdit* user, QLineEdit* password);

} // namespace tessaly
