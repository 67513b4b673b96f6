#!/usr/bin/python3
"""A blind user makes an icon with the keyboard alone, and hears every step from Orca.

screen_reader_session.py GLYPHMILL SIPS ICONUTIL

Starts what a blind user's desktop runs: a private X server with a window manager, a session
bus, the AT-SPI bus, speech-dispatcher with its silent "dummy" voice, and the real Orca. The
window is driven by key presses only; what the test checks is what Orca spoke, as
speech-dispatcher's log keeps it: the picture taken in, the name and the check box, a
generation made slow on purpose (its packer waits a few seconds, so its end comes while the
keys stay put), the sizes sheet, the file manager that is not there, a generation that fails
and a refused picture.

Every check is made and the failures are listed together at the end, so one run shows each
step that went unheard. GLYPHMILL_A11Y_LOG=FILE keeps what Orca said, for reading a failure.
"""

import importlib.util
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

WAIT = float(os.environ.get("GLYPHMILL_A11Y_WAIT", "60"))  # seconds; the machine may be busy
SLOW_PACKER_SECONDS = 4
PICK = "Seleccionar imagen\u2026"
GENERATE = "Generar icono"
NAME = "prueba-icono"
SPEECH_MODULES = "/usr/lib/speech-dispatcher-modules"
AT_SPI_BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"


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


def plain(text):
    """A text as compared with speech: punctuation a reader may leave out or say as a pause
    does not count, nor does the spacing."""
    return " ".join(re.sub(r"[,.;:\u00b7\u2026]", " ", text).split())


# ---------------------------------------------------------------------------------------------
# What Orca said, from speech-dispatcher's log.

MESSAGE = re.compile(r"speechd:\s+Queueing message \|(.*?)\| with priority", re.S)


class Speech:
    def __init__(self, path):
        self.path = path
        self.said = []
        self.offset = 0
        self.pending = ""
        self.mark = 0

    def _read(self):
        try:
            with open(self.path, encoding="utf-8", errors="replace") as log:
                log.seek(self.offset)
                chunk = log.read()
                self.offset = log.tell()
        except FileNotFoundError:
            return
        self.pending += chunk
        end = 0
        for found in MESSAGE.finditer(self.pending):
            text = re.sub(r"<[^>]*>", "", found.group(1))
            text = text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&apos;", "'")
            text = " ".join(text.replace("&amp;", "&").split())
            if text:
                self.said.append(text)
            end = found.end()
        self.pending = self.pending[end:]

    def since(self, mark=None):
        self._read()
        return self.said[self.mark if mark is None else mark:]

    def here(self):
        """A mark: what is said from now on."""
        self._read()
        return len(self.said)

    def hear(self, matches, timeout=WAIT):
        """The index of the first utterance since the mark that matches, or None after the
        timeout; the mark moves past it."""
        deadline = time.time() + timeout
        while True:
            self._read()
            for index in range(self.mark, len(self.said)):
                if matches(self.said[index]):
                    self.mark = index + 1
                    return index
            if time.time() > deadline:
                return None
            time.sleep(0.1)

    def settle(self, quiet=1.5, longest=10):
        """Waits until Orca has said nothing for `quiet` seconds."""
        deadline = time.time() + longest
        count = self.here()
        still_since = time.time()
        while time.time() < deadline:
            time.sleep(0.1)
            now = self.here()
            if now != count:
                count, still_since = now, time.time()
            elif time.time() - still_since >= quiet:
                return


def saying(*parts):
    """An utterance holding each part, punctuation aside."""
    wanted = [plain(p) for p in parts]
    return lambda text: all(w in plain(text) for w in wanted)


def times_said_alone(utterances, text):
    """How many utterances were `text` and nothing else."""
    return sum(plain(u) == plain(text) for u in utterances)


def times_said(utterances, text):
    """How many times `text` was said in the utterances."""
    wanted = plain(text)
    return sum(plain(u).count(wanted) for u in utterances)


# ---------------------------------------------------------------------------------------------
# The session around the program.

