#!/usr/bin/env bash
# Installs what is missing, builds Plavoro with AddressSanitizer and UBSan and
# warnings as errors, and runs the whole test suite.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPLAVORO_SANITIZE=ON -DPLAVORO_WERROR=ON >/dev/null
cmake --build build-test
cd build-test
ctest --output-on-failure -j"$(nproc)" "$@"
