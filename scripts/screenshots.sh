#!/usr/bin/env bash
# Takes the handbook's pictures (data/help/bilder/) from the current program:
# lays out a copy of the demo installation with a sample project, starts the
# program on it under Xvfb, drives it through the object names of its windows
# (tools/screenshots) and shrinks each picture to an 8-bit palette.
#
#   scripts/screenshots.sh [BUILD_DIR]     (default: build-test)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-test}
out=data/help/bilder

for tool in xvfb-run convert; do
  command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/deps.sh installs it)" >&2; exit 1; }
done
cmake --build "$build" --target plavoro-screenshots demo_install

# A fixed folder: the pictures show the project's path.
work=${TMPDIR:-/tmp}/plavoro-handbuch
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
cp -a "$build/demo" "$work/inst"
rm -f "$work/inst/plav_reg.ini"
mkdir -p "$work/home" "$work/raw"
# Nothing of the user's own settings, keyring or data sources gets in.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export PLAVORO_HOME="$work/inst" USERNAME=ARCHITEKT COMPUTERNAME=BUERO
export ASAN_OPTIONS=detect_leaks=0 LANG=de_DE.UTF-8
unset PLAVORO_WEBHOST PLAVORO_UPDATEHOST

cli() { "$work/inst/plavoro-cli" "$@" >/dev/null; }
cli settings set OPTION SPLASH false
cli settings set PLUPDATE AUTOUPDATE false
cli settings set INTERNET EMAIL buero@architekt.example
cli settings set INTERNET MAILSERVER mail.architekt.example

# The sample project of the pictures.
prj="$work/inst/DATEN/Musterhaus.PRJ"
cli new --state BAY --name Musterhaus --dir "$work/inst/DATEN" --house-file \
  --remark "Neubau Einfamilienhaus, Bauherrin Meier"
cli add-form "$prj" --set 0 --number 1
cli add-form "$prj" --set 0 --number 2
cli add-form "$prj" --set 1 --number 2
stamm() { cli set "$prj" --stamm "$1" -- "$2"; }
stamm 10 "Meier"
stamm 11 "Anna"
stamm 13 "Lindenstraße 12"
stamm 14 "80331"
stamm 15 "München"
stamm 16 "089 1234567"
stamm 40 "München"
stamm 41 "Schwabing"
stamm 43 "Am Anger 5"
stamm 44 "80802"
stamm 45 "München"
stamm 46 "Schwabing"
stamm 47 "3"
stamm 48 "1234/5"
stamm 50 "Neubau eines Einfamilienhauses mit Doppelgarage"
stamm 56 "2026-017"
# Volume calculation: two parts of the building, their volumes as formulas.
# Its place in the project comes after the house file's forms.
pos=$("$work/inst/plavoro-cli" dump "$prj" | python3 -c '
import json, sys
forms = json.load(sys.stdin)["forms"]
print([f["position"] for f in forms if f["set"] == 1 and f["number"] == 2][0])')
vol() { cli set "$prj" --form "$pos" --page 1 --index "$1" -- "$2"; }
vol 2 "Erdgeschoss"
vol 3 "12,50"
vol 4 "9,00"
vol 5 "3,00"
vol 6 ":=F1[3]*F1[4]*F1[5]"
vol 7 "Obergeschoss"
vol 8 "12,50"
vol 9 "9,00"
vol 10 "2,75"
vol 11 ":=F1[8]*F1[9]*F1[10]"
vol 102 ":=F1[6]+F1[11]"

xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/plavoro-screenshots" "$work/raw" "$prj"

mkdir -p "$out"
for f in "$work/raw"/*.png; do
  # Small enough for the repository, sharp enough to read the captions.
  convert "$f" -resize '720x>' -dither None -colors 256 -strip "PNG8:$out/$(basename "$f")"
done
ls -l "$out"
