#!/usr/bin/python3
"""A screen-reader user makes an icon with the keyboard alone, on the real accessibility bus.

screen_reader_session.py GLYPHMILL

Starts what a screen-reader user's desktop runs: a private X server with a window manager, a
session bus, the AT-SPI bus and Qt's accessibility bridge. A recorder listens on the bus for the
events a screen reader acts on, the way one does; the window is driven by key presses only:
cancel the picture dialog, pick a picture, name the icon, generate it, then pick a refused
picture and close the alert.
Each step waits (generously) for the events it should cause and checks what they say.
"""

import importlib.util
import json
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WAIT = float(os.environ.get("GLYPHMILL_A11Y_WAIT", "120"))  # seconds; the machine may be busy
PICK = "Seleccionar imagen\u2026"
GENERATE = "Generar icono"


def skip(reason):
    # The form ctest's skip rule and the project's skip report read.
    print("screen_reader_session.py: Skipped\n%s\n[  SKIPPED ] screen reader session" % reason)
    sys.exit(0)


def write_png(path, size):
    """An opaque RGBA picture of size × size pixels, written without any imaging library."""
    row = b"\x00" + bytes((40, 120, 200, 255)) * size
    raw = zlib.compress(row * size, 6)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                  + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# The recorder: its own process, since AT-SPI listeners need the main loop for themselves.

def record(log_path):
    import pyatspi

    log = open(log_path, "w", buffering=1)

    def text_of(getter):
        try:
            return getter()
        except Exception:
            return None

    def on_event(event):
        source = event.source
        app = text_of(lambda: source.getApplication().name) or ""
        if "glyphmill" not in app.lower():
            return
        log.write(json.dumps({
            "type": str(event.type),
            "role": text_of(source.getRoleName),
            "name": text_of(lambda: source.name),
            "desc": text_of(lambda: source.description),
            "d1": event.detail1,
        }) + "\n")

    pyatspi.Registry.registerEventListener(
        on_event, "focus:", "window:activate", "window:deactivate", "object:state-changed",
        "object:property-change:accessible-name", "object:property-change:accessible-description")
    log.write(json.dumps({"type": "listening"}) + "\n")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    pyatspi.Registry.start()


# ---------------------------------------------------------------------------------------------
# The session around the program.

