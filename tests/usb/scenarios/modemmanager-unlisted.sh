# ModemManager runs (on the guest's system bus) when the unit is plugged in: a CDC-ACM device
# that also has a network function, which makes ModemManager 1.20's default filter probe its
# serial port, and the kit's udev rules do not list it. ModemManager opens the port and sends AT
# commands just when upgrader-cli searches. What the technician sees is what the kit promises:
# the unit found and upgraded, or a failure (of the search, or of the upgrade when ModemManager
# took the unit's answers) with the advice line that names ModemManager; never a success that
# the unit's flash does not hold.
host_prepare() { lab_package 16384 1.1.0; }

guest_part() {
  modules dummy_hcd usb_f_acm usb_f_ecm cdc_acm cdc_ether || return 1
  start_udev || return 1
  install_kit || return 1
  check "ModemManager starts" start_modemmanager
  unit_gadget 317000001 dummy_udc.0 ecm.net || return 1
  check "the unit's ttyACM0 appears" wait_for 30 test -c /dev/ttyACM0
  simulator unit --device="$(gadget_tty unit)" --version=1.0.0 --version-after=1.1.0 \
    --expect="$KIT/Bin/IMGQ317.BIN" || return 1
  check "ModemManager opens the port to probe it" \
    wait_for 60 grep -aq '\[ttyACM0/at\] opening serial port' "$LAB_OUT/modemmanager.log"
  say "upgrader-cli --yes, while ModemManager probes"
  timeout 150 "$CLI" --yes --folder="$KIT" --report="$LAB_OUT/record.jsonl" </dev/null >"$LAB_OUT/cli.out" 2>"$LAB_OUT/cli.err"
  local status=$?
  cat "$LAB_OUT/cli.err"
  tail -n 3 "$LAB_OUT/cli.out"
  say "ModemManager's log about ttyACM0:"
  grep -aE '\(tty/ttyACM0\)|\[ttyACM0/' "$LAB_OUT/modemmanager.log" | head -n 20
  kill -TERM "$SIM_PID"
  wait "$SIM_PID"
  local flash=$?
  say "simulator: $(tail -n1 "$LAB_OUT/unit.out")"
  if [ $status -eq 0 ]; then
    pass "the unit was upgraded beside ModemManager"
    check "and the simulator's flash holds the image" test $flash -eq 0
  else
    check "it failed (status $status) with the advice line about ModemManager" grep -Eq \
      '(did not answer|stopped answering) while ModemManager is running, which may be the cause' \
      "$LAB_OUT/cli.err"
  fi
}
