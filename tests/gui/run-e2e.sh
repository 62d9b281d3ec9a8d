#!/bin/sh
# Starts the real quillmark-app in a virtual X server with its own session bus and drives it through the
# accessibility bus (tests/gui/run.py). Usage: run-e2e.sh PATH/TO/quillmark-app
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
exec dbus-run-session -- xvfb-run -a -s '-screen 0 1280x1024x24' \
    env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 \
    /usr/bin/python3 "$here/run.py" "$1"