class Session:
    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER"):
            self.env.pop(name, None)

    def start(self, command, env=None, **options):
        process = subprocess.Popen(command, env=env or self.env, stdin=subprocess.DEVNULL, **options)
        self.processes.append(process)
        return process

    def up(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("the virtual display did not start")
        self.env["DISPLAY"] = ":" + number

        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.env["HOME"] = os.path.join(self.folder, "home")
        os.mkdir(self.env["HOME"])
        self.env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", NO_AT_BRIDGE="0",
                        GTK_MODULES="", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.start(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.start([AT_SPI_BUS_LAUNCHER, "--launch-immediately"], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL)

    def down(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


class Events:
    """The recorder's log, read from a mark onwards."""

    def __init__(self, path):
        self.path = path
        self.seen = []
        self.offset = 0
        self.mark = 0

    def _read(self):
        with open(self.path) as log:
            log.seek(self.offset)
            chunk = log.read()
            complete = chunk[:chunk.rfind("\n") + 1]
            self.offset += len(complete.encode())
        self.seen += [json.loads(line) for line in complete.splitlines() if line]

    def wait(self, what, matches, timeout=WAIT):
        """The first event since the mark that matches; the mark moves past it."""
        deadline = time.time() + timeout
        while True:
            self._read()
            for index in range(self.mark, len(self.seen)):
                if matches(self.seen[index]):
                    self.mark = index + 1
                    return self.seen[index]
            if time.time() > deadline:
                tail = "\n".join(json.dumps(e, ensure_ascii=False) for e in self.seen[-25:])
                raise AssertionError("no event: %s\nlast events:\n%s" % (what, tail))
            time.sleep(0.1)

    def since_mark(self):
        self._read()
        return self.seen[self.mark:]


def focus_on(role, name):
    return lambda e: e["type"].startswith("focus") and e["role"] == role and e["name"] == name


def activated(name, role=None):
    return lambda e: e["type"] == "window:activate" and e["name"] == name and (role is None or e["role"] == role)


def state(kind, value, name=None):
    return lambda e: (e["type"] == "object:state-changed:" + kind and e["d1"] == value
                      and (name is None or e["name"] == name))


def says(text, role, name):
    """The description of a control turning to the status text."""
    return lambda e: (e["type"].startswith("object:property-change:accessible-description") and e["desc"] == text
                      and e["role"] == role and e["name"] == name)


# ---------------------------------------------------------------------------------------------

AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--record":
        record(sys.argv[2])
        return
    program = sys.argv[1]
    missing = [tool for tool in ("Xvfb", "openbox", "dbus-daemon", "xdotool") if not shutil.which(tool)]
    if not os.access(AT_SPI_BUS_LAUNCHER, os.X_OK):
        missing.append("at-spi2-core")
    if importlib.util.find_spec("pyatspi") is None:
        missing.append("python3-pyatspi")
    if missing:
        skip("needs %s (scripts/install-deps.sh installs them)" % ", ".join(missing))

    folder = tempfile.mkdtemp(prefix="glyphmill-a11y-")
    session = Session(folder)
    try:
        session.up()
        # This process reads the tree too, so it joins the session.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[name] = session.env[name]
        run(session, program, folder)
    finally:
        session.down()
        if os.environ.get("GLYPHMILL_A11Y_LOG"):  # the whole record, for reading a failure
            shutil.copy(os.path.join(folder, "events.log"), os.environ["GLYPHMILL_A11Y_LOG"])
        shutil.rmtree(folder, ignore_errors=True)
    print("the keyboard-only session was told every step")


def run(session, program, folder):
    pictures = os.path.join(folder, "pictures")
    icons = os.path.join(folder, "icons")
    os.mkdir(pictures)
    os.mkdir(icons)
    logo = os.path.join(pictures, "logo.png")
    small = os.path.join(pictures, "small.png")
    write_png(logo, 1024)
    write_png(small, 512)

    log_path = os.path.join(folder, "events.log")
    open(log_path, "w").close()
    session.start([sys.executable, os.path.abspath(__file__), "--record", log_path])
    events = Events(log_path)
    events.wait("the recorder listening", lambda e: e["type"] == "listening")

    # The program's home of its own, watched: the whole session must leave it as it found it.
    home = os.path.join(folder, "glyphmill-home")
    os.mkdir(home)
    app_env = dict(session.env, HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_DATA_HOME=os.path.join(home, ".local/share"), XDG_CACHE_HOME=os.path.join(home, ".cache"),
                   XDG_STATE_HOME=os.path.join(home, ".local/state"))
    errors_path = os.path.join(folder, "errors.txt")
    with open(errors_path, "w") as errors:
        app = session.start([program], env=app_env, stdout=subprocess.DEVNULL, stderr=errors)

    def keys(*names):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *names], env=session.env, check=True)

    def type_text(text):
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "30", text], env=session.env, check=True)

    def choose_in_dialog(title, path):
        events.wait("the dialog %r active" % title, activated(title))
        events.wait("a text field of the dialog focused", lambda e: e["type"].startswith("focus") and e["role"] == "text")
        keys("ctrl+a")
        type_text(path)
        keys("Return")

    # The window opens as a frame named Glyphmill, with the keys on the pick button.
    events.wait("the window active as a frame", activated("Glyphmill", "frame"))
    events.wait("the pick button focused", focus_on("push button", PICK))

    # A dialog cancelled gives the keys back as well, and Tab moves on from there.
    keys("Return")
    events.wait("the picture dialog active", activated("Selecciona una imagen"))
    events.wait("a text field of the dialog focused", lambda e: e["type"].startswith("focus") and e["role"] == "text")
    keys("Escape")
    events.wait("the window active again after the cancelled dialog", activated("Glyphmill", "frame"))
    events.wait("the pick button focused after the cancel", focus_on("push button", PICK))

    # Pick: the dialog, then the keys back on the pick button, told the picture is valid; the
    # drop area now reads as the picture.
    keys("Return")
    choose_in_dialog("Selecciona una imagen", logo)
    events.wait("the window active again after the picture dialog", activated("Glyphmill", "frame"))
    events.wait("the pick button focused again", focus_on("push button", PICK))
    events.mark = 0
    events.wait("the picture told where the keys are", says("Imagen válida · 1024×1024 píxeles", "push button", PICK))
    events.mark = 0
    events.wait("the drop area named after the picture",
                lambda e: e["type"].endswith("accessible-name") and e["role"] == "panel" and e["name"] == "logo.png")

    # Name: Tab to the field, type a name.
    keys("Tab")
    events.wait("the name field focused", focus_on("text", "Nombre del icono"))
    keys("ctrl+a")
    type_text("prueba-icono")
    keys("Tab")
    events.wait("the check box focused", focus_on("check box", "Conservar también la carpeta .iconset"))
    keys("Tab")
    events.wait("the generate button focused", focus_on("push button", GENERATE))

    # Generate: the folder dialog; the job runs busy and ends; the success with the file's name
    # is told on the control that has the keys, which is never the busy button.
    keys("Return")
    choose_in_dialog("Selecciona la carpeta de destino", icons)
    closed = events.mark  # the job may start before the window has the keys back
    events.wait("the window active again after the folder dialog", activated("Glyphmill", "frame"))
    events.wait("the keys on a control that can act while the job runs",
                lambda e: e["type"].startswith("focus") and e["role"] == "push button" and e["name"] == PICK)
    events.mark = closed
    events.wait("busy on", state("busy", 1, GENERATE))
    events.wait("busy off", state("busy", 0, GENERATE))
    events.wait("the success told where the keys are",
                says("Icono creado correctamente:\nprueba-icono.icns", "push button", PICK))
    assert os.path.isfile(os.path.join(icons, "prueba-icono.icns")), os.listdir(icons)
    focused = [e for e in events.seen if e["type"].startswith("focus")]
    assert focused[-1]["name"] == PICK, "the keys stay where the success was told: %r" % focused[-1]

    # Refusal: a picture of the wrong size; the alert is an alert with its message and button,
    # and once closed the keys are on a control that can act.
    events.mark = refusal = len(events.seen)
    keys("Return")
    choose_in_dialog("Selecciona una imagen", small)
    events.wait("the alert shown", lambda e: e["role"] == "alert" and e["type"] in
                ("window:activate", "object:state-changed:showing", "object:state-changed:active"))
    events.wait("the alert's button focused", focus_on("push button", "Aceptar"))
    check_alert_tree()
    keys("Return")
    events.wait("the window active again after the alert", activated("Glyphmill", "frame"))
    back = events.wait("the keys back on a control that can act",
                       lambda e: e["type"].startswith("focus") and e["name"] != GENERATE)
    assert back["name"] == PICK, back
    events.mark = refusal
    events.wait("the refusal told where the keys are",
                says("La imagen seleccionada no es válida.", "push button", PICK))
    events.mark = refusal
    events.wait("the drop area emptied by the refusal",
                lambda e: e["type"].endswith("accessible-name") and e["role"] == "panel"
                and e["name"] == "Suelta aquí un PNG")

    app.terminate()
    app.wait(timeout=30)
    written = [os.path.relpath(os.path.join(top, name), home)
               for top, folders, files in os.walk(home) for name in folders + files]
    assert not written, "the session wrote into the home: %r" % written
    # The success sound on a machine without sound (as CI is) is silent, not ALSA's complaints.
    with open(errors_path) as errors:
        complaints = [line for line in errors if line.startswith("ALSA")]
    assert not complaints, "".join(complaints)


