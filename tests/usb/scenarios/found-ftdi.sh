# Found by the real system, through Linux's ftdi_sio: the simulated unit sits behind QEMU's FTDI
# adapter; upgrader-cli, with no port map and the machine's own sysfs, finds it on ttyUSB0 and
# upgrades it, and the unit reports the new version.
host_prepare() {
  lab_unit_to_upgrade 16384 &&
    lab_ftdi_devices ftdi "$LAB_SIM_PTY"
}

guest_part() {
  modules xhci_pci ftdi_sio || return 1
  check "the kernel's ftdi_sio makes /dev/ttyUSB0" wait_for 30 test -c /dev/ttyUSB0
  say "$(readlink -f /sys/class/tty/ttyUSB0/device)"
  say "upgrader-cli --yes"
  "$CLI" --yes --folder="$KIT" --report="$LAB_OUT/record.jsonl" </dev/null >"$LAB_OUT/cli.out" 2>&1
  local status=$?
  cat "$LAB_OUT/cli.out"
  check "upgrader-cli exits with 0 (status $status)" test $status -eq 0
  check "the record says upgraded and the unit reports 1.1.0 now" \
    grep -q '"device":"/dev/ttyUSB0".*"version_after":"1.1.0".*"outcome":"upgraded"' "$LAB_OUT/record.jsonl"
}

host_check() {
  check "the simulator's flash holds the image" lab_simulator_verdict unit "$LAB_SIM_PID"
}
