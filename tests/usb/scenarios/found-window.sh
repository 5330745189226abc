# Found by the real system, in the window: the upgrader, offscreen, with no port map and the
# machine's own sysfs, finds the simulated unit behind QEMU's FTDI adapter (ftdi_sio, ttyUSB0)
# when Start is pressed, upgrades it on Yes, and Finish and Exit end it.
host_prepare() {
  lab_unit_to_upgrade 16384 &&
    lab_ftdi_devices ftdi "$LAB_SIM_PTY"
}

guest_part() {
  modules xhci_pci ftdi_sio || return 1
  check "the kernel's ftdi_sio makes /dev/ttyUSB0" wait_for 30 test -c /dev/ttyUSB0
  # The upgrader reads its package beside itself.
  cp "$LAB_BUILD/wizard/upgrader" "$KIT/"
  say "upgrader: Start, Yes, Finish, close"
  (window "$KIT/upgrader" "$LAB_OUT/window.txt" SpeedButtonStart \
    SpeedButtonFrmVerWantToContinueYes SpeedButtonFrmUpgFinish close) >"$LAB_OUT/upgrader.out" 2>&1
  local status=$?
  cat "$LAB_OUT/window.txt" "$LAB_OUT/upgrader.out"
  check "the upgrader ends with 0 (status $status)" test $status -eq 0
  check "every button was pressed, Finish among them" grep -q 'pressed.SpeedButtonFrmUpgFinish' "$LAB_OUT/window.txt"
  check "no box but the question on exit" test "$(grep -c $'\tbox\t' "$LAB_OUT/window.txt")" = 1
}

host_check() {
  check "the simulator's flash holds the image" lab_simulator_verdict unit "$LAB_SIM_PID"
  check "the unit reports 1.1.0 now" grep -q '"version":"1.1.0"' "$LAB_OUT/unit.out"
}
