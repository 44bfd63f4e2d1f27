#pragma once
// pyftpdlib over explicit TLS with a certificate that no trusted authority
// vouches for, for the windows that ask whether to trust it.
#include "AsyncSocket.h"
#include "PyftpdlibServer.h"
#include "TestAuthority.h"

#include <QSslCertificate>

#include <string>

struct UntrustedTlsServer {
    TestAuthority authority;
    PyftpdlibServer server;

    // Makes the certificates: empty text when they were made, else why not.
    std::string Make() { return authority.Make(); }
    // Starts the server; false with the reason.
    bool Start(std::string& why) {
        return server.Start(PyftpdlibServer::Mode::Explicit, authority.UntrustedCertificate(),
                            authority.UntrustedKey(), why);
    }
    // The fingerprint of the server's certificate, as the program shows it.
    std::string Fingerprint() const {
        return CertificateFingerprint(
            QSslCertificate::fromPath(authority.UntrustedCertificate()).value(0));
    }
};
