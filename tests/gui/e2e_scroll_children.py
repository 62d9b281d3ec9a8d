"""End to end: a client that reads the home screen's settings panel while screens are pushed over it.

The panel (a scroll area) lists its viewport and scroll bars as children. A client counts them while the
panel shows, a screen is pushed over the panel, and the client asks for the last child it counted: the app
answers and keeps running. Then the run -> viewer path, repeated, with the client polling the panel's
children all along."""

import os
import subprocess
import threading
import time

import pyatspi

from atspi_driver import APP, check, drive, find, finish, fresh_home, press, showing, wait_for

ROUNDS = 6


def poll_children(panel, stop_event, errors):
    """Reads every child of the panel again and again, as a screen reader walking the tree does."""
    while not stop_event.is_set():
        try:
            count = panel.childCount
            for i in range(count + 1):
                panel.getChildAtIndex(i)
        except Exception as error:  # a vanished object is fine; a dead app is caught by the caller
            errors.append(str(error))
        time.sleep(0.01)


def dismiss_alerts(root):
    """Answers the alerts a run can bring up (the rating prompt) with their cancel button, so the path goes
    on; the message bar, also an alert, has no buttons and is left alone."""
    for _ in range(5):
        button = None
        for answer in ("Remind me later", "Cancel", "OK"):
            button = button or next((b for b in (find(a, pyatspi.ROLE_PUSH_BUTTON, answer) for a in
                                                  pyatspi.findAllDescendants(
                                                      root, lambda n: n.getRole() == pyatspi.ROLE_ALERT and
                                                      showing(n))) if b), None)
        if button is None:
            return
        press(button)
        time.sleep(0.5)


def main():
    home, env = fresh_home("scroll")
    photo = os.path.join(home, "a.jpg")
    subprocess.run(["convert", "-size", "640x480", "plasma:fractal", photo], check=True)

    def steps(app, root):
        preview = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Preview Stamp"), "the home screen")
        panel = wait_for(lambda: find(root, None, "Stamp settings"), "the settings panel")
        counted = panel.childCount
        check(counted >= 2, "the panel lists its viewport and scroll bar (%d children)" % counted)

        press(preview)
        wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Back"), "the stamp preview")
        time.sleep(0.6)  # the slide ends and the covered home screen hides
        last = panel.getChildAtIndex(counted - 1)
        time.sleep(0.2)
        check(app.poll() is None,
              "the app answers for the last counted child after the push (exit status %s)" % app.poll())
        check(panel.childCount == counted, "the panel still lists %d children" % counted)
        press(find(root, pyatspi.ROLE_PUSH_BUTTON, "Back"))
        wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Preview Stamp"), "the home screen again")

        stop_event = threading.Event()
        errors = []
        poller = threading.Thread(target=poll_children, args=(panel, stop_event, errors))
        poller.start()
        try:
            for round_ in range(ROUNDS):
                subprocess.run([APP, photo], env=env, check=True, timeout=30, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
                close = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Close"), "the viewer", timeout=60)
                time.sleep(0.4)
                panel.getChildAtIndex(counted - 1)
                dismiss_alerts(root)
                press(close)
                wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Preview Stamp"), "the home screen")
                # The viewer slides out before it is deleted: the next round must not find its Close.
                wait_for(lambda: None if find(root, pyatspi.ROLE_PUSH_BUTTON, "Close") else True,
                         "the viewer to leave the tree")
                dismiss_alerts(root)
                if app.poll() is not None:
                    break
        finally:
            stop_event.set()
            poller.join()
        check(app.poll() is None,
              "the app survived %d runs under a polling client (exit status %s)" % (ROUNDS, app.poll()))

    drive(env, steps)


main()
finish()
