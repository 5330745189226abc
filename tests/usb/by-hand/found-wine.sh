# The Windows upgrader.exe under Wine in the guest, with Wine's COM5 on the real ttyUSB0 of
# QEMU's FTDI adapter (ftdi_sio, so real modem lines): Start finds the unit on COM5, Yes
# upgrades it and Finish returns to Start. The prefix is the lab's own (build/usb-lab/wineprefix,
# made by scripts/test-usb); whatever Wine writes into it stays in the guest's overlay. The kit
# lies on the guest's own disk: Wine cannot run a program from the scenario's 9p folder, which
# maps no file contents.
host_prepare() {
  [ -f "$LAB_SOURCE/build/usb-lab/wineprefix/system.reg" ] ||
    { echo "no Wine prefix in build/usb-lab (scripts/test-usb makes it)"; return 1; }
  lab_unit_to_upgrade 16384 --ais-period-ms=0 &&
    lab_ftdi_devices ftdi "$LAB_SIM_PTY"
}

caption="KORVEL AIS Class B Firmware Upgrade"
# The pages lie at 30,68 of the client area; Start, the Firmware Version page and Finish are
# different windows at the same place.
page() { wine_tool child "$caption" 261 290; }
page_is_not() { [ "$(page)" != "$1" ]; }
page_is() { [ "$(page)" = "$1" ]; }
finished() { wine_tool texts "$caption" | grep -q "Please reboot your device."; }
upgrade_ended() { finished || wine_tool box Error 0 >/dev/null 2>&1; }

guest_part() {
  modules xhci_pci ftdi_sio || return 1
  wait_for 30 test -c /dev/ttyUSB0 || { fail "ttyUSB0 appears"; return 1; }
  export WINEPREFIX=$LAB_SOURCE/build/usb-lab/wineprefix KIT_WIN32_BUILD=$LAB_SOURCE/build/win32
  # shellcheck source=/dev/null
  source "$LAB_SOURCE/scripts/lib/wine.sh"
  wine_work=$LAB_OUT/wine
  mkdir -p "$wine_work"
  local started=$SECONDS
  wine_start_display || return 1
  wineserver -p
  wine reg add "$wine_ports_key" /v COM5 /d /dev/ttyUSB0 /f >/dev/null 2>&1
  wine_list_usb_port >/dev/null
  say "Wine is ready with COM5 on /dev/ttyUSB0 after $((SECONDS - started)) s"
  local kit=/tmp/kit
  cp -r "$KIT" "$kit"
  cp "$LAB_SOURCE/build/win32/wizard/upgrader.exe" "$LAB_SOURCE/wizard/upgrader.ini" "$kit/"
  (cd "$kit" && wine "$kit/upgrader.exe") >"$LAB_OUT/upgrader.out" 2>&1 &
  wine_tool wait "$caption" 120 >/dev/null || { fail "the upgrader's window appears"; return 1; }
  say "upgrader.exe shows its window after $((SECONDS - started)) s"
  local start_page
  start_page=$(page)
  wine_tool click "$caption" 261 290
  check "Start finds the unit: the Firmware Version page" wait_for 120 page_is_not "$start_page"
  wine_tool click "$caption" 390 299
  check "Yes upgrades it" wait_for 120 upgrade_ended
  check "to the end, without the failure box" finished
  wine_tool click "$caption" 248 306
  check "Finish returns to the Start page" wait_for 60 page_is "$start_page"
  wine_tool close "$caption"
  wine_tool box "Exit!" 60 >/dev/null && wine_tool press "Exit!" ok
  check "the window closes after its question" wine_tool gone "$caption" 60
  say "Wine's whole run took $((SECONDS - started)) s"
  wineserver -k
}

host_check() {
  check "the simulator's flash holds the image" lab_simulator_verdict unit "$LAB_SIM_PID"
  check "the unit reports 1.1.0 now" grep -q '"version":"1.1.0"' "$LAB_OUT/unit.out"
}
guest_time_limit=300
