#!/usr/bin/env bash
# ./dev bench [name...]: runs tools/bench-<name>.sh for each name given, or every bench.
# Each bench prints its figures; none of them asserts a time.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for f in "$here"/bench-*.sh; do n=$(basename "$f" .sh); names+=("${n#bench-}"); done
fi
for n in "${names[@]}"; do
  [ -f "$here/bench-$n.sh" ] || { echo "no bench named $n" >&2; exit 2; }
  echo "== bench $n"
  bash "$here/bench-$n.sh"
done
