#pragma once
// The user's known_hosts file as OpenSSH keeps it: where it is, the name a
// host is filed under, adding an accepted key, and the words shown when a key
// is unknown or has changed.
#include <string>

namespace tessaly {

// A server's host key as the person is shown it.
struct TSshHostKey {
    std::string Host;
    int Port = 22;
    // The key's type as known_hosts spells it ("ssh-ed25519", "ssh-rsa").
    std::string KeyType;
    // "SHA256:" and the unpadded base64 of the key's SHA-256 hash, as
    // OpenSSH prints fingerprints.
    std::string Fingerprint;
    // The line known_hosts gets when the key is accepted
    // ("[host]:port ssh-ed25519 AAAA...").
    std::string KnownHostsLine;
    // Keys of other types are filed for the host, none of this one's type
    // (OpenSSH asks then too, and says so).
    bool OtherTypesKnown = false;
};

// How the server's key compares with what known_hosts holds for the host.
enum class THostKeyState {
    Known,     // this very key is filed for the host
    Unknown,   // nothing is filed for the host (or there is no file yet)
    OtherType, // only keys of other types are filed: asked about like Unknown
    Changed,   // a key of this type is filed and differs: refused
};

// $HOME/.ssh/known_hosts; the password database's home folder only when
// HOME is unset or empty.
std::string KnownHostsPath();

// The name OpenSSH files a host under: the host itself on port 22,
// "[host]:port" on any other.
std::string KnownHostsName(const std::string& host, int port);

// Appends line to the file at path, making the folder (0700) and the file
// (0600) when they are missing, and ending an unterminated last line first
// so the entry before stays whole. False with the reason.
bool AppendKnownHost(const std::string& path, const std::string& line, std::string& error);

// path with the home folder written as "~", as the person knows it.
std::string ShortHomePath(const std::string& path);

// Why a changed key is refused, with its fingerprint and how to remove the
// old one when the change is expected.
std::string ChangedHostKeyText(const TSshHostKey& key, const std::string& knownHosts);

// Why an unattended run refuses a key it does not know, with the fingerprint
// and how to add it after checking it.
std::string UnknownHostKeyUnattendedText(const TSshHostKey& key, const std::string& knownHosts);

} // namespace tessaly
