#!/bin/sh
# Times the official PDF forms: import of a 20-page fillable PDF, drawing one
# PDF-backed page with its fields, the PDF export of the 20-page form and the
# filled official PDF. Usage: bench/pdf_form.sh BUILD_DIR
# (BUILD_DIR holds demo/plavoro-cli and the demo form sets; needs
# /usr/bin/python3 with reportlab). PLAVORO_CLI names another plavoro-cli.
set -eu
build=${1:?usage: $0 BUILD_DIR}
src=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The demo installation copied, so the import does not change it.
cp -r "$build/demo" "$work/home"
home="$work/home"
cli=${PLAVORO_CLI:-"$home/plavoro-cli"}
export QT_QPA_PLATFORM=offscreen

/usr/bin/python3 "$src/tests/data/pdfform/make_form.py" "$work/form20.pdf" pages20
now() { date +%s.%N; }
report() { awk -v s="$2" -v e="$3" -v w="$1" 'BEGIN { printf "%-40s %.3f s\n", w, e - s }'; }

s=$(now)
form=$("$cli" --home "$home" import-pdf "$work/form20.pdf" --title "Bench 20 Seiten" |
       sed -n 's/.*"form": *\([0-9]*\).*/\1/p')
e=$(now); report "import of a 20-page PDF (400 fields)" "$s" "$e"

"$cli" --home "$home" new --state BAY --name Bench --dir "$work" >/dev/null
prj="$work/Bench.PRJ"
pos=$("$cli" --home "$home" add-form "$prj" --set 12 --number "$form" |
      sed -n 's/.*"position": *\([0-9]*\).*/\1/p')
for i in 1 2 3 4 5 6 7 8 9 10; do
    "$cli" --home "$home" set "$prj" --form "$pos" --page 3 --index "$i" "Wert $i" >/dev/null
done

s=$(now)
"$cli" --home "$home" render "$prj" --form "$pos" --page 3 --dpi 96 -o "$work/page.png" >/dev/null
e=$(now); report "one PDF-backed page drawn (96 dpi)" "$s" "$e"

s=$(now)
"$cli" --home "$home" pdf "$prj" --forms "$pos" -o "$work/export.pdf" >/dev/null
e=$(now); report "PDF export of the 20-page form" "$s" "$e"

s=$(now)
"$cli" --home "$home" fill-pdf "$prj" --form "$pos" -o "$work/amtlich.pdf" >/dev/null
e=$(now); report "filled official PDF" "$s" "$e"
printf 'export %d bytes, official %d bytes\n' "$(wc -c <"$work/export.pdf")" "$(wc -c <"$work/amtlich.pdf")"
