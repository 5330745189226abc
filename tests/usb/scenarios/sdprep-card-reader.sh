# sdprep with a USB card reader (QEMU's usb-storage, the guest's usb-storage and vfat): the
# FAT32 card, mounted by the kernel, appears among the removable drives; the copy makes the pair
# and fsck.fat -n finds the card clean. The reader pulled out at several points of a copy
# (device_del; writes to the card are slowed so that a copy takes seconds) leaves the card's old
# pair, the new pair, or an image without an index (pulled between the moves of the two names),
# never an index that names another image's version, as seen once the card
# is plugged back in. Only sdprep writes to the card in the guest: between the pulls, the host
# puts the old pair back on the card image while it is out of the reader. A FAT16 card in a
# second reader is refused. (Its label holds no "CARD": the window's drive list is chosen from by
# the first item that holds the label, in the order the kernel named the readers.)
readonly copy_fractions=(0.1 0.5 0.9 0.97 0.995)
readonly write_throttle=throttling.bps-write=150000

host_prepare() {
  lab_package 393216 1.1.0 || return 1
  "$KIT_BUILD/tests/e2e/make-firmware-package" --size=200000 --version=0.9.0 --seed=9 "$LAB_OUT/old" >/dev/null
  mkfs.vfat -F 32 -n CARD -C "$LAB_OUT/card.img" 40960 >/dev/null &&
    mcopy -i "$LAB_OUT/card.img" "$LAB_OUT/old/Bin/IMGQ317.BIN" ::IMGQ317.bin &&
    mcopy -i "$LAB_OUT/card.img" "$LAB_OUT/old/Bin/Firmware.csv" ::Firmware.csv &&
    mkfs.vfat -F 16 -n SMALL16 -C "$LAB_OUT/fat16.img" 16384 >/dev/null || return 1
  devices+=(-drive "if=none,id=card0,file=$LAB_OUT/card.img,format=raw,$write_throttle"
            -device usb-storage,id=reader,drive=card0,removable=on,bus=xhci.0
            -drive "if=none,id=fat16,file=$LAB_OUT/fat16.img,format=raw"
            -device usb-storage,id=fat16-reader,drive=fat16,removable=on,bus=xhci.0)
}

drives=0
plug_reader() {
  drives=$((drives + 1))
  lab_monitor "drive_add 0 if=none,id=card$drives,file=$LAB_OUT/card.img,format=raw,$write_throttle"
  lab_monitor "device_add usb-storage,id=reader,drive=card$drives,removable=on,bus=xhci.0"
}

# For each pull: out while the old pair is put back on the card, and in for the copy; out at the
# moment the guest names, and back in as the card was left.
host_part() {
  local n delay
  for n in "${!copy_fractions[@]}"; do
    lab_await_guest "replug $n" 240 || return 1
    lab_monitor "device_del reader"
    # The image is free once QEMU has let its drive go.
    lab_await_guest "reader out $n" 60 || return 1
    restore_old_pair || return 1
    plug_reader
    note_guest "replugged $n"
    lab_wait "$LAB_OUT/guest-notes" "^unplug $n " 120 || return 1
    delay=$(sed -n "s/^unplug $n //p" "$LAB_OUT/guest-notes")
    sleep "$delay"
    lab_monitor "device_del reader"
    note_guest "unplugged $n"
    lab_await_guest "plug back $n" 120 || return 1
    plug_reader
    note_guest "plugged back $n"
  done
}

# The card's files as the next copy finds them: the old pair, and nothing else.
restore_old_pair() {
  local file
  for file in $(mdir -b -i "$LAB_OUT/card.img" ::); do mdel -i "$LAB_OUT/card.img" "$file"; done
  mcopy -i "$LAB_OUT/card.img" "$LAB_OUT/old/Bin/IMGQ317.BIN" ::IMGQ317.bin &&
    mcopy -i "$LAB_OUT/card.img" "$LAB_OUT/old/Bin/Firmware.csv" ::Firmware.csv
}

