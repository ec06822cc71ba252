#!/usr/bin/env bash
# Start-up benchmark of the window under Xvfb, in a D-Bus session of its own.
#   bench/startup/run.sh [RUNS]     (after a build: build/quillory, build/bench/startup/startup-bare)
set -euo pipefail
cd "$(dirname "$0")/../.."
exec xvfb-run -a -s "-screen 0 1920x1080x24 -nolisten tcp" \
    dbus-run-session -- node bench/startup/startup.js "$@"
