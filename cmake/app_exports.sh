#!/bin/sh
# app_exports.sh OUT NM OBJECT...: writes the version script of the shipped application library.
# The library exports its entry and every datum that must stay one per process: the static locals
# of inline functions, static members of templates and inline variables (GNU unique), their guard
# variables, thread-local wrappers, and any other weak datum a header defines. Functions, vtables
# and type information stay inside: the same code or table twice is harmless (types compare by
# name), and the program looks up only the entry.
set -eu
out="$1" nm="$2"
shift 2
objects=""
for o in "$@"; do
  case "$o" in *.o) objects="$objects $o" ;; esac  # not the precompiled header
done
{
  echo "{"
  echo "  global:"
  echo "    quelvo_app_main;"
  "$nm" --defined-only $objects |
    awk 'NF == 3 && ($2 == "u" || (($2 == "V" || $2 == "v") && $3 !~ /^_ZT[VIS]/) ||
                     $3 ~ /^_ZT[HW]/) {print "    " $3 ";"}' |
    sort -u
  echo "  local: *;"
  echo "};"
} >"$out.tmp"
mv "$out.tmp" "$out"
