#!/bin/sh
# Writes a 50-form demo project as an XBau application (every form a PDF/A
# attachment, the message validated against the XBau 2.6 schemas) and
# reports the time and the size. Usage: bench/xbau_message.sh BUILD_DIR [STATE]
# (BUILD_DIR holds demo/plavoro-cli and the demo installation). PLAVORO_CLI
# names another plavoro-cli to time (an optimised build) with the same demo folder.
set -eu
build=${1:?usage: $0 BUILD_DIR [STATE]}
state=${2:-BAY}
home=$(cd "$build/demo" && pwd)
cli=${PLAVORO_CLI:-"$home/plavoro-cli"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

"$cli" --home "$home" new --state "$state" --name Bench --dir "$work" \
    --template "$home/VORLAGEN/Wohnhaus $state.PJT" >/dev/null
prj="$work/Bench.PRJ"
count() { "$cli" --home "$home" dump "$prj" | grep -c '"position"'; }

forms=$(count)
set -- "0 1" "0 2" "0 3" "0 4" "0 5" "1 1" "1 2" "2 1" "3 1" "4 1" "5 1" "6 1" "7 1" "7 2" "9 1" "10 1"
while [ "$forms" -lt 50 ]; do
    for f in "$@"; do
        [ "$forms" -ge 50 ] && break
        s=${f% *}
        n=${f#* }
        if "$cli" --home "$home" add-form "$prj" --set "$s" --number "$n" >/dev/null 2>&1; then
            forms=$((forms + 1))
        fi
    done
done
# The master data an application needs.
while read -r n v; do
    "$cli" --home "$home" set "$prj" --stamm "$n" "$v" >/dev/null
done <<'VALUES'
10 Mustermann
11 Max
13 Hauptstraße 1
14 80331
15 München
20 Architekturbüro Beispiel
57 BY-4711
40 Musterstadt
46 Musterflur
47 3
48 112/4, 112/5
50 Neubau eines Wohnhauses
51 X
VALUES

start=$(date +%s.%N)
out=$("$cli" --home "$home" xbau "$prj" -o "$work/antrag.xml")
end=$(date +%s.%N)
attachments=$(printf '%s\n' "$out" | sed -n 's/.*"attachments": *\([0-9]*\).*/\1/p')
size=$(wc -c <"$work/antrag.xml")
awk -v a="$attachments" -v s="$start" -v e="$end" -v f="$forms" -v b="$size" 'BEGIN {
    t = e - s
    printf "forms %d, attachments %d, %.2f s, %.2f s per form, %d bytes\n", f, a, t, t / f, b
}'
