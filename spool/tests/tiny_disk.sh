#!/usr/bin/env bash
# mount DIR | unmount DIR: a 64 KiB tmpfs at DIR for the full-disk test of the spool writer.
# Without the right to mount, nothing is mounted and the test that needs it is skipped.
set -u
cmd=$1 dir=$2
case "$cmd" in
  mount)
    mkdir -p "$dir"
    mountpoint -q "$dir" || mount -t tmpfs -o size=64k tmpfs "$dir" 2>/dev/null ||
      echo "tiny disk: cannot mount a tmpfs at $dir; the full-disk test will be skipped"
    ;;
  unmount)
    mountpoint -q "$dir" && umount "$dir"
    ;;
esac
exit 0
