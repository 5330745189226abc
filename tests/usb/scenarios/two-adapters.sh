# Two units at once, on two kinds of USB serial device: one behind QEMU's FTDI adapter
# (ftdi_sio, ttyUSB0), one a CDC-ACM gadget (cdc_acm, ttyACM0); and a third USB serial device
# that is no unit (a gadget of another maker whose far end reads and never answers).
# upgrader-cli --all --verify upgrades and verifies both units; the third device is probed and
# left alone: it is sent the probe's ping and version query, and nothing else.
host_prepare() {
  lab_package 16384 1.1.0 &&
    lab_simulator ftdi-unit --serial-number=317000011 --version=1.0.0 \
      --expect="$LAB_OUT/kit/Bin/IMGQ317.BIN" &&
    lab_ftdi_devices ftdi "$LAB_SIM_PTY"
}

guest_part() {
  modules xhci_pci ftdi_sio usb_f_acm cdc_acm && module dummy_hcd num=2 || return 1
  unit_gadget 317000012 dummy_udc.0 || return 1
  gadget other "${OTHER_USB_ID%:*}" "${OTHER_USB_ID#*:}" "Other maker" "USB serial device" 7 \
    dummy_udc.1 || return 1
  wait_for 30 test -c /dev/ttyUSB0 -a -c /dev/ttyACM0 -a -c /dev/ttyACM1 ||
    { fail "ttyUSB0, ttyACM0 and ttyACM1 appear"; return 1; }
  simulator acm-unit --device="$(gadget_tty unit)" --serial-number=317000012 --version=1.0.0 \
    --expect="$KIT/Bin/IMGQ317.BIN" || return 1
  local other
  other=$(gadget_tty other)
  stty -F "$other" raw -echo
  cat "$other" >"$LAB_OUT/other.bytes" &
  local reader=$!
  say "upgrader-cli --all --yes --verify"
  timeout 150 "$CLI" --all --yes --verify --folder="$KIT" --report="$LAB_OUT/record.jsonl" \
    </dev/null >"$LAB_OUT/cli.out" 2>&1
  local status=$?
  grep -v '^\s*$' "$LAB_OUT/cli.out" | grep -v '%' | tail -n 8
  check "both units are upgraded and verified (status $status)" test $status -eq 0
  check "the summary counts 2 units" grep -q '^2 of 2 units upgraded' "$LAB_OUT/cli.out"
  check "the FTDI unit's record: verified and upgraded" \
    grep -q '"device":"/dev/ttyUSB0".*"verification":"passed","outcome":"upgraded"' "$LAB_OUT/record.jsonl"
  check "the gadget unit's record: verified and upgraded" \
    grep -q '"device":"/dev/ttyACM0".*"verification":"passed","outcome":"upgraded"' "$LAB_OUT/record.jsonl"
  check "the other device has no record" bash -c "! grep -q ttyACM1 '$LAB_OUT/record.jsonl'"
  kill "$reader"
  say "the other device was sent: $(od -An -tx1 "$LAB_OUT/other.bytes" | head -c 300)"
  check "the other device got the probe's ping" grep -q $'\x5a\xa6' "$LAB_OUT/other.bytes"
  check "and its version query" grep -q '!AIAIQ,VER\*3C' "$LAB_OUT/other.bytes"
  check "and nothing of an upgrade: no bootloader entry sentence" \
    bash -c "! grep -aq 'PKVL' '$LAB_OUT/other.bytes'"
  kill -TERM "$SIM_PID"
  wait "$SIM_PID"
  check "the gadget unit's flash holds the image" test $? -eq 0
}

host_check() {
  check "the FTDI unit's flash holds the image" lab_simulator_verdict ftdi-unit "$LAB_SIM_PID"
}
