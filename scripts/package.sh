#!/usr/bin/env bash
# Builds the Debian package plavoro_<version>_<arch>.deb from a release build
# (build-release/, or PLAVORO_RELEASE_BUILD) into OUTDIR (default build-package/).
# PLAVORO_PACKAGE_TESTS=ON builds the test suite in the same build as well, so
# CI runs the suite in the optimised build users install.
# The dependencies on libraries come from the binaries (dpkg-shlibdeps).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$(realpath -m "${1:-$root/build-package}")"
cd "$root"
build="${PLAVORO_RELEASE_BUILD:-build-release}"
# Debian's hardening flags: stack protector, checked string functions, a
# read-only relocation table.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPLAVORO_TESTS="${PLAVORO_PACKAGE_TESTS:-OFF}" \
  -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="-fstack-protector-strong -D_FORTIFY_SOURCE=2" \
  -DCMAKE_CXX_FLAGS="-fstack-protector-strong -D_FORTIFY_SOURCE=2 -Wformat -Werror=format-security" \
  -DCMAKE_EXE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" \
  -DCMAKE_SHARED_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" \
  -DCMAKE_MODULE_LINKER_FLAGS="-Wl,-z,relro -Wl,-z,now" >/dev/null
cmake --build "$build"
mkdir -p "$out"
# Files installed with the default umask would be group-writable.
(umask 022 && cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
deb=$(ls -t "$out"/plavoro_*.deb | head -n 1)
echo "$deb"
