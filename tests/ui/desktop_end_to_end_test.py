#!/usr/bin/python3
"""Runs the built `pictavor` on a real X server (Xvfb) inside a private D-Bus
session, drives it as an assistive tool would over the accessibility bus,
closes it as a window manager does, and checks what it wrote, what it said
about the run and where it left the focus.

Usage: desktop_end_to_end_test.py PICTAVOR_BINARY PICTAVOR_CONVERT_BINARY
Exit status 77 (skipped) when the X server or the accessibility tools are
missing; 0 when every check passed; 1 otherwise.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77
SESSION_MARK = "PICTAVOR_E2E_SESSION"


def skip(why):
    print(f"SKIPPED: {why}")
    sys.exit(SKIP)


def fail(why):
    print(f"FAILED: {why}")
    sys.exit(1)


def wait_until(what, condition, seconds=20.0):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.1)
    fail(f"timed out after {seconds:.0f} s waiting for {what}")


def start_xvfb():
    if shutil.which("Xvfb") is None:
        skip("Xvfb is not installed")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 15
    while time.monotonic() < deadline and not number.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        skip("Xvfb could not start")
    return server, ":" + number.decode().strip()


def write_images(folder, count):
    from PIL import Image
    for i in range(count):
        Image.new("RGB", (8 + i, 5), (200, 40 * i, 90)).save(os.path.join(folder, f"shot{i}.bmp"))


def write_photo_with_position(path):
    """A JPEG whose EXIF holds a camera and a GPS position."""
    from PIL import Image
    picture = Image.new("RGB", (24, 16), (30, 120, 200))
    exif = picture.getexif()
    exif[0x010F] = "Pictavor Cam"
    gps = exif.get_ifd(0x8825)
    gps[1] = "N"
    gps[2] = (52.0, 31.0, 12.34)
    gps[3] = "E"
    gps[4] = (13.0, 24.0, 56.78)
    picture.save(path, exif=exif, quality=90)


def tree_bytes(root):
    """Every file below root by its relative path, with its bytes."""
    files = {}
    for folder, _, names in os.walk(root):
        for name in names:
            path = os.path.join(folder, name)
            with open(path, "rb") as f:
                files[os.path.relpath(path, root)] = f.read()
    return files


def press_key(display_name, keysym_name):
    """Presses and releases a key as the keyboard does, into the focused window."""
    from Xlib import X, XK, display
    from Xlib.ext import xtest
    conn = display.Display(display_name)
    code = conn.keysym_to_keycode(XK.string_to_keysym(keysym_name))
    xtest.fake_input(conn, X.KeyPress, code)
    xtest.fake_input(conn, X.KeyRelease, code)
    conn.sync()
    conn.close()


def find_app(desktop, pid):
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue
    return None


def has_role(acc, role):
    """Whether acc has the role named as AT-SPI used to name it ("push button"):
    compared by the role itself, since newer AT-SPI names some roles anew
    (a push button is a "button" there)."""
    import pyatspi
    return acc.getRole() == getattr(pyatspi, "ROLE_" + role.upper().replace(" ", "_"))


def find(root, role, name):
    """The first showing accessible of the role and name below root."""
    import pyatspi
    def match(acc):
        try:
            return (has_role(acc, role) and acc.name == name
                    and acc.getState().contains(pyatspi.STATE_SHOWING))
        except Exception:
            return False
    return pyatspi.findDescendant(root, match)


def find_prefix(root, role, prefix):
    """The first showing accessible of the role whose name starts with prefix."""
    import pyatspi
    def match(acc):
        try:
            return (has_role(acc, role) and (acc.name or "").startswith(prefix)
                    and acc.getState().contains(pyatspi.STATE_SHOWING))
        except Exception:
            return False
    return pyatspi.findDescendant(root, match)


def focused(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_FOCUSED)


def sensitive(acc):
    import pyatspi
    return acc.getState().contains(pyatspi.STATE_SENSITIVE)


def labelled_by(acc):
    import pyatspi
    for relation in acc.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            return [relation.getTarget(i).name for i in range(relation.getNTargets())]
    return []


def main_window(conn, pid):
    """The program's top-level X window, or None."""
    from Xlib import X
    pid_atom = conn.intern_atom("_NET_WM_PID")
    for window in conn.screen().root.query_tree().children:
        prop = window.get_full_property(pid_atom, X.AnyPropertyType)
        if prop is not None and pid in prop.value and window.get_wm_name() == "Pictavor":
            return window
    return None


