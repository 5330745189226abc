# The production line on the real system: upgrader-cli --wait=1 --yes starts with no unit
# plugged in, then the unit's FTDI adapter is plugged in (QEMU's device_add). The guest's
# ftdi_sio makes ttyUSB0 while the program runs; the program finds it by its next look at
# sysfs, upgrades the unit, writes its record and ends after that one unit with status 0.
host_prepare() {
  lab_unit_to_upgrade 16384 &&
    devices+=(-chardev "serial,id=ftdi-line,path=$LAB_SIM_PTY")
}

host_part() {
  lab_await_guest waiting 120 || { echo "usb lab: the guest never started the wait"; return 1; }
  lab_monitor "device_add usb-serial,id=ftdi,chardev=ftdi-line,bus=xhci.0"
  note_guest plugged
}

guest_part() {
  modules xhci_pci ftdi_sio || return 1
  check "no serial port is there before the unit is plugged in" test ! -e /dev/ttyUSB0
  say "upgrader-cli --wait=1 --yes, no unit plugged in"
  timeout 150 "$CLI" --wait=1 --yes --folder="$KIT" --report="$LAB_OUT/record.jsonl" </dev/null \
    >"$LAB_OUT/cli.out" 2>&1 &
  local cli=$!
  wait_for 60 grep -q "Waiting for units" "$LAB_OUT/cli.out" ||
    { fail "upgrader-cli says it waits for units"; cat "$LAB_OUT/cli.out"; return 1; }
  say "it waits; the adapter is plugged in"
  note waiting
  await_host plugged 60 && wait_for 30 test -c /dev/ttyUSB0 || { fail "ttyUSB0 appears"; return 1; }
  local plugged
  plugged=$(now)
  say "ttyUSB0 is there"
  wait "$cli"
  local status=$?
  say "upgrader-cli ended $(awk -v a="$plugged" -v b="$(now)" 'BEGIN { printf "%.1f", b - a }') s after the plug"
  tail -n 4 "$LAB_OUT/cli.out"
  cat "$LAB_OUT/record.jsonl"
  check "upgrader-cli --wait=1 upgrades the unit plugged in and ends (status $status)" test $status -eq 0
  check "its record names ttyUSB0 and the upgrade" \
    grep -q '"device":"/dev/ttyUSB0".*"outcome":"upgraded"' "$LAB_OUT/record.jsonl"
}

host_check() {
  check "the simulator's flash holds the image" lab_simulator_verdict unit "$LAB_SIM_PID"
}
