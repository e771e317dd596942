#!/bin/sh
# app_exports.sh OUT NM PEER... -- OBJECT...: writes the version script of the shipped application
# library. The library exports its entry and, of the data that must stay one per process (the
# static locals of inline functions, static members of templates and inline variables, their guard
# variables, thread-local wrappers, any other weak datum a header defines), those a peer library
# of the same process also names: a datum no other module defines or uses has one copy anyway, and
# stays inside with the functions, vtables and type information (the same code or table twice is
# harmless, types compare by name).
set -eu
export LC_ALL=C  # sort and comm must agree on the order
out="$1" nm="$2"
shift 2
peers=""
while [ "$#" -gt 0 ] && [ "$1" != "--" ]; do
  peers="$peers $1"
  shift
done
[ "$#" -gt 0 ] && shift
objects=""
for o in "$@"; do
  case "$o" in *.o) objects="$objects $o" ;; esac  # not the precompiled header
done
named="$out.peers"
# shellcheck disable=SC2086
"$nm" -D $peers | awk '{print $NF}' | sort -u >"$named"
{
  echo "{"
  echo "  global:"
  echo "    quelvo_app_main;"
  # shellcheck disable=SC2086
  "$nm" --defined-only $objects |
    awk 'NF == 3 && ($2 == "u" || (($2 == "V" || $2 == "v") && $3 !~ /^_ZT[VIS]/) ||
                     $3 ~ /^_ZT[HW]/) {print $3}' |
    sort -u | comm -12 - "$named" | sed 's/.*/    &;/'
  echo "  local: *;"
  echo "};"
} >"$out.tmp"
rm -f "$named"
mv "$out.tmp" "$out"
