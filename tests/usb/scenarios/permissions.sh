# Permissions as udev sets them on a Debian machine (ttyUSB0 root:dialout 0660, without the kit's
# rules): a technician's account that is not in dialout gets the kit's advice line, which names
# the group and the usermod command, and no unit; once in dialout, the same account upgrades it.
host_prepare() {
  lab_unit_to_upgrade 16384 &&
    lab_ftdi_devices ftdi "$LAB_SIM_PTY"
}

as_technician() {
  setpriv --reuid=technician --regid=technician --init-groups \
    env HOME=/home/technician USER=technician LOGNAME=technician "$@"
}

guest_part() {
  modules xhci_pci ftdi_sio || return 1
  start_udev || return 1
  check "udev gives ttyUSB0 root:dialout 0660: $(stat -c '%U:%G %a' /dev/ttyUSB0)" \
    test "$(stat -c '%U:%G %a' /dev/ttyUSB0)" = "root:dialout 660"
  useradd --create-home technician || return 1
  # The technician's own copy: the build folder's parents need not be open to other users.
  local cli=/home/technician/upgrader-cli kit=/home/technician/kit
  cp "$CLI" "$cli" && cp -r "$KIT" "$kit" && chown -R technician: "$cli" "$kit" || return 1
  say "upgrader-cli --yes as technician, groups: $(as_technician id -Gn)"
  as_technician "$cli" --yes --folder="$kit" </dev/null >"$LAB_OUT/cli-1.out" 2>"$LAB_OUT/cli-1.err"
  local status=$?
  cat "$LAB_OUT/cli-1.err"
  tail -n 2 "$LAB_OUT/cli-1.out"
  check "no unit is found (status $status)" test $status -eq 1
  check "the advice names the device, the group dialout and the usermod command" grep -qF \
    'COM2 (/dev/ttyUSB0) is skipped: you may not open it. Its group dialout may: join it with "sudo usermod -aG dialout $USER"' \
    "$LAB_OUT/cli-1.err"

  usermod -aG dialout technician
  say "upgrader-cli --yes as technician, groups: $(as_technician id -Gn)"
  as_technician "$cli" --yes --folder="$kit" </dev/null >"$LAB_OUT/cli-2.out" 2>"$LAB_OUT/cli-2.err"
  status=$?
  cat "$LAB_OUT/cli-2.err"
  tail -n 2 "$LAB_OUT/cli-2.out"
  check "in dialout, the same account upgrades the unit (status $status)" test $status -eq 0
  check "with nothing to advise" test ! -s "$LAB_OUT/cli-2.err"
}

host_check() {
  check "the simulator's flash holds the image" lab_simulator_verdict unit "$LAB_SIM_PID"
}
