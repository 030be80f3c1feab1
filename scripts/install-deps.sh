#!/usr/bin/env bash
# Installs every Debian package the project needs to build and test.
# Idempotent: asks apt only for what is missing, and updates the package
# lists only when something is.
set -euo pipefail

PACKAGES=(
    # toolchain and tests
    g++ cmake ninja-build pkg-config googletest libgtest-dev libgmock-dev libbenchmark-dev clang-format
    # Qt 6 and its SQL drivers
    qt6-base-dev qt6-svg-dev
    # Qt's own texts (standard buttons, file dialogs) in Brazilian Portuguese
    qt6-translations-l10n
    libqt6sql6-sqlite libqt6sql6-ibase libqt6sql6-mysql libqt6sql6-psql libqt6sql6-odbc
    tdsodbc unixodbc-dev libsqlite3-dev
    # other libraries
    nlohmann-json3-dev libcurl4-openssl-dev libhiredis-dev librlottie-dev libcpp-httplib-dev libssl-dev
    # servers the tests start on loopback
    firebird3.0-server-core firebird3.0-utils libfbclient2
    mariadb-server postgresql redis-server
    # a display for widget screenshots and a few tools the tests use
    xvfb xauth procps
    # systemd-analyze: the scheduler command's units are checked with "verify" and "calendar"
    systemd
)

missing=()
for p in "${PACKAGES[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# Servers must not be started by the package scripts: the tests start their own.
policy_created=0
if [ ! -e /usr/sbin/policy-rc.d ]; then
    printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
    $SUDO chmod +x /usr/sbin/policy-rc.d
    policy_created=1
fi
trap '[ $policy_created -eq 1 ] && $SUDO rm -f /usr/sbin/policy-rc.d' EXIT
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
