"""What the end-to-end scripts share: finding the real quillmark-app on the accessibility bus, pressing its
controls, screenshots of the virtual screen, and a tally of checks. A script calls `finish()` last."""

import os
import subprocess
import sys
import tempfile
import time

import pyatspi

APP = sys.argv[1]
DEADLINE = 60.0  # generous: under a parallel test run the app can take long to start
failures = []


def check(condition, what):
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures.append(what)


def wait_for(find, what, timeout=DEADLINE):
    end = time.time() + timeout
    while time.time() < end:
        found = find()
        if found is not None:
            return found
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        child = desktop.getChildAtIndex(i)
        if child is not None and child.name == "Quillmark":
            return child
    return None


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def find(root, role, name):
    """The first showing node with this role (any role when None) and name below root; None also while the
    tree changes under the search (a screen closing), so that a waiting caller looks again."""
    try:
        matches = pyatspi.findAllDescendants(
            root, lambda n: (role is None or n.getRole() == role) and n.name == name and showing(n))
    except Exception:
        return None
    return matches[0] if matches else None


def press(node):
    action = node.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("Press", "press", "click", "Toggle"):
            action.doAction(i)
            return
    action.doAction(0)


def screenshot(path):
    subprocess.run(["import", "-window", "root", path], check=True)
    out = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    info = subprocess.run(["identify", "-format", "%w %h", path], check=True, capture_output=True, text=True)
    width, height = (int(v) for v in info.stdout.split())
    return width, height, out


def pixel(shot, x, y):
    width, _, data = shot
    i = (y * width + x) * 3
    return tuple(data[i:i + 3])


def stop(app):
    app.terminate()
    try:
        app.wait(5)
    except subprocess.TimeoutExpired:
        app.kill()


def quillmark(env, *args):
    """Runs the command-line program next to the app (settings, stamps) with env."""
    return subprocess.run([os.path.join(os.path.dirname(APP), "quillmark"), *args], env=env, check=True,
                          capture_output=True, text=True).stdout


def registry_ready():
    """True once the session's accessibility registry answers: an app started before it is up may never be
    listed."""
    try:
        pyatspi.Registry.getDesktop(0).childCount
        return True
    except Exception:
        return None


def start(env, *args):
    """Starts the app with env and args; returns the process and its accessible application. Now and then
    the accessibility bus of a fresh virtual session never lists a new application, so an app that has not
    joined it after 20 s is started once more."""
    wait_for(registry_ready, "the accessibility registry")
    for attempt in (1, 2):
        app = subprocess.Popen([APP, *args], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            return app, wait_for(application, "the app on the accessibility bus", timeout=20)
        except AssertionError:
            stop(app)
            if attempt == 2:
                raise
            print("note: the app did not join the accessibility bus in 20 s; starting it again", flush=True)


def fresh_home(name):
    """A new settings folder for the script `name` and the environment that uses it (a Pixel 8, credit name
    "Jane Doe"); returns (home, env)."""
    home = tempfile.mkdtemp(prefix="quillmark-e2e-%s-" % name)
    env = dict(os.environ, QUILLMARK_HOME=home, QUILLMARK_MODEL_IDENTIFIER="Pixel8")
    quillmark(env, "settings", "set", "setShotByName", "Jane Doe")
    return home, env


def drive(env, steps, *args):
    """Starts the app with env and args and runs steps(app, root); a failed step ends the run and its reason
    is recorded as a failure. The app is stopped in any case."""
    app = None
    try:
        app, root = start(env, *args)
        steps(app, root)
    except Exception as error:  # a failed step ends the run with its reason
        failures.append(str(error))
        print("FAIL " + str(error), flush=True)
    finally:
        if app is not None:
            stop(app)


def finish():
    """Prints the tally and exits non-zero when a check failed."""
    print("%d checks failed" % len(failures) if failures else "all checks passed", flush=True)
    sys.exit(1 if failures else 0)
