#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Plavoro need,
# and only those that are missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config clang-format
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqpdf-dev libpoppler-qt6-dev
  libgtest-dev googletest
  # running
  fonts-liberation xdg-utils shared-mime-info
  # German texts in Qt's own dialogs and buttons
  qt6-translations-l10n
  # tests and looking at the program
  xvfb xauth imagemagick poppler-utils
  # real clicks into the program under Xvfb
  xdotool
  # fillable PDF forms made by the tests
  python3-reportlab
  # the printing integration test: a private print server with a PDF queue
  cups printer-driver-cups-pdf
  # data links: workbooks, Access files
  libfreexl-dev libzip-dev libxlsxwriter-dev
  # the address database: ODBC data sources, the SQLite and PostgreSQL ODBC
  # drivers, Qt's ODBC driver, the take-over of older databases, and the
  # PostgreSQL server of the integration test
  unixodbc odbc-postgresql libsqliteodbc libqt6sql6-odbc mdbtools postgresql-15
  # mail: the secret store, the SMTP test server and its certificates;
  # dial-up connections through the network manager's nmcli
  qtkeychain-qt6-dev python3-aiosmtpd openssl network-manager
)
# scripts/fuzz.sh runs where clang is installed; libFuzzer and the sanitizer
# runtimes of clang 14 come with a package that clang only recommends.
if command -v clang++ >/dev/null 2>&1; then
  packages+=(libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "These packages are missing and this user cannot install them: ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
