"""scripts/run over a small tree of its own, with a cmake that only notes its calls: the build step
runs when something the game is made from changed since the last build, else it is skipped; the
game starts either way."""

import os
import shutil
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(__file__), "..", "..", "scripts")

# Notes each call; "--build" makes the game, which notes its start (FAIL_BUILD fails it); "-S"
# configures the build folder.
FAKE_CMAKE = """#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
case "$*" in
*--build*) [ -z "${FAIL_BUILD:-}" ] || exit 2
  mkdir -p "$2/bin" && printf '#!/bin/sh\\necho started >>"$GAME_STARTS"\\n' >"$2/bin/Mivo" && chmod +x "$2/bin/Mivo" ;;
*-S*) mkdir -p "$4" && echo "WE_SANITIZE:BOOL=OFF" >"$4/CMakeCache.txt" ;;
esac
"""

# The service address is off this machine: scripts/run starts no score service.
SOURCES = {"CMakeLists.txt": "", "engine/core/WeA.cpp": "", "game/MivoB.cpp": "", "tests/WeATest.cpp": "",
           "data/Packages/Config/Main/Mivo.ini": "[Network]\nServerAddress=scores.example:80\n",
           "scripts/setup": "", "../tools/cmake": FAKE_CMAKE}


class BuildGameTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = os.path.join(folder.name, "tree")
        for name, text in SOURCES.items():
            self.write(name, text)
        for script in ("run", "build-game"):
            shutil.copy(os.path.join(SCRIPTS, script), self.path("scripts/" + script))
        os.chmod(self.path("../tools/cmake"), 0o755)
        # Beside the tree: what changes in it is what the stamp looks at.
        self.calls, self.starts = self.path("../cmake_calls"), self.path("../game_starts")
        self.environment = dict(os.environ, PATH=self.path("../tools") + os.pathsep + os.environ["PATH"],
                                CMAKE_CALLS=self.calls, GAME_STARTS=self.starts)

    def path(self, name):
        return os.path.join(self.root, name)

    def write(self, name, text):
        os.makedirs(os.path.dirname(self.path(name)), exist_ok=True)
        with open(self.path(name), "w", encoding="utf-8") as file:
            file.write(text)

    def lines(self, name, word):
        if not os.path.exists(name):
            return 0
        with open(name, encoding="utf-8") as file:
            return sum(word in line for line in file)

    def run_game(self, **extra):
        """scripts/run once: whether it built, and whether it ended well."""
        before = self.lines(self.calls, "--build")
        ended = subprocess.run(["bash", self.path("scripts/run")], env=dict(self.environment, **extra),
                               capture_output=True, check=False).returncode == 0
        return self.lines(self.calls, "--build") > before, ended

    def test_the_build_runs_only_when_something_the_game_is_made_from_changed(self):
        steps = [
            ("the first run", lambda: None, True),
            ("nothing changed", lambda: None, False),
            ("a source changed", lambda: self.write("engine/core/WeA.cpp", "int A();\n"), True),
            ("a test changed", lambda: self.write("tests/WeATest.cpp", "int T();\n"), False),
            ("a source added", lambda: self.write("game/MivoC.cpp", ""), True),
            ("a source removed", lambda: os.remove(self.path("game/MivoB.cpp")), True),
            ("the build configured otherwise", lambda: self.write("build/CMakeCache.txt", "WE_SANITIZE:BOOL=ON\n"),
             True),
            ("the game gone from the build", lambda: os.remove(self.path("build/bin/Mivo")), True),
            ("a failed build", lambda: self.write("game/MivoC.cpp", "int C();\n"), True),
            ("the next run after it", lambda: None, True),
            ("nothing changed again", lambda: None, False),
        ]
        for when, change, builds in steps:
            with self.subTest(when):
                change()
                failing = {"FAIL_BUILD": "1"} if when == "a failed build" else {}
                self.assertEqual(self.run_game(**failing), (builds, not failing))
        self.assertEqual(self.lines(self.starts, "started"), len(steps) - 1, "the game started after each build")


if __name__ == "__main__":
    unittest.main()
