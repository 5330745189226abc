# The unit as a CDC-ACM gadget, unplugged in the middle of the data phase by unbinding its UDC:
# the guest's cdc_acm removes ttyACM0, and upgrader-cli sees the device gone and ends the upgrade
# within 3 s, saying that the connection was lost and that the unit waits in its bootloader, with
# exit status 1 and a failed record.
host_prepare() { lab_package 65536 1.1.0; }

guest_part() {
  modules dummy_hcd usb_f_acm cdc_acm || return 1
  unit_gadget || return 1
  wait_for 30 test -c /dev/ttyACM0 || { fail "ttyACM0 appears"; return 1; }
  simulator unit --device="$(gadget_tty unit)" --baud=115200 --version=1.0.0 || return 1
  say "upgrader-cli --yes; the gadget's UDC is unbound during the data phase"
  timeout 120 "$CLI" --yes --folder="$KIT" --report="$LAB_OUT/record.jsonl" </dev/null \
    >"$LAB_OUT/cli.out" 2>&1 &
  local cli=$!
  wait_for 120 grep -q WriteMemory "$LAB_OUT/unit.trace" || { fail "the data phase begins"; return 1; }
  sleep 1
  gadget_unplug unit
  expect_lost_line /dev/ttyACM0 30 "$cli" "$LAB_OUT/cli.out" "$LAB_OUT/record.jsonl"
  kill -TERM "$SIM_PID" 2>/dev/null
  wait "$SIM_PID"
  say "simulator: $(tail -n 1 "$LAB_OUT/unit.out" | cut -c1-120)"
  check "the unit was unplugged in the data phase" grep -q '"mode":"bootloader","version":"1.0.0","upgrades":0' "$LAB_OUT/unit.out"
}
