"""End to end: the credit name editor in the real quillmark-app, driven through the accessibility bus.

home screen -> "Shot By" row -> type a new name -> Save -> the home row reads the new name, and a file stamped
by `quillmark stamp` on the same settings carries it: its pixels match a stamp made with that name set from
the command line, and differ from one made with the old name."""

import os
import subprocess

import pyatspi

from atspi_driver import check, drive, failures, find, finish, fresh_home, press, quillmark, wait_for


def stamped_pixels(env, source, out):
    """Stamps source into the folder out with env's settings; returns the output's raw RGB bytes."""
    os.makedirs(out, exist_ok=True)
    quillmark(env, "stamp", "--out", out, source)
    files = [f for f in os.listdir(out) if not f.startswith(".")]
    check(len(files) == 1, "one stamped file in %s (%s)" % (out, files))
    return subprocess.run(["convert", os.path.join(out, files[0]), "-depth", "8", "rgb:-"], check=True,
                          capture_output=True).stdout


def main():
    home, env = fresh_home("names")
    source = os.path.join(home, "photo.png")
    subprocess.run(["convert", "-size", "800x600", "gradient:white-skyblue", source], check=True)

    def steps(app, root):
        credit = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Shot By"), "the home screen")
        check(credit.description == "Jane Doe", "the credit row reads the stored name (%s)" % credit.description)
        press(credit)
        field = wait_for(lambda: find(root, pyatspi.ROLE_TEXT, "Photographer's name"), "the credit editor")
        text = field.queryText()
        check(text.getText(0, text.characterCount) == "Jane Doe", "the editor shows the stored name")
        field.queryEditableText().setTextContents("Ada Lovelace")
        press(find(root, pyatspi.ROLE_PUSH_BUTTON, "Save"))
        row = wait_for(lambda: (lambda r: r if r is not None and r.description == "Ada Lovelace" else None)(
            find(root, pyatspi.ROLE_PUSH_BUTTON, "Shot By")), "the home row with the new name")
        check(row is not None, "back on the home screen, the credit row reads the new name")
        # The editor slides out, then goes.
        gone = wait_for(lambda: True if find(root, pyatspi.ROLE_TEXT, "Photographer's name") is None else None,
                        "the editor to leave the tree")
        check(gone, "the editor left the tree")

    drive(env, steps)
    if failures:
        return

    stored = quillmark(env, "settings", "get", "setShotByName").strip()
    check(stored == "Ada Lovelace", "the settings store holds the new name (%s)" % stored)
    edited = stamped_pixels(env, source, os.path.join(home, "edited"))
    quillmark(env, "settings", "set", "setShotByName", "Jane Doe")
    old = stamped_pixels(env, source, os.path.join(home, "old"))
    quillmark(env, "settings", "set", "setShotByName", "Ada Lovelace")
    typed = stamped_pixels(env, source, os.path.join(home, "typed"))
    check(edited != old, "the stamp made after the edit differs from one with the old name")
    check(edited == typed, "the stamp made after the edit is the stamp of the new name")


main()
finish()