def give_keyboard_focus(display_name, pid):
    """Gives the program's window the keyboard focus, as a window manager does
    when the user clicks it; the window then becomes the active one."""
    from Xlib import X, display
    conn = display.Display(display_name)
    window = main_window(conn, pid)
    if window is not None:
        window.set_input_focus(X.RevertToParent, X.CurrentTime)
        conn.sync()
    conn.close()
    return window is not None


def close_like_a_window_manager(display_name, pid):
    """Sends WM_DELETE_WINDOW to the program's top-level window, as a window
    manager does when the user presses the close box."""
    from Xlib import X, display, protocol
    conn = display.Display(display_name)
    protocols = conn.intern_atom("WM_PROTOCOLS")
    delete = conn.intern_atom("WM_DELETE_WINDOW")
    for window in [main_window(conn, pid)]:
        if window is None:
            continue
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event)
        conn.sync()  # a round trip: the server has delivered the event
        conn.close()
        return True
    conn.close()
    return False


def run_program(binary, env, arguments=()):
    return subprocess.Popen([binary, *arguments], env=env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT)


def main():
    if len(sys.argv) != 3:
        fail("usage: desktop_end_to_end_test.py PICTAVOR_BINARY PICTAVOR_CONVERT_BINARY")
    binary = os.path.abspath(sys.argv[1])
    converter = os.path.abspath(sys.argv[2])
    try:
        import pyatspi  # noqa: F401
        import Xlib  # noqa: F401
        import PIL  # noqa: F401
    except ImportError as missing:
        skip(f"python module missing: {missing.name}")
    if os.environ.get(SESSION_MARK) is None:
        if shutil.which("dbus-run-session") is None:
            skip("dbus-run-session is not installed")
        env = dict(os.environ, **{SESSION_MARK: "1"})
        os.execvpe("dbus-run-session",
                   ["dbus-run-session", "--", sys.executable, __file__, binary, converter], env)

    import pyatspi
    server, display_name = start_xvfb()
    work = tempfile.mkdtemp(prefix="pictavor-e2e-")
    program = None
    try:
        config = os.path.join(work, "config")
        source = os.path.join(work, "in")
        destination = os.path.join(work, "out")
        os.makedirs(source)
        write_images(source, 3)
        with open(os.path.join(source, "readme.txt"), "w") as note:
            note.write("not a picture")
        env = dict(os.environ, DISPLAY=display_name, XDG_CONFIG_HOME=config,
                   QT_ACCESSIBILITY="1", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                   XDG_RUNTIME_DIR=work)
        env.pop("QT_QPA_PLATFORM", None)
        env.pop("WAYLAND_DISPLAY", None)
        desktop = pyatspi.Registry.getDesktop(0)

        # First start: type the folders, convert, close.
        program = run_program(binary, env)
        app = wait_until("the program on the accessibility bus",
                         lambda: find_app(desktop, program.pid))
        source_box = wait_until("the Source Folder box", lambda: find(app, "text", "Source Folder path"))
        dest_box = find(app, "text", "Destination Folder path")
        convert = find(app, "push button", "Convert")
        cancel = find(app, "push button", "Cancel")
        progress = find(app, "progress bar", "Progress")
        frame = find(app, "frame", "Pictavor")
        for acc, what in ((dest_box, "Destination Folder box"), (convert, "Convert"),
                          (cancel, "Cancel"), (progress, "progress bar"), (frame, "window")):
            if acc is None:
                fail(f"no accessible {what}")
        for name in ("Choose Source Folder", "Choose Destination Folder", "About...",
                     "Navigate to the source folder", "Navigate to the destination folder"):
            if find(app, "push button", name) is None:
                fail(f"no accessible button {name!r}")
        format_box = find(app, "combo box", "Remain Original Format")
        if format_box is None or labelled_by(format_box) != ["Destination Format:"]:
            fail("the format combo box is not labelled by 'Destination Format:'")
        if sensitive(cancel) or not sensitive(convert):
            fail("the control panel does not start idle")

        # The title bars are buttons named by their titles that fold and
        # unfold their panels, with their expanded state.
        for title in ("Source Folder", "Destination Folder"):
            bar = find(app, "toggle button", title) or find(app, "push button", title)
            if bar is None:
                fail(f"no accessible title bar {title!r}")
            states = bar.getState()
            if not (states.contains(pyatspi.STATE_EXPANDABLE)
                    and states.contains(pyatspi.STATE_EXPANDED)
                    and states.contains(pyatspi.STATE_FOCUSABLE)):
                fail(f"the title bar {title!r} is not a focusable, expanded, expandable button")
        bar = find(app, "toggle button", "Destination Folder") or find(
            app, "push button", "Destination Folder")
        print(f"title bars are exposed as {bar.getRoleName()!r}")
        action = bar.queryAction()
        names = [action.getName(i) for i in range(action.nActions)]
        toggle = names.index("Toggle") if "Toggle" in names else 0
        action.doAction(toggle)
        wait_until("the Destination Folder panel to fold",
                   lambda: not bar.getState().contains(pyatspi.STATE_EXPANDED))
        action.doAction(toggle)
        wait_until("the Destination Folder panel to unfold",
                   lambda: bar.getState().contains(pyatspi.STATE_EXPANDED))
        dest_box = wait_until("the Destination Folder box again",
                              lambda: find(app, "text", "Destination Folder path"))

        source_box.queryEditableText().setTextContents(source)
        dest_box.queryEditableText().setTextContents(destination)
        # Pressed as a keyboard user does: with the focus on the button.
        wait_until("the window to take the keyboard",
                   lambda: give_keyboard_focus(display_name, program.pid))
        convert.queryComponent().grabFocus()
        wait_until("the focus on Convert", lambda: focused(convert))
        convert.queryAction().doAction(0)
        expected = [f"shot{i}.bmp" for i in range(3)]
        wait_until("the converted files",
                   lambda: os.path.isdir(destination)
                   and sorted(os.listdir(destination)) == expected)
        wait_until("the control panel to return to idle",
                   lambda: sensitive(convert) and not sensitive(cancel))
        bar = progress.queryValue()
        if bar.currentValue != bar.maximumValue or bar.maximumValue < 3:
            fail(f"the bar is not full after the run: {bar.currentValue} of {bar.maximumValue}")
        # The focus comes back to Convert, never into a folder box with its
        # text selected (a Space would then replace the folder).
        wait_until("the focus back on Convert", lambda: focused(convert))
        if focused(source_box) or source_box.queryText().getNSelections() != 0:
            fail("the run left the focus in the Source Folder box")

        # The run says what happened and lists the file it could not convert.
        line = wait_until("the run's summary line", lambda: find_prefix(app, "label", "Converted"))
        if line.name != "Converted 3 of 4 files; 1 could not be converted":
            fail(f"the summary line says {line.name!r}")
        details = find(app, "push button", "Details...")
        if details is None:
            fail("no Details... button after a run with a failed file")
        details.queryAction().doAction(0)
        listed = wait_until("the list of failed files",
                            lambda: find(app, "list item", "readme.txt: not an image"))
        report = listed
        while report is not None and not has_role(report, "dialog"):
            report = report.parent
        if report is None:
            fail("the failed files are not listed in a window of their own")
        find(report, "push button", "Close").queryAction().doAction(0)
        wait_until("the list to close",
                   lambda: not report.getState().contains(pyatspi.STATE_SHOWING))

        from PIL import Image
        for name in expected:
            with Image.open(os.path.join(destination, name)) as picture:
                picture.load()

        if not wait_until("the window to close", lambda: close_like_a_window_manager(
                display_name, program.pid)):
            fail("no window to close")
        try:
            status = program.wait(timeout=20)
        except subprocess.TimeoutExpired:
            fail("the program did not end after its window was closed")
        if status != 0:
            fail(f"exit status {status} after a normal close:\n{program.stdout.read().decode()}")

        hive = os.path.join(config, "Brenholt", "Pictavor.reg")
        with open(hive, encoding="utf-8-sig") as f:
            text = f.read()
        for needle in (f'"SourcePath"="{source}"', f'"DestPath"="{destination}"',
                       '"MainFrameWindowPlacement"=hex:2c,00,00,00'):
            if needle not in text:
                fail(f"the settings file lacks {needle!r}")

        # Second start: the folders are back. A subfolder and a photo with a
        # position are added, one earlier output is changed by hand; the run
        # includes subfolders, skips existing files and removes the location.
        os.makedirs(os.path.join(source, "sub"))
        write_images(os.path.join(source, "sub"), 1)
        write_photo_with_position(os.path.join(source, "gps.jpg"))
        with open(os.path.join(destination, "shot1.bmp"), "wb") as edited:
            edited.write(b"edited by hand")
        before_run = os.path.join(work, "out-before")
        shutil.copytree(destination, before_run)
        program = run_program(binary, env)
        app = wait_until("the program's second start", lambda: find_app(desktop, program.pid))
        source_box = wait_until("the Source Folder box", lambda: find(app, "text", "Source Folder path"))
        shown = source_box.queryText().getText(0, -1)
        if shown != source:
            fail(f"the second start shows {shown!r} as the source folder")
        subfolders = find(app, "check box", "Include subfolders")
        location = find(app, "check box", "Remove location (GPS)")
        existing = find(app, "combo box", "Replace")
        for acc, what in ((subfolders, "Include subfolders"), (location, "Remove location (GPS)"),
                          (existing, "When a file exists")):
            if acc is None:
                fail(f"no accessible {what!r}")
        if labelled_by(existing) != ["When a file exists:"]:
            fail("the existing-file choice is not labelled by 'When a file exists:'")
        subfolders.queryAction().doAction(0)
        location.queryAction().doAction(0)
        wait_until("the boxes to be ticked",
                   lambda: subfolders.getState().contains(pyatspi.STATE_CHECKED)
                   and location.getState().contains(pyatspi.STATE_CHECKED))
        wait_until("the window to take the keyboard",
                   lambda: give_keyboard_focus(display_name, program.pid))
        # A combo box takes no focus over the bus: its list is opened by its
        # action, and the keyboard chooses in the list as a user does.
        existing.queryAction().doAction(0)  # ShowMenu
        time.sleep(0.5)
        def choose_skip():
            if existing.name == "Replace":
                press_key(display_name, "Down")
                press_key(display_name, "Return")
                time.sleep(0.3)
            return existing.name == "Skip"
        wait_until("Skip to be chosen", choose_skip)
        convert = find(app, "push button", "Convert")
        convert.queryAction().doAction(0)
        line = wait_until("the second run's summary line",
                          lambda: find_prefix(app, "label", "Converted"))
        if line.name != ("Converted 2 of 6 files; 3 skipped (output exists); "
                         "1 could not be converted"):
            fail(f"the second run's summary line says {line.name!r}")
        close_like_a_window_manager(display_name, program.pid)
        if program.wait(timeout=20) != 0:
            fail("the second start did not end cleanly")

        # The command line with the same choices writes the same files.
        command_line = os.path.join(work, "out-command-line")
        shutil.copytree(before_run, command_line)
        # readme.txt fails there too: status 1.
        status = subprocess.run([converter, "-q", "-R", "--existing", "skip", "--strip-gps",
                                 source, command_line], env=env,
                                stdout=subprocess.DEVNULL).returncode
        if status != 1:
            fail(f"pictavor-convert ended with status {status}")
        by_window, by_command = tree_bytes(destination), tree_bytes(command_line)
        if by_window != by_command:
            fail(f"the window wrote {sorted(by_window)}, the command line {sorted(by_command)}"
                 " (or their bytes differ)")
        if by_window.get("shot1.bmp") != b"edited by hand" or "sub/shot0.bmp" not in by_window:
            fail(f"the run did not skip existing files or include the subfolder: {sorted(by_window)}")
        with Image.open(os.path.join(destination, "gps.jpg")) as photo:
            exif = photo.getexif()
            if exif.get(0x010F) != "Pictavor Cam" or exif.get_ifd(0x8825):
                fail(f"gps.jpg kept {dict(exif.get_ifd(0x8825))} and camera {exif.get(0x010F)!r}")
        with open(hive, encoding="utf-8-sig") as f:
            text = f.read()
        for needle in ('"ReadFromSubfolders"=dword:00000001', '"ExistingFiles"=dword:00000001',
                       '"RemoveLocation"=dword:00000001'):
            if needle not in text:
                fail(f"the settings file lacks {needle!r}")

        # Third start as a file manager or a session manager starts it: Qt's
        # own options, then a folder to convert, shown as the source folder.
        program = run_program(binary, env, ["-style", "fusion", "-session", "e2e", destination])
        app = wait_until("the program started with a folder",
                         lambda: program.poll() is None and find_app(desktop, program.pid))
        source_box = wait_until("the Source Folder box", lambda: find(app, "text", "Source Folder path"))
        shown = source_box.queryText().getText(0, -1)
        if shown != destination:
            fail(f"the folder handed to the program shows as {shown!r}")
        close_like_a_window_manager(display_name, program.pid)
        if program.wait(timeout=20) != 0:
            fail(f"the third start did not end cleanly:\n{program.stdout.read().decode()}")
        program = None
        print("PASSED: converted 3 files through the desktop program, reported the one it could "
              "not convert, kept the focus on Convert and kept its settings; with subfolders, "
              "Skip and Remove location it wrote what the command line writes")
    finally:
        if program is not None and program.poll() is None:
            program.kill()
        server.terminate()
        server.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
