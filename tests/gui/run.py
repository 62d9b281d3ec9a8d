"""End to end: the real quillmark-app, driven through the accessibility bus as a screen reader would.

launch screen -> home screen -> stamp preview -> back -> More panel, checking the accessible tree and
pixels of a screenshot of the real window on the way; then "Open with" three files."""

import os
import subprocess
import tempfile
import time

import pyatspi

from atspi_driver import (APP, application, start, check, failures, find, finish, pixel, press, screenshot, showing,
                          stop, wait_for)

def open_with_run():
    """quillmark-app a.jpg b.png c.mp4: three stamped files in the album, then the viewer on screen."""
    home = tempfile.mkdtemp(prefix="quillmark-e2e-run-")
    env = dict(os.environ, QUILLMARK_HOME=home)
    subprocess.run([os.path.join(os.path.dirname(APP), "quillmark"), "settings", "set", "setShotByName",
                    "Jane Doe"], env=env, check=True, stdout=subprocess.DEVNULL)
    inputs = os.path.join(home, "inputs")
    os.makedirs(inputs)
    a, b, c = (os.path.join(inputs, name) for name in ("a.jpg", "b.png", "c.mp4"))
    subprocess.run(["convert", "-size", "640x480", "plasma:fractal", a], check=True)
    subprocess.run(["convert", "-size", "300x400", "gradient:red-blue", b], check=True)
    subprocess.run(["ffmpeg", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=duration=1:size=320x240:rate=15",
                    "-pix_fmt", "yuv420p", c], check=True)
    original = open(a, "rb").read()
    app, root = start(env, a, b, c)
    try:
        wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Close"), "the viewer", timeout=60)
        album = os.path.join(home, "Pictures", "Quillmark")
        files = sorted(f for f in os.listdir(album) if not f.startswith("."))
        check(len(files) == 3, "three stamped files in the album (%s)" % files)
        check(sorted(os.path.splitext(f)[1] for f in files) == [".jpg", ".mp4", ".png"],
              "each kept its kind (JPEG, PNG, MP4)")
        check(open(a, "rb").read() == original, "the original is untouched")
        counter = find(root, pyatspi.ROLE_LABEL, "1 of 2")
        check(counter is not None, "the viewer shows the first of the two stamped photos")
    finally:
        stop(app)


def main():
    home = tempfile.mkdtemp(prefix="quillmark-e2e-")
    env = dict(os.environ, QUILLMARK_HOME=home, QUILLMARK_MODEL_IDENTIFIER="Pixel8")
    subprocess.run([os.path.join(os.path.dirname(APP), "quillmark"), "settings", "set", "setShotByName",
                    "Jane Doe"], env=env, check=True, stdout=subprocess.DEVNULL)
    app, root = start(env)
    try:
        check(True, "the app joined the accessibility bus")
        preview_row = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Preview Stamp"),
                               "the home screen")
        check(True, "the launch screen moved on to the home screen")
        credit = find(root, pyatspi.ROLE_PUSH_BUTTON, "Shot By")
        check(credit is not None and credit.description == "Jane Doe",
              "the credit row reads the name the command line stored")
        tabs = pyatspi.findAllDescendants(root, lambda n: n.getRole() == pyatspi.ROLE_PAGE_TAB and showing(n))
        check([t.name for t in tabs] == ["Camera", "Gallery", "Setting", "More"],
              "the bottom bar is four page tabs (%s)" % [t.name for t in tabs])

        press(preview_row)
        back = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Back"), "the stamp preview")
        time.sleep(0.6)
        check(find(root, pyatspi.ROLE_LABEL, "Preview") is not None, "the stamp preview screen is open")
        stamp = wait_for(lambda: find(root, None, "Stamp"), "the stamp overlay")
        extents = stamp.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        check(extents.width > 100 and extents.height > 10, "the stamp overlay has a size on screen")
        shot = screenshot(os.path.join(home, "preview.png"))
        window = root.getChildAtIndex(0).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        dark = pixel(shot, window.x + 20, window.y + 120)
        check(max(dark) < 40, "the preview stage is dark above the picture (%s)" % (dark,))
        inside = [pixel(shot, extents.x + dx, extents.y + extents.height // 2)
                  for dx in range(2, extents.width - 2, 3)]
        check(any(max(p) < 60 for p in inside), "black stamp text is drawn inside the overlay's frame")

        press(back)
        wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Preview Stamp"), "the home screen again")
        time.sleep(0.5)
        check(find(root, pyatspi.ROLE_PUSH_BUTTON, "Back") is None, "the popped screen left the tree")

        more = find(root, pyatspi.ROLE_PAGE_TAB, "More")
        press(more)
        version = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Version"), "the More panel")
        check(version.description == "1.0.0", "the version row shows the version")
        check(find(root, pyatspi.ROLE_PUSH_BUTTON, "Send An Error") is not None, "the More panel lists its rows")
        check(find(root, pyatspi.ROLE_PUSH_BUTTON, "Preview Stamp") is None, "the settings panel is hidden")
        stop(app)
        open_with_run()
    except Exception as error:  # a failed step ends the run with its reason
        failures.append(str(error))
        print("FAIL " + str(error), flush=True)
    finally:
        stop(app)


main()
finish()
