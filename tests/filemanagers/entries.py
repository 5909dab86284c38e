#!/usr/bin/env python3
"""The file managers' entries of Trelin Antivirus, each read by the rules of its own format:

    entries.py SOURCE_DIR

The desktop entry passes desktop-file-validate and opens folders; Dolphin's service menu and
Nemo's action carry the keys their file managers read. Every Exec line is split as the desktop
entry rules split it: the program is trelin, no shell comes between, and the selected paths are a
field code that stands as an argument of its own, so the file manager quotes each path and a name
never becomes shell text. Exits 1 with the faults found."""

import shutil
import subprocess
import sys
import unittest
from pathlib import Path

SOURCE = Path(sys.argv.pop(1) if len(sys.argv) > 1 else ".").resolve()
DATA = SOURCE / "data"
ENTRY = DATA / "desktop" / "example.trelin.Antivirus.desktop"
SERVICE_MENU = DATA / "filemanagers" / "example.trelin.Antivirus.scan.desktop"
NEMO_ACTION = DATA / "filemanagers" / "example.trelin.Antivirus.nemo_action"
MENU_TEXT = "Pindai dengan Trelin Antivirus"


def read_key_file(path):
    """The groups of a key file ({group: {key: value}}); a key twice or outside a group is a
    fault."""
    groups = {}
    current = None
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        if not line.strip() or line.startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = groups.setdefault(line[1:-1], {})
            continue
        if "=" not in line or current is None:
            raise ValueError(f"{path.name}:{number}: not a key of a group: {line!r}")
        key, value = line.split("=", 1)
        key = key.strip()
        if key in current:
            raise ValueError(f"{path.name}:{number}: {key} given twice")
        current[key] = value.strip()
    return groups


def string_value(value):
    """A value of type string, its escapes undone."""
    escapes = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\", ";": ";"}
    out, i = [], 0
    while i < len(value):
        if value[i] == "\\" and i + 1 < len(value) and value[i + 1] in escapes:
            out.append(escapes[value[i + 1]])
            i += 2
        else:
            out.append(value[i])
            i += 1
    return "".join(out)


def exec_arguments(value):
    """The arguments of an Exec value, each as (text, quoted), by the desktop entry rules: spaces
    separate them, a double-quoted one may escape only " ` $ and \\."""
    text = string_value(value)
    arguments, i = [], 0
    while i < len(text):
        if text[i] == " ":
            i += 1
            continue
        if text[i] == '"':
            i += 1
            out = []
            while True:
                if i >= len(text):
                    raise ValueError(f"an unclosed quote in {value!r}")
                if text[i] == "\\":
                    if i + 1 >= len(text) or text[i + 1] not in '"`$\\':
                        raise ValueError(f"a bad escape in quotes in {value!r}")
                    out.append(text[i + 1])
                    i += 2
                elif text[i] == '"':
                    i += 1
                    break
                else:
                    out.append(text[i])
                    i += 1
            arguments.append(("".join(out), True))
            continue
        start = i
        while i < len(text) and text[i] != " ":
            if text[i] in "\t\n\"'\\><~|&;$*?#()`":
                raise ValueError(f"a reserved character outside quotes in {value!r}")
            i += 1
        arguments.append((text[start:i], False))
    return arguments


class ExecLine:
    """What an Exec line must hold so the file manager's paths stay paths."""

    SHELLS = {"sh", "bash", "dash", "zsh", "env", "xterm", "/bin/sh", "/bin/bash"}

    @staticmethod
    def faults(value, field_code):
        try:
            arguments = exec_arguments(value)
        except ValueError as error:
            return [str(error)]
        faults = []
        if not arguments or arguments[0][0] != "trelin":
            faults.append(f"the program is not trelin: {value!r}")
        if any(text in ExecLine.SHELLS or text == "-c" for text, _ in arguments):
            faults.append(f"a shell between the file manager and trelin: {value!r}")
        codes = [(text, quoted) for text, quoted in arguments if "%" in text]
        if codes != [(field_code, False)]:
            faults.append(f"the paths are not one unquoted {field_code} argument: {value!r}")
        return faults


