"""End to end: one app per settings folder.

quillmark-app runs; a second `quillmark-app photo.jpg` on the same settings hands the photo to it and exits
within a second; the first stamps the photo into the album and shows it in the viewer. A second start while
a run is under way waits behind it; a push message is handed over the same way."""

import json
import os
import subprocess
import time

import pyatspi

from atspi_driver import APP, check, drive, find, finish, fresh_home, press, quillmark, wait_for


def album_files(home):
    album = os.path.join(home, "Pictures", "Quillmark")
    return sorted(f for f in os.listdir(album) if not f.startswith(".")) if os.path.isdir(album) else []


def second_start(env, *args):
    """Runs a second quillmark-app; returns its exit status and how long it took in seconds."""
    began = time.monotonic()
    done = subprocess.run([APP, *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=30)
    return done.returncode, time.monotonic() - began


def main():
    home, env = fresh_home("instance")
    photos = [os.path.join(home, name) for name in ("a.jpg", "b.jpg")]
    for photo in photos:
        subprocess.run(["convert", "-size", "640x480", "plasma:fractal", photo], check=True)

    def steps(app, root):
        wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Preview Stamp"), "the home screen")

        status, seconds = second_start(env, photos[0])
        check(status == 0, "the second start exits with status 0 (%d)" % status)
        check(seconds < 1.0, "the second start exits within a second (%.2f s)" % seconds)
        check(app.poll() is None, "the first app keeps running")
        wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Close"), "the viewer of the first app", timeout=60)
        check(len(album_files(home)) == 1, "the first app stamped the photo into the album (%s)" % album_files(home))
        desktop = pyatspi.Registry.getDesktop(0)
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        check(sum(1 for a in apps if a is not None and a.name == "Quillmark") == 1, "one Quillmark on the bus")

        status, seconds = second_start(env)
        check(status == 0 and seconds < 1.0, "a start without files also ends at once (%d, %.2f s)" % (status, seconds))
        status, seconds = second_start(env, "--push", json.dumps({"type": "message", "title": "Handed over"}))
        check(status == 0 and seconds < 1.0, "a start with a push message ends at once (%d, %.2f s)" % (status, seconds))
        title = wait_for(lambda: quillmark(env, "settings", "get", "getNotificationTitle").strip() == "Handed over"
                         or None, "the push message in the first app", timeout=10)
        check(title is True, "the first app received the push message")
        press(find(root, pyatspi.ROLE_PUSH_BUTTON, "Close"))
        wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Preview Stamp"), "the home screen again")

        # A start while a run is under way: its photo waits behind the run, then is stamped as well.
        status, _ = second_start(env, photos[0])
        status2, _ = second_start(env, photos[1])
        check(status == 0 and status2 == 0, "both later starts handed their photos over")
        wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Close"), "the viewer after the first run", timeout=60)
        press(find(root, pyatspi.ROLE_PUSH_BUTTON, "Close"))
        wait_for(lambda: len(album_files(home)) == 3 or None, "the queued photo stamped after the run", timeout=60)
        check(len(album_files(home)) == 3, "every handed-over photo was stamped (%s)" % album_files(home))

    drive(env, steps)


main()
finish()
