# shellcheck shell=bash
# The Wine machinery of the Windows stage, for every script that tries the Windows programs
# under Wine: a virtual X display, the prefix with its fonts and settings, the window tool, the
# simulator as COM5, a removable FAT32 drive E:, and a cleanup that leaves the prefix with no
# port or drive mapped to a pseudo-terminal or loop device that is gone.
#
# Source it from the repository root; it uses the cross-build in build/win32 (KIT_WIN32_BUILD),
# the simulator of the default preset (KIT_SIMULATOR) and the prefix build/win32/wineprefix, or
# the one that WINEPREFIX names when it is sourced (a throwaway one of the caller's, say).
#
#   wine_setup WORK                  Wine's environment, an Xvfb display, the prefix; WORK holds
#                                    the logs; registers wine_cleanup for the script's exit,
#                                    unless the script has an exit trap of its own, which must
#                                    then call wine_cleanup
#   wine_tool ARGS...                tests/win32_desktop/window-tool.exe (see its usage), its
#                                    output without Windows' carriage returns
#   wine_photograph CAPTION FILE     a PNG of the window so captioned
#   wine_start_simulator ARGS...     the simulator on a new pseudo-terminal mapped as COM5
#   wine_list_usb_port               has the port search list COM5 as the unit's USB serial port
#   wine_await_simulator SECONDS     waits for it to end by itself (--exit-after-upgrades=N)
#   wine_stop_simulator              ends it (it prints its verdict) and unmaps COM5
#   wine_simulator_verdict           the simulator's JSON verdict line
#   wine_with_modem_lines CMD...     CMD with the preload library that gives ptys modem lines
#   wine_attach_card IMAGE FOLDER    drive E: (removable), a new card: its files in an empty
#                                    FOLDER, its volume a new 40 MiB FAT32 IMAGE's loop device;
#                                    fails where no loop device can be had
#   wine_detach_card                 unmaps E: and detaches the loop device
#   wine_check_mappings              fails if the prefix maps COM5 or E: to anything
#   wine_cleanup                     all of the above undone, Wine and the display ended;
#                                    nothing before wine_setup

