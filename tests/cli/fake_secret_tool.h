#pragma once
// A keyring stand-in for tests of the session store: a "secret-tool" script to put first on a
// test PATH. One entry is kept in the file $FAKE_KEYRING; every call's arguments are appended to
// "$FAKE_KEYRING.log"; $FAKE_KEYRING_MODE "down" fails every command with a message (no keyring
// service), "clearfail" fails only clear, "storefail" only store.
namespace quelvovpn::test {

inline constexpr const char* kFakeSecretTool = R"(#!/bin/sh
echo "$@" >> "$FAKE_KEYRING.log"
case "$FAKE_KEYRING_MODE" in
  down) echo "Cannot autolaunch D-Bus without X11 \$DISPLAY" >&2; exit 1;;
  clearfail) if [ "$1" = clear ]; then echo "clear refused" >&2; exit 1; fi;;
  storefail) if [ "$1" = store ]; then echo "store refused" >&2; exit 1; fi;;
esac
case "$1" in
  lookup) [ -f "$FAKE_KEYRING" ] || exit 1; cat "$FAKE_KEYRING"; echo;;
  store) cat > "$FAKE_KEYRING";;
  clear) rm -f "$FAKE_KEYRING";;
esac
)";

}  // namespace quelvovpn::test
