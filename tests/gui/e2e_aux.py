"""End to end: a push message that starts the app, then the feedback screen from the More panel.

quillmark-app --push '{"type":"message",...}' -> the home screen shows the message's alert -> OK -> More ->
Send An Error -> a too short message is refused with the bar's message and kept -> Back -> the More panel."""

import json
import time

import pyatspi

from atspi_driver import check, drive, find, finish, fresh_home, press, quillmark, wait_for


def main():
    _, env = fresh_home("aux")
    push = json.dumps({"type": "message", "title": "New fonts are in"})

    def steps(app, root):
        alert = wait_for(lambda: find(root, pyatspi.ROLE_ALERT, "Quillmark"), "the push message's alert")
        check(find(alert, pyatspi.ROLE_LABEL, "New fonts are in") is not None, "the alert shows the message's title")
        press(find(alert, pyatspi.ROLE_PUSH_BUTTON, "OK"))
        wait_for(lambda: None if find(root, pyatspi.ROLE_ALERT, "Quillmark") else True, "the alert to close")
        stored = quillmark(env, "settings", "get", "setnotificationBool").strip()
        check(stored in ("false", "0", ""), "the message is acted on once (setnotificationBool: %r)" % stored)

        press(find(root, pyatspi.ROLE_PAGE_TAB, "More"))
        press(wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Send An Error"), "the More panel"))
        field = wait_for(lambda: find(root, None, "Message"), "the feedback screen")
        time.sleep(0.5)
        field.queryEditableText().setTextContents("too short")
        press(find(root, pyatspi.ROLE_PUSH_BUTTON, "Send"))
        refusals = ("Please enter minimum 12 characters.", "Internet connection is not available")
        bar = wait_for(lambda: next((a for a in (find(root, pyatspi.ROLE_ALERT, r) for r in refusals) if a), None),
                       "the refusal in the message bar")
        check(bar.name in refusals, "a short message is refused (%s)" % bar.name)
        check(field.queryText().getText(0, -1) == "too short", "the message stays in the field")

        press(find(root, pyatspi.ROLE_PUSH_BUTTON, "Back"))
        version = wait_for(lambda: find(root, pyatspi.ROLE_PUSH_BUTTON, "Version"), "the More panel again")
        check(version is not None, "back on the home screen's More panel")
        time.sleep(0.5)
        check(find(root, None, "Message") is None, "the feedback screen left the tree")

    drive(env, steps, "--push", push)


main()
finish()
