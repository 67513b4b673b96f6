#!/bin/sh
# own_home.sh COMMAND [ARG...]: runs a test with a home folder of its own, empty and removed
# afterwards, so no test reads or writes the home of whoever runs the suite.
home="$(mktemp -d "${TMPDIR:-/tmp}/glyphmill-test-home.XXXXXX")" || exit 1
HOME="$home"
XDG_CONFIG_HOME="$home/.config"
XDG_DATA_HOME="$home/.local/share"
XDG_CACHE_HOME="$home/.cache"
XDG_STATE_HOME="$home/.local/state"
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_STATE_HOME
status=0
"$@" || status=$?
rm -rf "$home"
exit "$status"
