"""End to end: the colour editor and the date and time stamp settings in the real quillmark-app.

home screen -> "Font Color" -> the palette's red (picked through its accessible action) -> back: the home
row's swatch is red on screen and a photo stamped afterwards by `quillmark stamp` on the same home has red
stamp text; then home -> "Date & Time Stamp" -> the switch -> back: the home row reads ON."""

import os
import subprocess
import tempfile
import time

import pyatspi

from atspi_driver import (check, failures, find, finish, pixel, press, quillmark, screenshot, showing, start,
                          stop, wait_for)


def red(rgb):
    r, g, b = rgb
    return r > 180 and g < 110 and b < 110


def stamped_red_pixels(env, folder):
    """Stamps a plain grey photo in folder with the command line on env's home; returns how many red pixels
    the stamped copy has."""
    photo = os.path.join(folder, "grey.png")
    out = os.path.join(folder, "stamped")
    os.makedirs(out)
    subprocess.run(["convert", "-size", "800x600", "xc:gray80", photo], check=True)
    quillmark(env, "stamp", "--out", out, photo)
    files = [f for f in os.listdir(out) if not f.startswith(".")]
    check(len(files) == 1, "quillmark stamp wrote one file (%s)" % files)
    data = subprocess.run(["convert", os.path.join(out, files[0]), "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout
    return sum(1 for i in range(0, len(data), 3) if red(tuple(data[i:i + 3])))


def main():
    home = tempfile.mkdtemp(prefix="quillmark-e2e-colour-")
    env = dict(os.environ, QUILLMARK_HOME=home, QUILLMARK_MODEL_IDENTIFIER="Pixel8")
    quillmark(env, "settings", "set", "setShotByName", "Jane Doe")
    before, after = os.path.join(home, "before"), os.path.join(home, "after")
    os.makedirs(before)
    os.makedirs(after)
    check(stamped_red_pixels(env, before) == 0, "before the change a stamped photo has no red")
    app, root = start(env)
    try:
        font = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Font Color"), "the home screen")
        check(font.description == "#000000", "the Font Color row starts black (%s)" % font.description)

        press(font)
        palette = wait_for(lambda: find(root, pyatspi.ROLE_LIST, "Colors"), "the colour editor's palette")
        time.sleep(0.6)
        check(find(root, pyatspi.ROLE_LABEL, "Font Color") is not None, "the editor's title names its target")
        check(find(root, pyatspi.ROLE_LIST, "Recent Colors") is not None, "the recent colours are listed")
        red_swatch = wait_for(lambda: find(palette, pyatspi.ROLE_LIST_ITEM, "Red, #F44336"), "the red swatch")
        press(red_swatch)
        wait_for(lambda: find(root, pyatspi.ROLE_LABEL, "#F44336"), "the current colour to turn red")
        check(True, "the current colour shows the red picked")
        stored = quillmark(env, "settings", "get", "setcolorint").strip()
        check(stored == "4", "the pick is stored at once (setcolorint = %s)" % stored)

        press(wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Back"), "the back button"))
        font = wait_for(lambda: (lambda n: n if n is not None and n.description == "#F44336" else None)(
            find(root, pyatspi.ROLE_PUSH_BUTTON, "Font Color")), "the home row to read red")
        check(True, "the home screen's Font Color row reads #F44336")
        # The row sits below the fold of the settings panel: scroll the panel to its end first.
        for bar in pyatspi.findAllDescendants(root, lambda n: n.getRole() == pyatspi.ROLE_SCROLL_BAR and showing(n)):
            value = bar.queryValue()
            value.currentValue = value.maximumValue
        # Under load the scroll and its repaint can take a while: look again until the swatch shows.
        drawn = False
        end = time.time() + 10
        while not drawn and time.time() < end:
            time.sleep(0.5)
            row = font.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            window = root.getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            if not (window.y <= row.y and row.y + row.height <= window.y + window.height):
                continue
            shot = screenshot(os.path.join(home, "home.png"))
            right = [pixel(shot, x, row.y + row.height // 2)
                     for x in range(row.x + row.width // 2, row.x + row.width)]
            drawn = any(red(p) for p in right)
        check(window.y <= row.y and row.y + row.height <= window.y + window.height, "the row is on screen")
        check(drawn, "the row's swatch is drawn red on screen")

        press(find(root, pyatspi.ROLE_PUSH_BUTTON, "Date & Time Stamp"))
        switch = wait_for(lambda: find(root, pyatspi.ROLE_CHECK_BOX, "Date & Time Stamp"), "the date settings")
        check(not switch.getState().contains(pyatspi.STATE_CHECKED), "the date stamp starts off")
        covered = find(root, pyatspi.ROLE_PUSH_BUTTON, "Stamp Color")
        check(covered is not None and not covered.getState().contains(pyatspi.STATE_SENSITIVE),
              "its rows are disabled while it is off")
        press(switch)
        wait_for(lambda: (lambda n: n if n is not None and n.getState().contains(pyatspi.STATE_SENSITIVE) else None)(
            find(root, pyatspi.ROLE_PUSH_BUTTON, "Stamp Color")), "the rows to be enabled")
        check(True, "switching on enables the rows at once")
        press(wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Back"), "the back button"))
        date = wait_for(lambda: (lambda n: n if n is not None and n.description == "ON" else None)(
            find(root, pyatspi.ROLE_PUSH_BUTTON, "Date & Time Stamp")), "the home row to read ON")
        check(date is not None, "the home screen's date row reads ON")
        stop(app)

        reds = stamped_red_pixels(env, after)
        check(reds > 50, "a photo stamped after the change has red stamp text (%d red pixels)" % reds)
    except Exception as error:  # a failed step ends the run with its reason
        failures.append(str(error))
        print("FAIL " + str(error), flush=True)
    finally:
        stop(app)


main()
finish()
