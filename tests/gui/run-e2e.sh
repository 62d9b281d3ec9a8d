#!/bin/sh
# Starts a script that drives the real quillmark-app through the accessibility bus, in a virtual X server with
# its own session bus. Usage: run-e2e.sh PATH/TO/quillmark-app [SCRIPT.py] (default: run.py, the home screen
# path); scripts share tests/gui/atspi_driver.py.
set -eu
here="$(cd "$(dirname "$0")" && pwd)"
exec dbus-run-session -- xvfb-run -a -s '-screen 0 1280x1024x24' \
    env QT_QPA_PLATFORM=xcb QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 NO_AT_BRIDGE=0 PYTHONPATH="$here" \
    /usr/bin/python3 "$here/${2:-run.py}" "$1"
