#!/bin/sh
# Resident memory of the program with an empty project and with a project of
# 255 forms, both shown in the main window's tree and list.
# Usage: bench/main_window_memory.sh BUILD_DIR [STATE]
# (BUILD_DIR holds demo/plavoro, demo/plavoro-cli and the demo form sets).
# PLAVORO_BENCH_PROJECTS names a folder that keeps the two projects, so a
# second build is measured on the same files without making them again.
# Runs offscreen; a sanitizer build reports more than an optimised one, so
# compare figures of the same build.
set -eu
build=${1:?usage: $0 BUILD_DIR [STATE]}
state=${2:-BAY}
demo=$(cd "$build/demo" && pwd)
cli="$demo/plavoro-cli"
work=$(mktemp -d)
pid=""
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
export QT_QPA_PLATFORM=offscreen
export COMPUTERNAME=BENCH USERNAME=BENCH
export XDG_CONFIG_HOME="$work/config"
export PLAVORO_LEGACY_REG=/nonexistent.reg

# A program folder of its own (the demo's form sets, our own settings file),
# so the run asks no first-start questions and leaves the demo alone.
home="$work/home"
data=${PLAVORO_BENCH_PROJECTS:-"$work/data"}
mkdir -p "$home" "$data"
for f in "$demo"/*; do
    case $(basename "$f") in
    plav_reg.ini | log | DATEN) ;;
    *) ln -s "$f" "$home/" ;;
    esac
done
mkdir -p "$home/log" "$home/DATEN"
cat >"$home/plav_reg.ini" <<EOF
[BENCH\\\\]
Version=9.83
[BENCH\\\\INTERNET]
CONFIG=1
[BENCH\\BENCH\\OPTION]
SPLASH=FALSE
[BENCH\\BENCH\\PLUPDATE]
AUTOUPDATE=FALSE
EOF

count_forms() { "$cli" --home "$home" dump "$1" | grep -c '"position"'; }

make_project() { # NAME FORMS (at most; the project's table may end first)
    prj="$data/$1.PRJ"
    [ -f "$prj" ] && return 0
    "$cli" --home "$home" new --state "$state" --name "$1" --dir "$data" >/dev/null
    forms=$(count_forms "$prj")
    while [ "$forms" -lt "$2" ]; do
        added=0
        for f in "0 1" "0 2" "0 3" "0 4" "0 5" "1 1" "1 2" "2 1" "3 1" "4 1" "5 1" "6 1" "7 1"; do
            [ "$forms" -ge "$2" ] && break
            if "$cli" --home "$home" add-form "$prj" --set "${f% *}" --number "${f#* }" \
                >/dev/null 2>&1; then
                forms=$((forms + 1))
                added=1
            fi
        done
        [ "$added" -eq 1 ] || break
    done
}

# Starts the program on a project and reports its resident memory once it
# stays put for two seconds (the window is built and filled by then).
rss_of() { # PROJECT or ""
    if [ -n "$1" ]; then
        PLAVORO_HOME="$home" "$demo/plavoro" "$1" >/dev/null 2>&1 &
    else
        PLAVORO_HOME="$home" "$demo/plavoro" >/dev/null 2>&1 &
    fi
    pid=$!
    last=0
    same=0
    i=0
    while [ $i -lt 120 ] && [ $same -lt 4 ]; do
        sleep 0.5
        now=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
        if [ "$now" -gt 0 ] && [ $((now - last)) -lt 200 ] && [ $((last - now)) -lt 200 ]; then
            same=$((same + 1))
        else
            same=0
        fi
        last=$now
        i=$((i + 1))
    done
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    pid=""
    echo "$last"
}

make_project Leer 1
make_project Gross 255
none=$(rss_of "")
empty=$(rss_of "$data/Leer.PRJ")
big=$(rss_of "$data/Gross.PRJ")
forms=$(count_forms "$data/Gross.PRJ")
base=$(count_forms "$data/Leer.PRJ")
awk -v n="$none" -v e="$empty" -v b="$big" -v f="$forms" -v g="$base" 'BEGIN {
    printf "no project %.1f MB, empty project (%d forms) %.1f MB, %d forms %.1f MB, difference %.1f MB (%.0f KB per form)\n",
        n / 1024, g, e / 1024, f, b / 1024, (b - e) / 1024, (b - e) / (f - g)
}'
