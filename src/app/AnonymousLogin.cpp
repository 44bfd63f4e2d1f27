/*
 * Fills a site's user and password fields with the anonymous FTP login.
 */
#include "AnonymousLogin.h"

#include <QLineEdit>

namespace tessaly {

void ShowAnonymousLogin(QLineEdit* user, QLineEdit* password) {
    user->setText(kAnonymousUser);
    password->setText(kAnonymousPassword);
}

} // namespace tessaly
