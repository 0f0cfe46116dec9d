#!/usr/bin/env bash
# Fuzzes every reader of outside input with libFuzzer, AddressSanitizer and
# UBSan: builds the harnesses with clang in build-fuzz/ (the core and graphics
# libraries and the harnesses only) and runs each for SECONDS (default 60) on
# a copy of its seeds (fuzz/corpus/NAME/ and tests/data/hostile/NAME/).
# Inputs that crash or hang a reader are kept in build-fuzz/findings/NAME/;
# the exit status is non-zero when any harness found one.
#
#   scripts/fuzz.sh [SECONDS] [NAME...]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

seconds=${1:-60}
shift || true
if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -lt 1 ]; then
  echo "usage: scripts/fuzz.sh [SECONDS] [NAME...]" >&2
  exit 2
fi
only=("$@")

build=${PLAVORO_FUZZ_BUILD:-$root/build-fuzz}
cc=${CC_FUZZ:-clang}
cxx=${CXX_FUZZ:-clang++}
launcher=()
if command -v ccache >/dev/null 2>&1; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
generator=()
if command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" "${launcher[@]}" \
    -DPLAVORO_FUZZ=ON -DPLAVORO_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target fuzz_harnesses

runs=$build/fuzz-run
findings=$build/findings
rm -rf "$runs"
mkdir -p "$runs" "$findings"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export QT_QPA_PLATFORM=offscreen

scratch=
trap 'rm -rf "${scratch:-}"' EXIT
failed=()
summary=()
while IFS=$'\t' read -r name binary corpus hostile; do
  [ -n "$name" ] || continue
  if [ ${#only[@]} -gt 0 ] && [[ ! " ${only[*]} " == *" $name "* ]]; then
    continue
  fi
  work=$runs/$name
  mkdir -p "$work/corpus" "$findings/$name"
  cp -r "$corpus/." "$work/corpus/"
  IFS=$'\t' read -r -a extra <<<"$hostile"
  for h in "${extra[@]}"; do
    if [ -d "$h" ]; then
      cp -r "$h/." "$work/corpus/"
    fi
  done
  log=$work/fuzz.log
  echo "== $name: ${seconds}s"
  # Readers that take a path get their files in a scratch folder; on tmpfs
  # the syncs of the writers cost nothing.
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then
    scratch=$(mktemp -d /dev/shm/plavoro-fuzz.XXXXXX)
  else
    scratch=$(mktemp -d "$work/tmp.XXXXXX")
  fi
  status=0
  TMPDIR=$scratch "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$findings/$name/" "$work/corpus" >"$log" 2>&1 ||
    status=$?
  rm -rf "$scratch"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  if [ "$status" -ne 0 ]; then
    kept=$(grep -o "Test unit written to .*" "$log" | tail -1 | sed 's/Test unit written to //')
    reason=$(grep -m1 -E "ERROR: |runtime error|reader property failed|==ERROR|timeout" "$log" || true)
    echo "   FOUND: ${reason:-exit $status}"
    echo "   input: ${kept:-none} (log: $log)"
    failed+=("$name")
    summary+=("$(printf '%-16s %12s %8s %6s  FOUND %s' "$name" "${execs:--}" "${rate:--}" "${cov:--}" "${kept:-}")")
  else
    summary+=("$(printf '%-16s %12s %8s %6s  ok' "$name" "${execs:--}" "${rate:--}" "${cov:--}")")
  fi
done <"$build/fuzz/harnesses.txt"

echo
printf '%-16s %12s %8s %6s  %s\n' harness executions "exec/s" cov result
printf '%s\n' "${summary[@]}"
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $findings/)" >&2
  exit 1
fi
