# Found by the real system, through Linux's cdc_acm: the unit is a USB virtual COM port of its
# own (a configfs gadget on dummy_hcd with the unit's identity; the simulator serves the gadget's
# side, /dev/ttyGS0); upgrader-cli, with no port map and the machine's own sysfs, finds it on
# ttyACM0 and upgrades it, and the unit reports the new version.
host_prepare() { lab_package 16384 1.1.0; }

guest_part() {
  modules dummy_hcd usb_f_acm cdc_acm || return 1
  unit_gadget || return 1
  check "the kernel's cdc_acm makes /dev/ttyACM0 for the gadget" wait_for 30 test -c /dev/ttyACM0
  check "ttyACM0 is the USB device $UNIT_USB_ID" test "$(tty_of_usb "$UNIT_USB_ID")" = /dev/ttyACM0
  simulator unit --device="$(gadget_tty unit)" --version=1.0.0 --version-after=1.1.0 \
    --expect="$KIT/Bin/IMGQ317.BIN" || return 1
  say "upgrader-cli --yes"
  "$CLI" --yes --folder="$KIT" --report="$LAB_OUT/record.jsonl" </dev/null >"$LAB_OUT/cli.out" 2>&1
  local status=$?
  cat "$LAB_OUT/cli.out"
  check "upgrader-cli exits with 0 (status $status)" test $status -eq 0
  check "the record says upgraded on /dev/ttyACM0 and the unit reports 1.1.0 now" \
    grep -q '"device":"/dev/ttyACM0".*"version_after":"1.1.0".*"outcome":"upgraded"' "$LAB_OUT/record.jsonl"
  kill -TERM "$SIM_PID"
  wait "$SIM_PID"
  check "the simulator's flash holds the image: $(tail -n1 "$LAB_OUT/unit.out")" test $? -eq 0
}
