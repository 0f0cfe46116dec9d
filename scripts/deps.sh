#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running Plavoro need,
# and only those that are missing.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config clang-format
  # links the test programs several times faster than the default linker
  lld
  qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqpdf-dev libpoppler-qt6-dev
  libgtest-dev googletest
  # running
  fonts-liberation xdg-utils shared-mime-info
  # PDF/A: font programs for the standard fonts that official PDF forms use unembedded
  fonts-urw-base35
  # German texts in Qt's own dialogs and buttons
  qt6-translations-l10n
  # tests, looking at the program, the handbook's pictures (scripts/screenshots.sh)
  xvfb xauth imagemagick poppler-utils
  # real clicks into the program under Xvfb
  xdotool
  # fillable PDF forms made by the tests; qpdf flattens filled forms as a
  # printing service does, so the tests read what their appearances show
  python3-reportlab qpdf
  # the printing integration test: a private print server with a PDF queue
  cups printer-driver-cups-pdf
  # data links: workbooks, Access files
  libfreexl-dev libzip-dev libxlsxwriter-dev
  # XBau applications: schema validation with libxml2; xmllint checks them in tests
  libxml2-dev libxml2-utils
  # the address database: ODBC data sources, the SQLite and PostgreSQL ODBC
  # drivers, Qt's ODBC driver, the take-over of older databases, and the
  # PostgreSQL server of the integration test
  unixodbc odbc-postgresql libsqliteodbc libqt6sql6-odbc mdbtools postgresql-15
  # the ODBC installer library's headers: data sources are looked up and
  # registered the way the driver manager does (user and system entries)
  unixodbc-dev
  # mail: the secret store, the SMTP test server and its certificates;
  # dial-up connections through the network manager's nmcli
  qtkeychain-qt6-dev python3-aiosmtpd openssl network-manager
  # the Debian package (scripts/package.sh, scripts/package-check.sh): library
  # dependencies, its checks, manual pages, the desktop's file-type database,
  # the Qt platform plugin it depends on, and finding the program's window
  dpkg-dev lintian appstream man-db desktop-file-utils qt6-qpa-plugins x11-utils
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
