"""End to end: the position editor in the real quillmark-app, driven through the accessibility bus.

home screen -> "Stamp Size" -> the stamp's size slider to 80 % -> Save -> the home row reads "80 %", and a photo
stamped with the same settings carries a stamp 80/50 as wide as before."""

import os
import subprocess
import tempfile
import time

import pyatspi

from atspi_driver import check, failures, find, finish, press, quillmark, start, stop, wait_for


def stamp_width(env, home, name):
    """Stamps a plain grey photo into a folder of its own and returns the width of what the stamp changed."""
    folder = os.path.join(home, name)
    os.makedirs(folder)
    photo = os.path.join(folder, "grey.png")
    subprocess.run(["convert", "-size", "1200x800", "xc:#808080", photo], check=True)
    out = os.path.join(folder, "out")
    quillmark(env, "stamp", "--out", out, photo)
    stamped = os.path.join(out, sorted(os.listdir(out))[0])
    # The changed pixels' bounding box, from a difference with the original.
    box = subprocess.run(["convert", stamped, photo, "-compose", "difference", "-composite", "-threshold", "3%",
                          "-format", "%@", "info:"], check=True, capture_output=True, text=True).stdout
    return int(box.split("x")[0])


def main():
    home = tempfile.mkdtemp(prefix="quillmark-e2e-position-")
    env = dict(os.environ, QUILLMARK_HOME=home, QUILLMARK_MODEL_IDENTIFIER="Pixel8")
    quillmark(env, "settings", "set", "setShotByName", "Jane Doe")
    quillmark(env, "settings", "set", "setShowOnboarding", "true")
    before = stamp_width(env, home, "before")
    app, root = start(env)
    try:
        row = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Stamp Size"), "the home screen")
        check(row.description == "50 %", "the home row reads the first-launch size (%s)" % row.description)
        press(row)
        slider = wait_for(lambda: find(root, pyatspi.ROLE_SLIDER, "Stamp Size"), "the size slider")
        time.sleep(0.6)
        check(find(root, pyatspi.ROLE_LABEL, "Stamp Size") is not None, "the editor's title is Stamp Size")
        value = slider.queryValue()
        check(abs(value.currentValue - 5000) < 1, "the slider stands at 50 %% (%s)" % value.currentValue)
        value.currentValue = 8000
        wait_for(lambda: find(root, pyatspi.ROLE_LABEL, "80 %"), "the value label at 80 %")
        check(True, "the value label follows the slider")
        press(wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Save"), "the Save button"))
        row = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Stamp Size"), "the home screen again")
        wait_for(lambda: row.description == "80 %" or None, "the home row at 80 %", timeout=5)
        check(row.description == "80 %", "the home row reads the new size")
    finally:
        stop(app)
    stored = quillmark(env, "settings", "get", "setStampSliderValue").strip()
    check(stored.endswith("80"), "the store holds 80 (%s)" % stored)
    after = stamp_width(env, home, "after")
    check(abs(after / before - 80 / 50) < 0.08,
          "a stamped photo's stamp grew from %d to %d pixels, as 80 %% to 50 %%" % (before, after))


try:
    main()
except Exception as error:  # a failed step ends the run with its reason
    failures.append(str(error))
    print("FAIL " + str(error), flush=True)
finish()
