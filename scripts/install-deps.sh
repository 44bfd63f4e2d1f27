#!/usr/bin/env bash
# Installs the Debian 12 packages Tessaly needs to build, run and test,
# skipping any that are already there. Run as root or with sudo available.
# "install-deps.sh --program" installs only what building the program and its
# package needs (for "cmake -DTESSALY_TESTS=OFF").
set -euo pipefail
program_packages=(
    build-essential cmake ninja-build pkg-config git dpkg-dev
    qt6-base-dev qt6-base-dev-tools libqt6network6
    libcurl4-openssl-dev libssl-dev libssh-dev qtkeychain-qt6-dev
)
# The tests, benchmarks and fuzzers: the test frameworks, the servers they
# start, the tools that check the output, the install tree and the package.
test_packages=(
    libqt6test6 libgtest-dev libgmock-dev libbenchmark-dev libjpeg-dev zlib1g-dev openssl
    clang clang-format clang-tidy
    nginx python3-pyftpdlib python3-openssl libxml2-utils libxml2-dev curl hyperfine time
    desktop-file-utils appstream man-db lintian devscripts xvfb x11-utils wget2
    openssh-server openssh-client chromium
    gnome-keyring dbus libsecret-tools systemd
)
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
install() {
    local missing=()
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}
install "${program_packages[@]}"
[ "${1:-}" = "--program" ] && exit 0
install "${test_packages[@]}"
# libFuzzer comes with the runtime of whichever clang is installed.
clang_major=$(clang --version | sed -n 's/.*clang version \([0-9]*\).*/\1/p' | head -1)
[ -n "$clang_major" ] && install "libclang-rt-${clang_major}-dev"
exit 0
