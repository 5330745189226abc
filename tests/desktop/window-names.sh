#!/usr/bin/env bash
# A program's window as an X11 desktop sees it: its WM_CLASS is the name of its desktop entry
# (the file's name and its StartupWMClass), by which the desktop groups the window under the
# entry and shows the entry's icon, and it carries an icon of its own (_NET_WM_ICON).
#
#   window-names.sh PROGRAM DESKTOP_FILE CAPTION
#
# The program runs in a folder of its own with a firmware package, on an Xvfb display. Exit 77
# (skipped, saying why) when Xvfb, xdotool or xprop is missing.
set -euo pipefail
program=$1 entry_file=$2 caption=$3

for tool in Xvfb xdotool xprop; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIPPED: $tool is not installed (scripts/bootstrap installs it)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid="" program_pid=""
cleanup() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/Bin" "$work/runtime"
chmod 700 "$work/runtime"
printf 'Bin\\IMGQ317.BIN,1.0.0\r\n' >"$work/Bin/Firmware.csv"
head -c 256 /dev/zero >"$work/Bin/IMGQ317.BIN"
cp "$program" "$work/"

Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start:"; cat "$work/xvfb.log"; exit 1; }
export DISPLAY=":$(cat "$work/display")"

(cd "$work" && QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runtime" KIT_PORT_MAP= KIT_SYSFS_ROOT= \
  exec "./$(basename "$program")") >"$work/program.log" 2>&1 &
program_pid=$!
window=$(timeout 30 xdotool search --sync --onlyvisible --name "^$caption\$" | head -n1) || {
  echo "no window \"$caption\" appeared:"
  cat "$work/program.log"
  exit 1
}

entry=$(basename "$entry_file" .desktop)
startup=$(sed -n 's/^StartupWMClass=//p' "$entry_file")
names=$(xprop -id "$window" WM_CLASS)
echo "$names"
status=0
if [ "$names" != "WM_CLASS(STRING) = \"$entry\", \"$entry\"" ]; then
  echo "FAILED: WM_CLASS does not name the desktop entry $entry"
  status=1
fi
if [ "$startup" != "$entry" ]; then
  echo "FAILED: $entry_file says StartupWMClass=$startup, not $entry"
  status=1
fi
sizes=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | tr '\n' ' ')
echo "_NET_WM_ICON: $sizes"
case "$sizes" in
  *"Icon (32 x 32)"*) ;;
  *) echo "FAILED: the window carries no icon"; status=1 ;;
esac
exit "$status"