def check_alert_tree():
    """The alert as a screen reader reads it: an alert holding the message and "Aceptar"."""
    import pyatspi

    def walk(node):
        yield node
        for index in range(node.childCount):
            child = node.getChildAtIndex(index)
            if child is not None:
                yield from walk(child)

    desktop = pyatspi.Registry.getDesktop(0)
    apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
    app = next(a for a in apps if a is not None and "glyphmill" in (a.name or "").lower())
    alerts = [n for n in walk(app) if n.getRoleName() == "alert"]
    assert len(alerts) == 1, [n.getRoleName() for n in walk(app)]
    inside = list(walk(alerts[0]))
    texts = [n.name for n in inside if n.getRoleName() == "label"]
    assert "No se pudo generar el icono" in texts, texts
    assert any("1024" in t and "512" in t for t in texts), texts
    assert any(n.getRoleName() == "push button" and n.name == "Aceptar" for n in inside)

    # The window's round buttons are each named once, with no description repeating it.
    frames = [n for n in walk(app) if n.getRoleName() == "frame" and n.name == "Glyphmill"]
    assert len(frames) == 1, [(n.getRoleName(), n.name) for n in walk(app)]
    for name in ("Cerrar", "Minimizar", "Ampliar"):
        buttons = [n for n in walk(frames[0]) if n.getRoleName() == "push button" and n.name == name]
        assert len(buttons) == 1 and buttons[0].description == "", name


if __name__ == "__main__":
    main()
