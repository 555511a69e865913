#!/usr/bin/env bash
# Runs a test program with an X display: the current one, or a virtual one.
if [ -n "${DISPLAY:-}" ]; then
  exec "$@"
fi
# -noreset: no server reset between the clients of one program.
exec xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$@"
