# Sourced by fuzz/run, fuzz/replay and fuzz/explore: where things are, which harnesses exist,
# how they are built and the limits every run has.
#   QUELVO_FUZZ_BUILD  the build folder (build/fuzz; scripts/test uses build/sanitize)
#   QUELVO_FUZZ_OUT    exploration's work copies, findings and logs: outside the source tree
#                      (${TMPDIR:-/tmp}/quelvo-fuzz), so nothing found is ever read as a seed
#                      until it is copied into fuzz/corpus on purpose
# Each harness's corpus is one archive, fuzz/corpus/NAME.tar.xz (its inputs, each named by its
# SHA-1 as libFuzzer names them), so the tree holds a file a harness, not tens of thousands.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${QUELVO_FUZZ_BUILD:-$root/build/fuzz}
out=${QUELVO_FUZZ_OUT:-${TMPDIR:-/tmp}/quelvo-fuzz}

# fuzz_names [NAMES...]: prints the names given, each checked, or every harness.
fuzz_names() {
  if [[ $# -eq 0 ]]; then
    local source
    for source in "$root"/fuzz/*.cpp; do basename "$source" .cpp; done
    return
  fi
  local name
  for name in "$@"; do
    [[ -f $root/fuzz/$name.cpp ]] || { echo "fuzz: no harness fuzz/$name.cpp" >&2; return 2; }
    echo "$name"
  done
}

# fuzz_build NAMES...: configures the build when needed and builds those harnesses, unless
# QUELVO_FUZZ_NO_BUILD is set.
fuzz_build() {
  [[ -n ${QUELVO_FUZZ_NO_BUILD:-} ]] && return 0
  "$root/fuzz/configure" "$build"
  local targets=() name output
  for name in "$@"; do targets+=("fuzz_$name"); done
  if ! output=$(cmake --build "$build" --target "${targets[@]}" -- -j"${QUELVO_FUZZ_BUILD_JOBS:-4}" 2>&1); then
    printf '%s\n' "$output" | tail -n 40 >&2
    echo "fuzz: build failed" >&2
    return 1
  fi
}

# fuzz_require_coverage: fails on a build without the libraries' coverage instrumentation (the
# sanitize preset's, which only replays): exploring there would be blind.
fuzz_require_coverage() {
  if grep -q '^QUELVO_FUZZ_COVERAGE:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
    echo "fuzz: $build has no coverage instrumentation (it only replays): explore in build/fuzz" >&2
    return 2
  fi
}

# fuzz_limits: for the calling shell. A 1 MiB stack: a recursion over outside data overflows at
# a few thousand levels, so small inputs show it. Leaks are findings; a failed allocation is an
# answer the code must handle, not a crash.
fuzz_limits() {
  ulimit -s "${QUELVO_FUZZ_STACK_KB:-1024}"
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
}

# libFuzzer's limits, the same for exploring and replaying: one input may take at most 10 s.
fuzz_flags=(-timeout=10 -rss_limit_mb=2560)

# fuzz_report LOG: the lines of a failed run's log that say what went wrong.
fuzz_report() {
  grep -E '^(==[0-9]+==ERROR|SUMMARY|.*runtime error|.*check failed|ALARM|artifact_prefix|Test unit written)' "$1" \
    | head -n 8 >&2 || true
}

# fuzz_unpack NAME DIR: the inputs of NAME's corpus into DIR (emptied first). Fails when the
# harness has no corpus.
fuzz_unpack() {
  local archive=$root/fuzz/corpus/$1.tar.xz
  [[ -f $archive ]] || { echo "fuzz: no corpus fuzz/corpus/$1.tar.xz" >&2; return 1; }
  rm -rf "$2" && mkdir -p "$2" && tar -xJf "$archive" -C "$2"
}

# fuzz_pack NAME DIR: DIR's files become NAME's corpus, written the same way for the same inputs
# (sorted, no owners or times), so an unchanged corpus leaves the archive unchanged.
fuzz_pack() {
  local archive=$root/fuzz/corpus/$1.tar.xz
  (cd "$2" && find . -maxdepth 1 -type f -printf '%P\n' | LC_ALL=C sort |
    tar --create --file=- --no-recursion --files-from=- --owner=0 --group=0 --numeric-owner \
      --mtime=@0 --mode=a+r,u+w,go-w --format=gnu | xz -9 --threads=1 >"$archive.tmp") &&
    mv "$archive.tmp" "$archive"
}
