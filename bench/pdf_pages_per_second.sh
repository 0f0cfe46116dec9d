#!/bin/sh
# Writes a 100-form demo project to PDF with plavoro-cli and reports pages per
# second. Usage: bench/pdf_pages_per_second.sh BUILD_DIR [STATE]
# (BUILD_DIR holds demo/plavoro-cli and the demo form sets). PLAVORO_CLI names
# another plavoro-cli to time (an optimised build) with the same demo folder.
set -eu
build=${1:?usage: $0 BUILD_DIR [STATE]}
state=${2:-BAY}
home=$(cd "$build/demo" && pwd)
cli=${PLAVORO_CLI:-"$home/plavoro-cli"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

"$cli" --home "$home" new --state "$state" --name Bench --dir "$work" >/dev/null
prj="$work/Bench.PRJ"
count() { "$cli" --home "$home" summary "$prj" >/dev/null; "$cli" --home "$home" dump "$prj" | grep -c '"position"'; }

# State forms and general sets in turn until the project holds 100 forms.
forms=$(count)
set -- "0 1" "0 2" "0 3" "0 4" "0 5" "1 1" "1 2" "2 1" "3 1" "4 1" "5 1" "6 1" "7 1" "7 2" "9 1" "10 1"
while [ "$forms" -lt 100 ]; do
    for f in "$@"; do
        [ "$forms" -ge 100 ] && break
        s=${f% *}
        n=${f#* }
        if "$cli" --home "$home" add-form "$prj" --set "$s" --number "$n" >/dev/null 2>&1; then
            forms=$((forms + 1))
        fi
    done
done
# Some values so the pages carry text.
"$cli" --home "$home" set "$prj" --stamm 10 "Max Mustermann" >/dev/null
"$cli" --home "$home" set "$prj" --form 1 --page 1 --index 1 "Neubau eines Wohnhauses" >/dev/null

start=$(date +%s.%N)
out=$("$cli" --home "$home" pdf "$prj" -o "$work/bench.pdf")
end=$(date +%s.%N)
pages=$(printf '%s\n' "$out" | sed -n 's/.*"pages": *\([0-9]*\).*/\1/p')
size=$(wc -c <"$work/bench.pdf")
awk -v p="$pages" -v s="$start" -v e="$end" -v f="$forms" -v b="$size" 'BEGIN {
    t = e - s
    printf "forms %d, pages %d, %.2f s, %.1f pages/s, %d bytes\n", f, p, t, p / t, b
}'
