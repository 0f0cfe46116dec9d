#!/bin/sh
# Writes the manual page of plavoro-cli: the template with its command list
# taken from "plavoro-cli --help", so a new command is documented as it is added.
# usage: make-cli-manpage.sh PLAVORO_CLI TEMPLATE VERSION OUT
set -eu
cli="$1" template="$2" version="$3" out="$4"
help=$(QT_QPA_PLATFORM=offscreen "$cli" --help)
commands=$(printf '%s\n' "$help" | awk '
  /^commands:/ { inside = 1; next }
  inside && /^  [^ ]/ {
    line = substr($0, 3)
    gsub(/\\/, "\\e", line)
    gsub(/-/, "\\-", line)
    name = line; sub(/ .*/, "", name)
    rest = substr(line, length(name) + 1); sub(/^ /, "", rest)
    printf ".TP\n\\fB%s\\fR%s\n", name, (rest == "" ? "" : " " rest)
    next
  }
  inside && /^$/ { inside = 0 }')
if [ -z "$commands" ]; then
  echo "make-cli-manpage.sh: no commands in the help of $cli" >&2
  exit 1
fi
tmp="$out.tmp$$"
# Through the environment: awk -v would take the backslashes as escapes.
PLAVORO_MAN_COMMANDS="$commands" PLAVORO_MAN_VERSION="$version" awk '
  { gsub(/@VERSION@/, ENVIRON["PLAVORO_MAN_VERSION"]) }
  $0 == "@COMMANDS@" { print ENVIRON["PLAVORO_MAN_COMMANDS"]; next }
  { print }' "$template" > "$tmp"
mv "$tmp" "$out"
