# Stages 0-4 without an answer: a unit that ignores the bootloader entry sentence never answers
# the ping that upgrader-cli then repeats at every step. Pulled out (device_del) while the ping
# repeats, the run ends within 3 s as an unplug in the data phase does; left plugged in, the run
# ends after the 31 steps of the data phase's watchdog (about 62 s) with exit status 1 and a
# failed record, instead of waiting for ever.
host_prepare() {
  lab_package 16384 1.1.0 &&
    lab_simulator first --ais-period-ms=0 --ignore-entry --serial-number=317000001 &&
    lab_ftdi_devices first "$LAB_SIM_PTY" serial=FIRST &&
    lab_simulator second --ais-period-ms=0 --ignore-entry --serial-number=317000002 &&
    lab_ftdi_devices second "$LAB_SIM_PTY" serial=SECOND
}

host_part() {
  # The first unit's ping goes out a few times, then its adapter is pulled.
  lab_unplug_when "$LAB_OUT/first.trace" 'bootloader entry sentence ignored' 7 first
}

guest_part() {
  modules xhci_pci ftdi_sio || return 1
  wait_for 30 test -c /dev/ttyUSB0 -a -c /dev/ttyUSB1 || { fail "ttyUSB0 and ttyUSB1 appear"; return 1; }
  local first second
  first=/dev/$(basename "$(readlink -f /sys/bus/usb/devices/*/serial | xargs grep -l FIRST | head -n1 | xargs dirname)"/*:1.0/ttyUSB*)
  second=/dev/$(basename "$(readlink -f /sys/bus/usb/devices/*/serial | xargs grep -l SECOND | head -n1 | xargs dirname)"/*:1.0/ttyUSB*)
  say "the first unit is $first, the second $second"
  say "upgrader-cli --yes --port=$first; its adapter is pulled while the ping repeats"
  timeout 120 "$CLI" --yes --folder="$KIT" --port="$first" --report="$LAB_OUT/record-1.jsonl" \
    </dev/null >"$LAB_OUT/cli-1.out" 2>&1 &
  local cli=$!
  expect_lost_line "$first" 120 "$cli" "$LAB_OUT/cli-1.out" "$LAB_OUT/record-1.jsonl"
  local status ended started

  say "upgrader-cli --yes --port=$second, which never answers the ping"
  started=$(now)
  timeout 150 "$CLI" --yes --folder="$KIT" --port="$second" --report="$LAB_OUT/record-2.jsonl" \
    </dev/null >"$LAB_OUT/cli-2.out" 2>&1
  status=$?
  ended=$(now)
  tail -n 4 "$LAB_OUT/cli-2.out"
  check "it ends after $(seconds_between "$started" "$ended") s (the 31 steps take 62 s)" \
    awk -v s="$(seconds_between "$started" "$ended")" 'BEGIN { exit !(s >= 60 && s <= 90) }'
  check "with exit status 1 (it was $status)" test "$status" -eq 1
  check "saying that the ping went out 31 times unanswered" grep -q '31 times' "$LAB_OUT/cli-2.out"
  check "its record says failed" grep -q '"outcome":"failed"' "$LAB_OUT/record-2.jsonl"
}
