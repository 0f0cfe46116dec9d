#!/bin/sh
# Checks that the manual page of plavoro-cli names every command its help
# lists, and that man renders it without complaint.
# usage: check-cli-manpage.sh PLAVORO_CLI MANPAGE
set -eu
cli="$1" page="$2"
names=$(QT_QPA_PLATFORM=offscreen "$cli" --help | awk '
  /^commands:/ { inside = 1; next }
  inside && /^  [^ ]/ { split(substr($0, 3), w, " "); print w[1]; next }
  inside && /^$/ { inside = 0 }')
[ -n "$names" ] || { echo "no commands in the help of $cli" >&2; exit 1; }
missing=0
for n in $names; do
  roff=$(printf '%s' "$n" | sed 's/-/\\\\-/g')
  if ! grep -q "^\\\\fB$roff\\\\fR" "$page"; then
    echo "the manual page $page lacks the command $n" >&2
    missing=1
  fi
done
if command -v man >/dev/null 2>&1; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null || true)
  if [ -n "$warnings" ]; then
    echo "man warns about $page:" >&2
    echo "$warnings" >&2
    missing=1
  fi
fi
exit "$missing"
