#!/bin/sh
# Runs a command inside a private D-Bus session that has a Secret Service of
# its own (gnome-keyring, unlocked), in a throw-away home, so that tests of the
# secret store never reach the keyring of the person running them.
set -eu
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -m 700 "$tmp/run"
export HOME="$tmp" XDG_DATA_HOME="$tmp/data" XDG_CONFIG_HOME="$tmp/config" XDG_RUNTIME_DIR="$tmp/run"
unset DISPLAY WAYLAND_DISPLAY
# The keyring is created on first unlock with this throw-away password; an
# empty one would make the daemon ask for it in a window.
dbus-run-session -- sh -c '
  printf %s quira-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  exec "$@"' sh "$@"
