#!/usr/bin/env bash
# Installs what is missing, builds Plavoro and starts it on the demo installation.
set -euo pipefail
cd "$(dirname "$0")"
scripts/deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPLAVORO_TESTS=OFF >/dev/null
cmake --build build
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  cat <<TXT
Plavoro is built (build/demo/plavoro), but showing the program needs a desktop
session: run ./run.sh from a graphical desktop (or set DISPLAY).
Without a desktop use the command-line tool, for example:
  build/demo/plavoro-cli --help
  build/demo/plavoro-cli settings get FORMAT DEZIMAL
TXT
  exit 0
fi
scripts/desktop-integration.sh "$(pwd)/build/demo"
exec build/demo/plavoro "$@"