class Session:
    def __init__(self, folder):
        self.folder = folder
        self.processes = []
        self.parts = 0
        self.env = dict(os.environ)
        for name in ("WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "AT_SPI_BUS_ADDRESS", "SESSION_MANAGER",
                     "SPEECHD_ADDRESS", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
            self.env.pop(name, None)
        self.speech_log = os.path.join(folder, "speech", "speech-dispatcher.log")
        self.orca_log = os.path.join(folder, "orca-debug.log")

    def start(self, command, **options):
        options.setdefault("stdout", subprocess.DEVNULL)
        options.setdefault("stderr", subprocess.DEVNULL)
        process = subprocess.Popen(command, env=options.pop("env", self.env), stdin=subprocess.DEVNULL,
                                   start_new_session=True, **options)
        self.processes.append(process)
        return process

    def up(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                   pass_fds=(write_end,))
        os.close(write_end)
        with os.fdopen(read_end) as display:
            number = display.readline().strip()
        if not number:
            raise RuntimeError("the virtual display did not start")
        self.env["DISPLAY"] = ":" + number

        bus = self.start(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                         stdout=subprocess.PIPE, text=True)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        runtime = os.path.join(self.folder, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        home = os.path.join(self.folder, "home")
        self.env["HOME"] = home
        config = os.path.join(home, ".config", "speech-dispatcher")
        os.makedirs(config)
        self.env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_ACCESSIBILITY="1", NO_AT_BRIDGE="0",
                        GTK_MODULES="", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        self.start(["openbox"])
        self.start([AT_SPI_BUS_LAUNCHER, "--launch-immediately"])

        # The dummy voice makes no sound; the log at this level keeps every message it was given.
        os.mkdir(os.path.dirname(self.speech_log))
        with open(os.path.join(config, "speechd.conf"), "w") as conf:
            conf.write('LogLevel 5\nLogDir "%s"\nDefaultModule dummy\nAddModule "dummy" "sd_dummy" ""\n'
                       'DefaultLanguage "es"\nAudioOutputMethod "libao"\n' % os.path.dirname(self.speech_log))
        # Started here: as root it will not start itself for Orca.
        self.start(["speech-dispatcher", "-s", "-t", "0", "-C", config,
                    "-P", os.path.join(self.folder, "speechd.pid")])
        deadline = time.time() + WAIT
        while not os.path.exists(self.speech_log) and time.time() < deadline:
            time.sleep(0.1)
        time.sleep(1)
        # Orca's own launcher ends every other Orca of the user (--replace) or refuses to start
        # beside one: the user's own screen reader, or another session's. Started from its
        # modules, under another name, this one lives beside them.
        self.start([sys.executable, os.path.abspath(__file__), "--orca", self.orca_log])
        self.parts = len(self.processes)

    def check_alive(self):
        """Raises, naming it, when a part of the session (not the program) has ended: without
        it every later step would only wait in vain."""
        for process in self.processes[:self.parts]:
            if process.poll() is not None:
                raise RuntimeError("the session's %s ended (status %s)" % (process.args[0], process.returncode))

    def down(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
        for process in reversed(self.processes):
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()


# ---------------------------------------------------------------------------------------------

def run_orca(debug_file):
    """Orca, as its launcher starts it, without looking for other instances."""
    from orca import debug
    debug.debugLevel = debug.LEVEL_ALL
    debug.eventDebugLevel = debug.LEVEL_OFF
    debug.debugFile = open(debug_file, "w")
    from orca import orca
    manager = orca.getSettingsManager()
    manager.activate(None, {})
    sys.path.insert(0, manager.getPrefsDir())
    sys.exit(orca.main())


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--orca":
        run_orca(sys.argv[2])
        return
    if len(sys.argv) != 4:
        sys.exit("usage: screen_reader_session.py GLYPHMILL SIPS ICONUTIL")
    missing = []
    for package, present in (("xvfb", shutil.which("Xvfb")), ("openbox", shutil.which("openbox")),
                             ("dbus", shutil.which("dbus-daemon")), ("xdotool", shutil.which("xdotool")),
                             ("at-spi2-core", os.access(AT_SPI_BUS_LAUNCHER, os.X_OK)),
                             ("python3-pyatspi", importlib.util.find_spec("pyatspi")),
                             ("orca", importlib.util.find_spec("orca")),
                             ("speech-dispatcher", shutil.which("speech-dispatcher")
                              and os.access(os.path.join(SPEECH_MODULES, "sd_dummy"), os.X_OK))):
        if not present:
            missing.append(package)
    if missing:
        skip("needs %s (scripts/install-deps.sh installs them)" % ", ".join(missing))

    folder = tempfile.mkdtemp(prefix="glyphmill-orca-")
    session = Session(folder)
    failures = []
    try:
        session.up()
        run(session, folder, *sys.argv[1:], failures)
    finally:
        session.down()
        if os.environ.get("GLYPHMILL_A11Y_LOG"):
            with open(os.environ["GLYPHMILL_A11Y_LOG"], "w") as out:
                out.write("\n".join(Speech(session.speech_log).since(0)) + "\n")
            if os.path.exists(session.orca_log):
                shutil.copy(session.orca_log, os.environ["GLYPHMILL_A11Y_LOG"] + ".orca-debug")
        shutil.rmtree(folder, ignore_errors=True)
    if failures:
        print("%d steps were not heard as they should be:" % len(failures))
        for failure in failures:
            print("- " + failure)
        sys.exit(1)
    print("Orca told every step of the keyboard-only session")


def install_program(folder, program, sips, iconutil):
    """A copy of the program beside stand-ins for its tools, where it looks for them: the
    resizer as it is, the packer after a wait, or failing while `fail` exists."""
    toolsFromBin = os.path.relpath(os.path.dirname(sips), os.path.dirname(program))
    bin_folder = os.path.join(folder, "bin")
    tools = os.path.normpath(os.path.join(bin_folder, toolsFromBin))
    os.makedirs(bin_folder)
    os.makedirs(tools, exist_ok=True)
    shutil.copy(program, os.path.join(bin_folder, "glyphmill"))
    fail = os.path.join(folder, "fail")
    stand_ins = {
        "sips": 'exec "%s" "$@"\n' % sips,
        "iconutil": ('sleep %d\n[ -e "%s" ] && { echo "the packer was told to fail" >&2; exit 1; }\n'
                     'exec "%s" "$@"\n' % (SLOW_PACKER_SECONDS, fail, iconutil)),
    }
    for name, body in stand_ins.items():
        path = os.path.join(tools, name)
        with open(path, "w") as script:
            script.write("#!/bin/sh\nPATH=/usr/bin:/bin\n" + body)
        os.chmod(path, 0o755)
    return os.path.join(bin_folder, "glyphmill"), fail


def run(session, folder, program, sips, iconutil, failures):
    pictures = os.path.join(folder, "pictures")
    icons = os.path.join(folder, "icons")
    os.mkdir(pictures)
    os.mkdir(icons)
    logo = os.path.join(pictures, "logo.png")
    small = os.path.join(pictures, "small.png")
    write_png(logo, 1024)
    write_png(small, 512)
    program, fail = install_program(folder, program, sips, iconutil)

    speech = Speech(session.speech_log)
    if speech.hear(lambda text: True) is None:
        raise RuntimeError("Orca said nothing at its start")
    speech.settle()

    def check(point, condition, detail=""):
        if not condition:
            failures.append("%s%s\n    said since: %s" % (point, detail, " | ".join(speech.since(step_start))))
        return condition

    def expect(point, matches, timeout=WAIT):
        found = speech.hear(matches, timeout)
        if found is None:
            session.check_alive()
        check(point, found is not None)
        return found

    def keys(*names):
        subprocess.run(["xdotool", "key", "--clearmodifiers", *names], env=session.env, check=True)

    def type_text(text):
        subprocess.run(["xdotool", "type", "--clearmodifiers", "--delay", "20", text], env=session.env, check=True)

    def step():
        """The start of a step: what Orca says from here on belongs to it."""
        speech.settle()
        speech.mark = speech.here()
        return speech.mark

    def reach(name, key="Tab"):
        """Moves the keys to the control `name`, however far it is; true when it was found."""
        for _ in range(8):
            keys(key)
            if speech.hear(saying(name, "push button"), 5) is not None:
                return True
        return check("the control %r reached" % name, False)

    def choose_in_dialog(title, path):
        if expect("the dialog %r opens with its text field" % title, saying(title)) is not None:
            speech.hear(saying("text"), 10)
        speech.settle()
        keys("ctrl+a")
        type_text(path)
        keys("Return")

    # A window manager without a file manager behind it, and nothing to open folders with: the
    # reveal has nowhere to go.
    # The program's home of its own, watched: the whole session must leave it as it found it.
    home = os.path.join(folder, "glyphmill-home")
    os.mkdir(home)
    app_env = dict(session.env, PATH=os.path.join(folder, "nothing"), HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local/share"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_STATE_HOME=os.path.join(home, ".local/state"))
    errors_path = os.path.join(folder, "errors.txt")
    step_start = step()
    with open(errors_path, "w") as errors:
        app = session.start([program], env=app_env, stderr=errors)

    # At launch: the window, the keys on the pick button and the hint of what to drop.
    expect("the window and the pick button at launch", saying(PICK, "push button"))
    speech.settle()
    check("the hint at launch said once",
          times_said(speech.since(step_start), "Arrastra aquí una imagen PNG de 1024×1024 píxeles") == 1)

    # A dialog cancelled gives the keys back to the control that opened it.
    step_start = step()
    keys("Return")
    if expect("the picture dialog opens", saying("Selecciona una imagen", "dialog")) is not None:
        speech.hear(saying("text"), 10)
    speech.settle()
    keys("Escape")
    expect("the keys back on the pick button after the cancelled dialog", saying(PICK, "push button"))

    # The picture taken in: its verdict said once, with no punctuation named.
    step_start = step()
    keys("Return")
    choose_in_dialog("Selecciona una imagen", logo)
    expect("the keys back on the pick button after the picture dialog", saying(PICK, "push button"))
    speech.settle()
    check("the verdict on the picture said once after the dialog",
          times_said(speech.since(step_start), "Imagen válida · 1024×1024 píxeles") == 1)

    # The name, then the check box with its own text and its row's label.
    step_start = step()
    keys("Tab")
    expect("the name field", saying("Nombre del icono"))
    keys("ctrl+a")
    type_text(NAME)
    step_start = step()
    keys("Tab")
    speech.settle()
    check("the check box heard with its own text and its row's label",
          any(saying("Conservar también la carpeta .iconset", "check box")(t) for t in speech.since(step_start))
          and any(saying("Archivos de salida")(t) for t in speech.since(step_start)))

    # A slow generation: the running status when the folder dialog closes, the keys back on the
    # generate button, and the success said seconds later while the keys stay put.
    step_start = step()
    keys("Tab")
    expect("the generate button", saying(GENERATE, "push button"))
    step_start = step()
    keys("Return")
    choose_in_dialog("Selecciona la carpeta de destino", icons)
    closed = time.time()
    expect("the running status said", saying("Generando tamaños e icono ICNS…"))
    speech.settle()
    focus_after = [t for t in speech.since(step_start) if "push button" in t]
    check("the keys back on the generate button after the folder dialog",
          bool(focus_after) and plain(GENERATE) in plain(focus_after[-1]), " (focus said: %r)" % focus_after)
    success = "Icono creado correctamente:\n%s.icns" % NAME
    found = expect("the success said while the keys stay put", saying(success),
                   timeout=WAIT + SLOW_PACKER_SECONDS)
    check("the success said at the end of the job, not before",
          found is None or time.time() - closed >= SLOW_PACKER_SECONDS - 1)
    speech.settle()
    check("the success said once", times_said(speech.since(step_start), success) == 1)
    check("the icon made", os.path.isfile(os.path.join(icons, NAME + ".icns")), ": %r" % os.listdir(icons))

    # Where the keys are: one step back from the generate button is the sizes button.
    step_start = step()
    keys("shift+Tab")
    if expect("the keys were on the generate button after the job (Shift+Tab reaches Ver tamaños)",
              saying("Ver tamaños", "push button"), timeout=10) is None:
        reach("Ver tamaños")

    # The sizes sheet reads as a structure: its title, then, Tab by Tab, each size once with its
    # caption, smallest first, then "Aceptar"; every Tab stop says something.
    step_start = step()
    keys("Return")
    expect("the sheet opens with its title", saying(NAME + ".icns", "dialog"))
    speech.settle()
    sizes = ["16 × 16", "16 × 16 @2x", "32 × 32", "32 × 32 @2x", "128 × 128", "128 × 128 @2x", "256 × 256",
             "256 × 256 @2x", "512 × 512", "512 × 512 @2x"]
    walked = []
    for _ in range(len(sizes) + 6):
        said_before = speech.here()
        keys("Tab")
        speech.settle(quiet=0.8)
        walked.append(" ".join(t for t in speech.since(said_before) if t.strip().lower() != "tab"))
        if saying("Aceptar", "push button")(walked[-1]):
            break
    check("no silent Tab stop in the sheet", all(walked), " (Tab stops said: %r)" % walked)
    read = speech.since(step_start)
    named = [m.group(1) for t in read for m in [re.match(r"(\d+ × \d+(?: @2x)?) image", t)] if m]
    check("each size read once, in order, as the keys reach it", named == sizes, " (sizes read: %r)" % named)
    captions = [t for t in read if re.match(r"\d+ × \d+ píxeles", t)]
    check("each size read with its caption", len(captions) == len(sizes), " (captions read: %r)" % captions)
    check("the sheet ends on Aceptar", bool(walked) and saying("Aceptar", "push button")(walked[-1]))
    step_start = step()
    keys("Escape")
    expect("the keys back on Ver tamaños after the sheet", saying("Ver tamaños", "push button"), timeout=10)

    # The file manager that is not there: the fallback said where the icon is.
    step_start = step()
    reach("Mostrar en Finder", "shift+Tab")
    step_start = step()
    keys("Return")
    expect("the reveal fallback said", saying("No se pudo abrir el gestor de archivos. El icono está en"))

    # A generation that fails: its status said once, as it comes (the alert then says why), and
    # the keys back on the generate button after the alert.
    step_start = step()
    reach(GENERATE)
    open(fail, "w").close()
    failing = step_start = step()
    keys("Return")
    choose_in_dialog("Selecciona la carpeta de destino", icons)
    expect("the alert of the failed generation", saying("Aceptar", "push button"), timeout=WAIT + SLOW_PACKER_SECONDS)
    check("the alert's heading said", any(saying("No se pudo generar el icono")(t) for t in speech.since(step_start)))
    step_start = step()
    keys("Return")
    expect("the keys back on the generate button after the alert", saying(GENERATE, "push button"))
    speech.settle()
    step_start = failing
    check("the failure said once", times_said_alone(speech.since(failing), "No se pudo generar el icono.") == 1)
    os.remove(fail)

    # A refused picture: the alert with the sizes, then the refusal said once.
    step_start = step()
    reach(PICK, "shift+Tab")
    step_start = step()
    keys("Return")
    choose_in_dialog("Selecciona una imagen", small)
    expect("the refusal's alert", saying("Aceptar", "push button"))
    check("the alert says why", any(saying("1024")(t) and saying("512")(t) for t in speech.since(step_start)))
    step_start = step()
    keys("Return")
    expect("the keys back on the pick button after the alert", saying(PICK, "push button"))
    speech.settle()
    check("the refusal said once after the alert",
          times_said(speech.since(step_start), "La imagen seleccionada no es válida.") == 1)

    step_start = 0
    check("no punctuation named aloud", not any("middle dot" in t or "punto medio" in t for t in speech.since(0)))

    app.terminate()
    app.wait(timeout=30)
    written = [os.path.relpath(os.path.join(top, name), home)
               for top, folders, files in os.walk(home) for name in folders + files]
    check("the session left the program's home untouched", not written, ": %r" % written)
    # The success sound on a machine without sound (as CI is) is silent, not ALSA's complaints.
    with open(errors_path) as errors:
        complaints = [line for line in errors if line.startswith("ALSA")]
    check("no sound complaints", not complaints, ": " + "".join(complaints))


if __name__ == "__main__":
    main()