class ExecLineRule(unittest.TestCase):
    """The rule itself, on lines that keep it and lines that break it."""

    CASES = [
        ("trelin %F", "%F", True),
        ("trelin -- %F", "%F", True),
        ("trelin", "%F", False),
        ('trelin "%F"', "%F", False),
        ("trelin %f", "%F", False),
        ('sh -c "trelin %F"', "%F", False),
        ("bash -c trelin\\s%F", "%F", False),
        ("trelin %F; rm", "%F", False),
        ("trelin-scan %F", "%F", False),
        ("trelin %F %U", "%F", False),
        ('trelin "unclosed %F', "%F", False),
    ]

    def test_each_line(self):
        for value, code, good in self.CASES:
            with self.subTest(value=value):
                self.assertEqual(ExecLine.faults(value, code) == [], good,
                                 ExecLine.faults(value, code))


class DesktopEntry(unittest.TestCase):
    def setUp(self):
        self.entry = read_key_file(ENTRY)["Desktop Entry"]

    def test_passes_desktop_file_validate(self):
        validate = shutil.which("desktop-file-validate")
        if validate is None:
            self.skipTest("desktop-file-validate is not installed (scripts/setup.sh installs it)")
        result = subprocess.run([validate, str(ENTRY)], capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        self.assertEqual(result.stdout.strip(), "", "desktop-file-validate warns")

    def test_opens_folders_with_their_paths(self):
        self.assertEqual(ExecLine.faults(self.entry["Exec"], "%F"), [])
        self.assertIn("inode/directory", self.entry["MimeType"].split(";"))
        self.assertEqual(self.entry["Type"], "Application")


class DolphinServiceMenu(unittest.TestCase):
    def setUp(self):
        self.groups = read_key_file(SERVICE_MENU)
        self.entry = self.groups["Desktop Entry"]

    def test_a_service_for_folders_and_files(self):
        self.assertEqual(self.entry["Type"], "Service")
        types = [t for t in self.entry["MimeType"].split(";") if t]
        self.assertIn("inode/directory", types)
        self.assertTrue({"application/octet-stream", "all/allfiles", "all/all"} & set(types),
                        f"no type that matches every file: {types}")

    def test_each_action_is_there_and_scans_the_selection(self):
        actions = [a for a in self.entry["Actions"].split(";") if a]
        self.assertTrue(actions)
        for action in actions:
            with self.subTest(action=action):
                group = self.groups.get(f"Desktop Action {action}")
                self.assertIsNotNone(group, f"no group for the action {action}")
                self.assertEqual(group["Name"], MENU_TEXT)
                self.assertEqual(ExecLine.faults(group["Exec"], "%F"), [])
        named = {g[len("Desktop Action "):] for g in self.groups if g.startswith("Desktop Action ")}
        self.assertEqual(named, set(actions), "an action group no Actions key names")


class NemoAction(unittest.TestCase):
    def setUp(self):
        groups = read_key_file(NEMO_ACTION)
        self.assertEqual(list(groups), ["Nemo Action"])
        self.action = groups["Nemo Action"]

    def test_shown_for_any_selection_of_folders_and_files(self):
        self.assertEqual(self.action["Name"], MENU_TEXT)
        self.assertEqual(self.action.get("Active", "true"), "true")
        self.assertEqual(self.action["Selection"].lower(), "notnone")
        self.assertEqual([e for e in self.action["Extensions"].split(";") if e], ["any"])

    def test_runs_trelin_with_the_selected_paths(self):
        # Nemo quotes each path of %F itself, as the desktop entry rules want.
        self.assertEqual(ExecLine.faults(self.action["Exec"], "%F"), [])
        self.assertFalse(self.action["Exec"].startswith("<"), "a script of the actions folder")
        self.assertIn("trelin", self.action.get("Dependencies", "").split(";"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
