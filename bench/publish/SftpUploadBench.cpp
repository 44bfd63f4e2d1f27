// sftp_upload_bench HOST PORT USER KEY_FILE KNOWN_HOSTS LOCAL_FILE REMOTE_PATH
// Connects, takes the host key only when KNOWN_HOSTS knows it, logs in with
// the key file (no passphrase), uploads one file and says goodbye, through
// the same SFTP client the upload run drives. Exits 0 on success; prints the
// failure otherwise.

#include "SftpClient.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace tessaly;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: %s HOST PORT USER KEY_FILE KNOWN_HOSTS LOCAL_FILE REMOTE_PATH\n",
                     argv[0]);
        return 2;
    }
    const std::string keyFile = argv[4];
    const std::string local = argv[6];
    const std::string remote = argv[7];
    TSftpClient sftp;
    sftp.OnDone = [&](const TSftpResult& r) {
        if (!r.Ok) {
            std::fprintf(stderr, "%s\n", r.Error.c_str());
            app.exit(1);
            return;
        }
        switch (r.Request) {
        case TSftpRequest::Connect:
            if (r.KeyState != THostKeyState::Known) {
                std::fprintf(stderr, "the host key %s is not known\n",
                             r.HostKey.Fingerprint.c_str());
                app.exit(1);
                return;
            }
            sftp.Login({}, keyFile);
            break;
        case TSftpRequest::Login:
            sftp.Put(local, remote);
            break;
        case TSftpRequest::Put:
            sftp.Quit();
            break;
        default:
            app.exit(0);
            break;
        }
    };
    sftp.Connect(argv[1], std::atoi(argv[2]), argv[3], argv[5], 60);
    return app.exec();
}
