# The unit's FTDI adapter pulled out in the middle of the data phase (QEMU's device_del): the
# guest's ftdi_sio removes ttyUSB0, upgrader-cli sees the device gone and ends that upgrade
# within 3 s, saying that the connection was lost and that the unit waits in its bootloader,
# with exit status 1 and a failed record. Plugged back in (device_add), a new run finds the unit
# in its bootloader and upgrades it.
host_prepare() {
  # A line at 115200 baud: the data phase of 64 KiB lasts several seconds.
  lab_unit_to_upgrade 65536 --baud=115200 &&
    lab_ftdi_devices ftdi "$LAB_SIM_PTY"
}

host_part() {
  lab_unplug_when "$LAB_OUT/unit.trace" 'WriteMemory' 1 ftdi || return 1
  lab_await_guest replug 120 || return 1
  lab_monitor "device_add usb-serial,id=ftdi,chardev=ftdi-line,bus=xhci.0"
  note_guest replugged
}

guest_part() {
  modules xhci_pci ftdi_sio || return 1
  wait_for 30 test -c /dev/ttyUSB0 || { fail "ttyUSB0 appears"; return 1; }
  say "upgrader-cli --yes; the adapter is pulled out during the data phase"
  timeout 120 "$CLI" --yes --folder="$KIT" --report="$LAB_OUT/record.jsonl" </dev/null \
    >"$LAB_OUT/cli-1.out" 2>&1 &
  local cli=$!
  expect_lost_line /dev/ttyUSB0 120 "$cli" "$LAB_OUT/cli-1.out" "$LAB_OUT/record.jsonl"
  local status

  note replug
  await_host replugged 60 && wait_for 30 test -c /dev/ttyUSB0 || { fail "ttyUSB0 comes back"; return 1; }
  say "plugged back in: upgrader-cli --yes"
  timeout 120 "$CLI" --yes --folder="$KIT" --report="$LAB_OUT/record-2.jsonl" </dev/null >"$LAB_OUT/cli-2.out" 2>&1
  status=$?
  tail -n 3 "$LAB_OUT/cli-2.out"
  check "the new run upgrades the unit (status $status)" test $status -eq 0
  check "which it found in its bootloader" grep -q '"mode":"bootloader".*"outcome":"upgraded"' "$LAB_OUT/record-2.jsonl"
}

host_check() {
  check "the simulator's flash holds the image" lab_simulator_verdict unit "$LAB_SIM_PID"
}