# Without blkid's cache, which may still name a reader that was pulled out.
card_device() { blkid -c /dev/null -L CARD; }
mount_card() {
  wait_for 60 card_device || return 1
  mkdir -p /media/card && mount -t vfat "$(card_device)" /media/card
}
# The pair on the card: "old", "new", "old image without index", "new image without index" (a
# copy cut between moving the old index aside and putting the new one in place) or "MIXED ...".
card_pair() {
  local image=none index=none
  cmp -s /media/card/IMGQ317.bin "$LAB_OUT/old/Bin/IMGQ317.BIN" && image=old
  cmp -s /media/card/IMGQ317.bin "$KIT/Bin/IMGQ317.BIN" && image=new
  cmp -s /media/card/Firmware.csv "$LAB_OUT/old/Bin/Firmware.csv" && index=old
  cmp -s /media/card/Firmware.csv "$KIT/Bin/Firmware.csv" && index=new
  if [ "$image" = "$index" ]; then echo "$image"; return; fi
  if [ "$index" = none ] && [ ! -e /media/card/Firmware.csv ] && [ "$image" != none ]; then
    echo "$image image without index"
    return
  fi
  echo "MIXED: image $image, index $index"
}
# copy EVENTS: sdprep chooses the card and presses Copy; the box it shows ends it.
start_copy() {
  rm -f "$1"
  (cd "$KIT" && window "$LAB_BUILD/sdprep/sdprep" "$1" ComboBoxSearchSD=CARD ButtonGenerateSD) \
    >>"$LAB_OUT/sdprep.out" 2>&1 &
  SDPREP=$!
}
end_copy() {
  wait_for 120 grep -q $'\tbox\t' "$1" 2>/dev/null
  kill -TERM "$SDPREP" 2>/dev/null
  wait "$SDPREP" 2>/dev/null
}

guest_part() {
  modules xhci_pci usb_storage sd_mod vfat nls_ascii nls_cp437 || return 1
  mount_card || { fail "the card appears and mounts"; return 1; }
  local disk
  disk=$(basename "$(card_device)")
  check "the reader's disk $disk is removable" test "$(cat "/sys/block/$disk/removable")" = 1
  wait_for 30 blkid -L SMALL16 >/dev/null && mkdir -p /media/fat16 &&
    mount -t vfat "$(blkid -L SMALL16)" /media/fat16
  say "mounted: $(grep -E '/media/(card|fat16)' /proc/mounts | cut -d' ' -f1-3 | tr '\n' ' ')"

  say "sdprep: choose CARD, Copy"
  local started copied
  start_copy "$LAB_OUT/copy.txt"
  wait_for 60 grep -q 'pressing.ButtonGenerateSD' "$LAB_OUT/copy.txt" 2>/dev/null
  started=$(now)
  end_copy "$LAB_OUT/copy.txt"
  copied=$(now)
  cat "$LAB_OUT/copy.txt"
  check "the card is among the removable drives, and the copy succeeds" grep -q $'\tbox\t.*Success!' "$LAB_OUT/copy.txt"
  check "the card holds the new pair" test "$(card_pair)" = new
  umount /media/card
  check "fsck.fat -n finds the card clean" fsck.fat -n "/dev/$disk"
  mount_card
  local full
  full=$(seconds_between "$started" "$copied")
  say "the copy took $full s"

  say "sdprep: choose SMALL16, Copy"
  (cd "$KIT" && window "$LAB_BUILD/sdprep/sdprep" "$LAB_OUT/fat16.txt" ComboBoxSearchSD=SMALL16 \
    ButtonGenerateSD) >>"$LAB_OUT/sdprep.out" 2>&1 &
  SDPREP=$!
  end_copy "$LAB_OUT/fat16.txt"
  cat "$LAB_OUT/fat16.txt"
  check "the FAT16 card is refused" grep -q $'\tbox\t.*The disk does not have the correct file system' "$LAB_OUT/fat16.txt"
  check "and nothing was written to it" test -z "$(ls /media/fat16)"

  local n fraction pair
  for n in "${!copy_fractions[@]}"; do
    fraction=${copy_fractions[$n]}
    umount /media/card
    note "replug $n"
    wait_for 30 test ! -e "/sys/block/$disk"
    note "reader out $n"
    await_host "replugged $n" 120 && mount_card || { fail "the card comes back"; return 1; }
    disk=$(basename "$(card_device)")
    check "the card holds the old pair before the copy" test "$(card_pair)" = old
    start_copy "$LAB_OUT/unplug-$n.txt"
    wait_for 60 grep -q 'pressing.ButtonGenerateSD' "$LAB_OUT/unplug-$n.txt" 2>/dev/null
    note "unplug $n $(awk -v f="$fraction" -v t="$full" 'BEGIN { printf "%.2f", f * t }')"
    await_host "unplugged $n" 120
    end_copy "$LAB_OUT/unplug-$n.txt"
    say "pulled out at $fraction of the copy: $(grep -o 'box.*' "$LAB_OUT/unplug-$n.txt" | cut -f3-)"
    umount -l /media/card
    wait_for 30 test ! -e "/sys/block/$disk"
    note "plug back $n"
    await_host "plugged back $n" 120 && mount_card || { fail "the card comes back"; return 1; }
    disk=$(basename "$(card_device)")
    pair=$(card_pair)
    say "the card holds: $pair; $(ls /media/card | tr '\n' ' ')"
    check "after the pull at $fraction of the copy, the card holds a pair or an image alone" \
      bash -c "[[ '$pair' == old || '$pair' == new || '$pair' == *' image without index' ]]"
  done
  umount /media/card /media/fat16
}
