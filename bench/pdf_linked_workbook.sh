#!/bin/sh
# Writes a one-form project whose page holds 20 fields linked to cells of one
# large workbook (a CSV of about 7 MB) to PDF with plavoro-cli, and reports
# the time and the peak memory. Usage: bench/pdf_linked_workbook.sh BUILD_DIR
# [FIELDS] (BUILD_DIR holds demo/plavoro-cli and the demo form sets).
# PLAVORO_CLI names another plavoro-cli to time with the same demo folder.
set -eu
build=${1:?usage: $0 BUILD_DIR [FIELDS]}
fields=${2:-20}
home=$(cd "$build/demo" && pwd)
cli=${PLAVORO_CLI:-"$home/plavoro-cli"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export QT_QPA_PLATFORM=offscreen

book="$work/$(printf 'Gro\303\237e Mappe.csv')"
# 100 000 lines of eight columns, about 7 MB.
awk 'BEGIN { for (i = 1; i <= 100000; i++)
    printf "Zeile %d;Stra\303\237e %d;%d;K\303\266ln;%d,%02d;Feld;Wert %d;Ende\n", i, i, 80000 + i % 1000, i, i % 100, i * 7 }' \
    >"$book"

"$cli" --home "$home" new --state BAY --name Bench --dir "$work" >/dev/null
prj="$work/Bench.PRJ"
"$cli" --home "$home" set "$prj" --data-file xls "$book" >/dev/null
# Cells spread over the sheet, so no two fields share a link.
i=1
while [ "$i" -le "$fields" ]; do
    "$cli" --home "$home" set "$prj" --form 0 --page 1 --index "$i" \
        ":=@(XLS;$((i % 8 + 1));$((i * 4973)))" >/dev/null
    i=$((i + 1))
done

/usr/bin/time -f '%e %M' -o "$work/time" "$cli" --home "$home" pdf "$prj" -o "$work/bench.pdf" >/dev/null
pages=$(pdfinfo "$work/bench.pdf" 2>/dev/null | sed -n 's/^Pages: *//p')
text=$(pdftotext "$work/bench.pdf" - 2>/dev/null | grep -c -E '^(Zeile|Wert|Feld|Ende|K.ln|Stra.e) |^8[0-9]{4}$|^[0-9]+,[0-9]{2}$' || true)
awk -v f="$fields" -v p="${pages:-?}" -v t="$text" '{
    printf "linked fields %d, pages %s, linked lines in the PDF %d, %.2f s, peak %.0f MB\n", f, p, t, $1, $2 / 1024
}' "$work/time"
