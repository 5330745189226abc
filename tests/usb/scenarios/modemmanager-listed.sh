# ModemManager runs (on the guest's system bus) when the unit is plugged in: a CDC-ACM device
# that also has a network function, which makes ModemManager 1.20's default filter probe its
# serial port. With the unit's adapter in the kit's udev rules (added to a copy in
# /etc/udev/rules.d, as the README says), ModemManager never opens the port, as its debug log
# shows, and upgrader-cli upgrades the unit.
host_prepare() { lab_package 16384 1.1.0; }

guest_part() {
  modules dummy_hcd usb_f_acm usb_f_ecm cdc_acm cdc_ether || return 1
  start_udev || return 1
  install_kit || return 1
  list_unit_in_rules
  check "ModemManager starts" start_modemmanager
  unit_gadget 317000001 dummy_udc.0 ecm.net || return 1
  check "the unit's ttyACM0 appears" wait_for 30 test -c /dev/ttyACM0
  udevadm settle --timeout=60
  check "udev marks it ID_MM_DEVICE_IGNORE=1" \
    grep -qx 'ID_MM_DEVICE_IGNORE=1' <(udevadm info --query=property --name=/dev/ttyACM0)
  check "ModemManager leaves the port out: the device is in its blocklist" \
    wait_for 30 grep -q '(tty/ttyACM0): port filtered: device is blocklisted' "$LAB_OUT/modemmanager.log"
  simulator unit --device="$(gadget_tty unit)" --version=1.0.0 --version-after=1.1.0 \
    --expect="$KIT/Bin/IMGQ317.BIN" || return 1
  say "upgrader-cli --yes"
  "$CLI" --yes --folder="$KIT" --report="$LAB_OUT/record.jsonl" </dev/null >"$LAB_OUT/cli.out" 2>&1
  local status=$?
  tail -n 3 "$LAB_OUT/cli.out"
  check "upgrader-cli upgrades the unit (status $status)" test $status -eq 0
  say "ModemManager's log about ttyACM0:"
  grep -aE '\(tty/ttyACM0\)|\[ttyACM0/' "$LAB_OUT/modemmanager.log" | head -n 20
  check "ModemManager never opened the port" bash -c "! grep -aq '\[ttyACM0/at\]' '$LAB_OUT/modemmanager.log'"
  kill -TERM "$SIM_PID"
  wait "$SIM_PID"
  check "the simulator's flash holds the image" test $? -eq 0
}
