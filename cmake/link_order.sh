#!/bin/sh
# link_order.sh OUT NM ORDER OBJECT...: writes the symbol order of a shipped library: the functions
# a start runs (ORDER), then the names of the types its objects define. Those names are read only
# when an exception or a cast compares types; listed, they come together at the front of the
# read-only data instead of between the strings a start reads, so their pages stay out of memory.
set -eu
out="$1" nm="$2" order="$3"
shift 3
objects=""
for o in "$@"; do
  case "$o" in *.o) objects="$objects $o" ;; esac  # not the precompiled header
done
{
  cat "$order"
  # shellcheck disable=SC2086
  "$nm" --defined-only $objects | awk 'NF == 3 && $3 ~ /^_ZTS/ {print $3}' | sort -u
} >"$out.tmp"
mv "$out.tmp" "$out"
