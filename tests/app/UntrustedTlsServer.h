#pragma once
// pyftpdlib over explicit TLS with a certificate that no trusted authority
// vouches for, for the windows that ask whether to trust it.
#include "AsyncSocket.h"
#include "PyftpdlibServer.h"
#include "TestAuthority.h"

#include <QSslCertificate>

#include <string>

struct UntrustedTlsServer {
    TestAuthority Authority;
    PyftpdlibServer Server;

    // Makes the certificates: empty text when they were made, else why not.
    std::string Make() { return Authority.Make(); }
    // Starts the server; false with the reason.
    bool Start(std::string& why) {
        return Server.Start(PyftpdlibServer::Mode::Explicit, Authority.UntrustedCertificate(),
                            Authority.UntrustedKey(), why);
    }
    // The fingerprint of the server's certificate, as the program shows it.
    std::string Fingerprint() const {
        return CertificateFingerprint(
            QSslCertificate::fromPath(Authority.UntrustedCertificate()).value(0));
    }
};
