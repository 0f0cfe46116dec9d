#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, appstreamcli and
# desktop-file-validate, installs it, uses it as an ordinary user with a fresh
# home (command-line tool, manual page, file types, the program under Xvfb)
# and removes it again. Installing needs root or sudo; without either the
# check is skipped.
# usage: scripts/package-check.sh [OUTDIR]
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build-package}"
started=$(date +%s)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    SUDO="sudo -n"
  else
    echo "Package check skipped: installing the package needs root or sudo without a password."
    exit 0
  fi
fi

fail() {
  echo "package check: $*" >&2
  exit 1
}

scripts/deps.sh
deb=$(scripts/package.sh "$out" | tail -n 1)
[ -f "$deb" ] || fail "no package built"
echo "Package: $deb"

echo "== lintian"
# Errors fail the check; warnings are shown.
lintian --fail-on error --tag-display-limit 0 "$deb"
appstreamcli validate --no-net data/desktop/*.metainfo.xml
desktop-file-validate data/desktop/plavoro.desktop

testuser=plavorotest
if ! id "$testuser" >/dev/null 2>&1; then
  $SUDO useradd -m "$testuser"
fi
home=$(mktemp -d /tmp/plavoro-home.XXXXXX)
$SUDO chown "$testuser" "$home"
as_user() {
  $SUDO runuser -u "$testuser" -- env -i HOME="$home" PATH=/usr/local/bin:/usr/bin:/bin \
    LANG=C.UTF-8 USER="$testuser" LOGNAME="$testuser" "$@"
}
installed=0
cleanup() {
  if [ "$installed" -eq 1 ]; then
    $SUDO dpkg -r plavoro >/dev/null || true
  fi
  $SUDO rm -rf "$home"
}
trap cleanup EXIT

echo "== dpkg -i"
installed=1
if ! $SUDO dpkg -i "$deb"; then
  # Dependencies that are missing come from the archive.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -f --no-install-recommends
fi
dpkg-query -W -f='${Status}\n' plavoro | grep -q "install ok installed" || fail "not installed"

echo "== plavoro-cli as $testuser"
version=$(as_user plavoro-cli --version)
[ "$version" = "plavoro-cli $(sed -n 's/^project(Plavoro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] ||
  fail "unexpected version: $version"
projects="$home/Projekte"
as_user mkdir -p "$projects"
as_user plavoro-cli new --state BAY --name "Prüfung" --dir "$projects" >/dev/null
[ -f "$projects/Prüfung.PRJ" ] || fail "plavoro-cli new wrote no project"
as_user plavoro-cli pdf "$projects/Prüfung.PRJ" -o "$projects/Prüfung.pdf"
head -c 5 "$projects/Prüfung.pdf" | grep -q '%PDF-' || fail "plavoro-cli pdf wrote no PDF"

inst="$home/.local/share/plavoro"
for f in .plavoro-paket orv1.bmp FORMULAR DATEN VORLAGEN; do
  [ -e "$inst/$f" ] || fail "the per-user installation lacks $f"
done
[ "$(stat -c %U "$inst/FORMULAR")" = "$testuser" ] || fail "the per-user installation is not the user's"
as_user test ! -w /usr/share/plavoro/FORMULAR || fail "the package's data is writable by users"

echo "== manual pages and file types"
help_commands=$(as_user plavoro-cli --help | awk '/^commands:/ {i = 1; next} i && /^  [^ ]/ {print $1} i && /^$/ {i = 0}')
page=$(MANWIDTH=200 man -P cat plavoro-cli 2>/dev/null)
for c in $help_commands; do
  grep -qE "^ +$c( |$)" <<<"$page" || fail "man plavoro-cli lacks the command $c"
done
man -w plavoro >/dev/null || fail "no manual page plavoro(1)"
default=$(as_user xdg-mime query default application/x-plavoro-project)
[ "$default" = "plavoro.desktop" ] || fail "xdg-mime names '$default' for project files"
# File managers take the type from the shared MIME database by the name.
for t in project:prj template:pjt exchange:exd; do
  grep -q "^[0-9]*:application/x-plavoro-${t%%:*}:\*\.${t#*:}" /usr/share/mime/globs2 ||
    fail "the MIME database does not know *.${t#*:}"
done

echo "== plavoro under Xvfb"
# The first start's question about the internet settings is answered, so the
# main window is what comes up.
as_user plavoro-cli settings set INTERNET CONFIG 1 >/dev/null
as_user xvfb-run -a -s "-screen 0 1280x1024x24" sh -c '
  plavoro & pid=$!
  for i in $(seq 1 120); do
    if xwininfo -root -tree | grep -q "Orv-Plavoro V"; then
      sleep 1
      import -window root "$HOME/plavoro.png" 2>/dev/null || true
      kill $pid; wait $pid
      exit 0
    fi
    kill -0 $pid 2>/dev/null || exit 1
    sleep 0.5
  done
  kill $pid
  exit 1' || fail "the main window of plavoro did not show"
[ -f "$home/plavoro.png" ] && cp "$home/plavoro.png" "$out/plavoro-window.png"

echo "== dpkg -r"
$SUDO dpkg -r plavoro >/dev/null
installed=0
[ ! -e /usr/lib/plavoro/plavoro ] || fail "the package was not removed"
[ -f "$inst/plav_reg.ini" ] && [ -f "$projects/Prüfung.PRJ" ] ||
  fail "removing the package took the user's settings or projects"

echo "Package check passed in $(($(date +%s) - started)) s."
