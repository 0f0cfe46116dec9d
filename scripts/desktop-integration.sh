#!/usr/bin/env bash
# Registers Plavoro with the desktop of the current user, so a file manager
# opens ".prj" and ".pjt" files with it: a desktop entry pointing at the given
# installation and the MIME types of the project files.
set -euo pipefail
install_dir="$1"
src="$(cd "$(dirname "$0")/.." && pwd)/data/desktop"
apps="${XDG_DATA_HOME:-$HOME/.local/share}/applications"
mkdir -p "$apps"
sed "s|^Exec=plavoro |Exec=\"$install_dir/plavoro\" |; s|^Icon=plavoro|Icon=$install_dir/plavoro.ico|" \
  "$src/plavoro.desktop" > "$apps/plavoro.desktop"
if command -v xdg-mime >/dev/null 2>&1; then
  xdg-mime install --mode user "$src/plavoro-mime.xml" 2>/dev/null || true
  xdg-mime default plavoro.desktop application/x-plavoro-project application/x-plavoro-template 2>/dev/null || true
fi
command -v update-desktop-database >/dev/null 2>&1 && update-desktop-database -q "$apps" 2>/dev/null || true
exit 0
