#!/bin/sh
# Serves the TARNHOLM door on a TCP port without inetd or systemd: socat forks one
# door per connection and gives it the connection as standard input and output.
# socat relays the bytes without decoding telnet, so the door handles telnet itself
# (telnet:stdio).
#
# Settings, all optional: TARNHOLM_LISTEN (port, 2323), TARNHOLM_DIR (where
# WELCOME.ANS and WELCOME.MSG are, /srv/tarnholm), TARNHOLM_BIN (the program).
set -eu

listen=${TARNHOLM_LISTEN:-2323}
dir=${TARNHOLM_DIR:-/srv/tarnholm}
bin=${TARNHOLM_BIN:-/usr/local/bin/tarnholm}

cd "$dir"
export TARNHOLM_PORT1=telnet:stdio
# socat drops a connection at once, with whatever it has not relayed yet, when its
# program exits with a status other than 0: after a selection the caller would miss the
# last line. Nothing here acts on the selection, so the shell reports success instead.
exec socat TCP-LISTEN:"$listen",reuseaddr,fork SYSTEM:"$bin /B38400 /P1; exit 0"