wine_root=$PWD
KIT_WIN32_BUILD=${KIT_WIN32_BUILD:-$wine_root/build/win32}
KIT_SIMULATOR=${KIT_SIMULATOR:-$wine_root/build/default/sim/transponder-sim}
export WINEPREFIX=${WINEPREFIX:-$KIT_WIN32_BUILD/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# No menu entries of Wine's own on this machine's desktop for shortcuts that installers make.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree=;mshtml=;winemenubuilder.exe=d"}

wine_helpers=$KIT_WIN32_BUILD/tests/win32_desktop
wine_ready=0
wine_work=""
wine_xvfb_pid=""
wine_sim_pid=""
wine_loop_device=""
wine_port_mapped=0
wine_ports_key='HKLM\Software\Wine\Ports'

wine_say() { echo "--- wine: $*"; }

# Wine's server reads the port map and the drives when it starts. It is started here, to stay
# until wine_cleanup, so that the many short Wine programs of a run share it (each starts in a
# fraction of a second) and what it prints goes to its log: a pseudo-terminal that it opens for
# a port becomes its controlling terminal, and when that hangs up it lists all its objects.
# Wine's services and its desktop live as long as the server: started here, they hold the log,
# not the output of some program whose reader (ctest) would then wait for them to end.
wine_restart_server() {
  local log=$wine_work/wineserver.log
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w
  wineserver -p >>"$log" 2>&1
  # Not through wine_tool's pipe, which those services would hold open.
  wine "$wine_helpers/window-tool.exe" gone "" 0 </dev/null >>"$log" 2>&1 || true
}

# Waits up to 30 s for a program started in the background to write its first line into FILE,
# which must not exist before it is started.
wine_await_output() {
  local file=$1 tries
  for ((tries = 0; tries < 300; tries++)); do
    [ -s "$file" ] && return 0
    sleep 0.1
  done
  return 1
}

wine_start_display() {
  rm -f "$wine_work/display"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$wine_work/display" \
    2>"$wine_work/xvfb.log" &
  wine_xvfb_pid=$!
  if ! wine_await_output "$wine_work/display"; then
    echo "wine: Xvfb did not start:"
    cat "$wine_work/xvfb.log"
    return 1
  fi
  DISPLAY=":$(cat "$wine_work/display")"
  export DISPLAY
}

# A new prefix, Wine's own fonts where it looks for them, and the settings of prefix.reg.
wine_prepare_prefix() {
  if [ ! -f "$WINEPREFIX/system.reg" ]; then wineboot -i >/dev/null 2>&1; fi
  # The fonts step: Debian's Wine does not find its own fonts (Marlett draws the caption
  # buttons, MS Sans Serif is sdprep's) where it looks for them; in the prefix's Fonts it does.
  if [ -d /usr/share/wine/fonts ]; then
    cp -u /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
  fi
  wine regedit /S "$(winepath -w "$wine_root/tests/win32_desktop/prefix.reg" 2>/dev/null)"
  wine_forget_mappings
  wine_restart_server
}

wine_setup() {
  wine_work=$1
  mkdir -p "$wine_work"
  wine_ready=1
  [ -n "$(trap -p EXIT)" ] || trap wine_cleanup EXIT
  wine_start_display
  wine_prepare_prefix
}

wine_tool() {
  wine "$wine_helpers/window-tool.exe" "$@" | tr -d '\r'
  return "${PIPESTATUS[0]}"
}

wine_photograph() {
  local caption=$1 file=$2 left top width height
  read -r left top width height < <(wine_tool rect "$caption")
  import -window root -crop "${width}x${height}+${left}+${top}" +repage "$file"
}

# ld.so puts lib/i386-linux-gnu or lib/x86_64-linux-gnu for $LIB: Wine's 32-bit programs load
# the one, the 64-bit helpers that its scripts start the other.
# shellcheck disable=SC2016
wine_with_modem_lines() {
  LD_PRELOAD="$KIT_WIN32_BUILD/preload/"'$LIB'"/pty_modem_lines.so" "$@"
}

wine_start_simulator() {
  rm -f "$wine_work/sim.out"
  "$KIT_SIMULATOR" "$@" >"$wine_work/sim.out" 2>"$wine_work/sim.err" &
  wine_sim_pid=$!
  local pty=""
  if wine_await_output "$wine_work/sim.out"; then pty=$(head -n 1 "$wine_work/sim.out"); fi
  case $pty in
    /dev/pts/*) ;;
    *)
      echo "wine: the simulator did not start:"
      cat "$wine_work/sim.err"
      return 1
      ;;
  esac
  wine reg add "$wine_ports_key" /v COM5 /d "$pty" /f >/dev/null 2>&1
  wine_port_mapped=1
  wine_restart_server
}

wine_await_simulator() {
  local deadline=$((SECONDS + $1))
  while kill -0 "$wine_sim_pid" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.2
  done
}

wine_stop_simulator() {
  if [ -n "$wine_sim_pid" ]; then
    # A script's background programs ignore SIGINT; the simulator ends on SIGTERM as well.
    kill -TERM "$wine_sim_pid" 2>/dev/null || true
    wait "$wine_sim_pid" 2>/dev/null || true
    wine_sim_pid=""
  fi
  if [ "$wine_port_mapped" = 1 ]; then wine_unmap_port; fi
}

wine_simulator_verdict() { tail -n 1 "$wine_work/sim.out"; }

wine_list_usb_port() {
  wine "$wine_helpers/ports-device.exe" "KORVEL USB Serial Port (COM5)"
}

wine_unmap_port() {
  if wine reg query "$wine_ports_key" /v COM5 >/dev/null 2>&1; then
    wine reg delete "$wine_ports_key" /v COM5 /f >/dev/null 2>&1
  fi
  rm -f "$WINEPREFIX/dosdevices/com5"
  wine_port_mapped=0
}

wine_attach_card() {
  local image=$1 folder=$2
  rm -rf "$folder" "$image"
  mkdir -p "$folder"
  truncate -s 40M "$image"
  mkfs.vfat -F 32 -n SDCARD "$image" >/dev/null
  ln -sfn "$folder" "$WINEPREFIX/dosdevices/e:"
  if wine_loop_device=$(losetup -f --show "$image" 2>/dev/null); then
    ln -sfn "$wine_loop_device" "$WINEPREFIX/dosdevices/e::"
  else
    wine_loop_device=""
  fi
  wine_restart_server
  [ -n "$wine_loop_device" ]
}

wine_detach_card() {
  rm -f "$WINEPREFIX/dosdevices/e:" "$WINEPREFIX/dosdevices/e::"
  [ -n "$wine_loop_device" ] || return 0
  # Wine's server lets go of the device when it starts again without the drive.
  wine_restart_server
  wine_detach_loop_device
}

wine_detach_loop_device() {
  if [ -n "$wine_loop_device" ]; then
    losetup -d "$wine_loop_device" 2>/dev/null || true
    wine_loop_device=""
  fi
}

# What an earlier run that was cut short may have left.
wine_forget_mappings() {
  wine_unmap_port
  rm -f "$WINEPREFIX/dosdevices/e:" "$WINEPREFIX/dosdevices/e::"
}

wine_check_mappings() {
  local left="" link
  if wine reg query "$wine_ports_key" /v COM5 >/dev/null 2>&1; then left+=" COM5 in the port map;"; fi
  for link in com5 e: e::; do
    if [ -L "$WINEPREFIX/dosdevices/$link" ]; then left+=" dosdevices/$link;"; fi
  done
  if [ -n "$left" ]; then
    echo "wine: the prefix still maps$left"
    return 1
  fi
}

wine_cleanup() {
  [ "$wine_ready" = 1 ] || return 0
  wine_stop_simulator || true
  rm -f "$WINEPREFIX/dosdevices/e:" "$WINEPREFIX/dosdevices/e::"
  wineserver -k >/dev/null 2>&1 || true
  wineserver -w 2>/dev/null || true
  wine_detach_loop_device
  if [ -n "$wine_xvfb_pid" ]; then
    kill "$wine_xvfb_pid" 2>/dev/null || true
    wait "$wine_xvfb_pid" 2>/dev/null || true
    wine_xvfb_pid=""
  fi
}
