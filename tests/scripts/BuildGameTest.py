"""scripts/run over a small tree of its own, with a cmake that only notes its calls: the build step
runs when something the game is made from changed since the last build, and is skipped otherwise;
the game starts either way."""

import os
import shutil
import stat
import subprocess
import tempfile
import unittest

SCRIPTS = os.path.join(os.path.dirname(__file__), "..", "..", "scripts")

# Notes each call; "--build" makes the game, which notes its start, unless FAIL_BUILD is set;
# "-S" configures: the build folder's cache.
FAKE_CMAKE = """#!/usr/bin/env bash
echo "$*" >>"$CMAKE_CALLS"
case "$*" in
*--build*)
  [ -z "${FAIL_BUILD:-}" ] || exit 2
  mkdir -p "$2/bin"
  printf '#!/bin/sh\\necho started >>"$GAME_STARTS"\\n' >"$2/bin/Mivo"
  chmod +x "$2/bin/Mivo" ;;
*-S*)
  mkdir -p "$4"
  echo "WE_SANITIZE:BOOL=OFF" >"$4/CMakeCache.txt" ;;
esac
"""

SOURCES = {
    "CMakeLists.txt": "project(Mivo)\n",
    "engine/core/WeA.cpp": "int A() { return 1; }\n",
    "game/MivoB.cpp": "int B() { return 2; }\n",
    "tests/core/WeATest.cpp": "int T() { return 3; }\n",
    "bench/board.cpp": "int M() { return 4; }\n",
    # An address off this machine: scripts/run starts no score service.
    "data/Packages/Config/Main/Mivo.ini": "[Network]\nServerAddress=scores.example:80\n",
}


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)


class BuildGameTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory()
        self.addCleanup(folder.cleanup)
        self.root = os.path.join(folder.name, "tree")
        for name, text in SOURCES.items():
            write(os.path.join(self.root, name), text)
        for script in ("run", "build-game"):
            os.makedirs(os.path.join(self.root, "scripts"), exist_ok=True)
            shutil.copy(os.path.join(SCRIPTS, script), os.path.join(self.root, "scripts", script))
        write(os.path.join(self.root, "scripts", "setup"), "#!/bin/sh\n")
        tools = os.path.join(folder.name, "tools")
        write(os.path.join(tools, "cmake"), FAKE_CMAKE)
        os.chmod(os.path.join(tools, "cmake"), stat.S_IRWXU)
        self.calls = os.path.join(folder.name, "cmake_calls.txt")
        self.starts = os.path.join(folder.name, "game_starts.txt")
        self.environment = dict(os.environ, PATH=tools + os.pathsep + os.environ["PATH"],
                                CMAKE_CALLS=self.calls, GAME_STARTS=self.starts)

    def path(self, name):
        return os.path.join(self.root, name)

    def run_game(self, **extra):
        """scripts/run once: whether it built, and whether it ended well."""
        before = self.count(self.calls, "--build")
        result = subprocess.run(["bash", self.path("scripts/run")], env=dict(self.environment, **extra),
                                capture_output=True, text=True, check=False)
        return self.count(self.calls, "--build") > before, result.returncode == 0

    @staticmethod
    def count(file, word):
        if not os.path.exists(file):
            return 0
        with open(file, encoding="utf-8") as lines:
            return sum(word in line for line in lines)

    def test_the_build_runs_only_when_something_the_game_is_made_from_changed(self):
        cache = self.path("build/CMakeCache.txt")
        steps = [
            ("the first run", lambda: None, True),
            ("a run with nothing changed", lambda: None, False),
            ("a source changed", lambda: write(self.path("engine/core/WeA.cpp"), "int A() { return 5; }\n"),
             True),
            ("a test changed", lambda: write(self.path("tests/core/WeATest.cpp"), "int T() { return 6; }\n"),
             False),
            ("a benchmark added", lambda: write(self.path("bench/new.cpp"), "int N();\n"), False),
            ("a source added", lambda: write(self.path("game/MivoC.cpp"), "int C();\n"), True),
            ("a source removed", lambda: os.remove(self.path("game/MivoB.cpp")), True),
            ("the build configured otherwise", lambda: write(cache, "WE_SANITIZE:BOOL=ON\n"), True),
            ("the game removed from the build", lambda: os.remove(self.path("build/bin/Mivo")), True),
            ("nothing changed again", lambda: None, False),
        ]
        for when, change, builds in steps:
            with self.subTest(when):
                change()
                built, ended_well = self.run_game()
                self.assertEqual(built, builds)
                self.assertTrue(ended_well)
        self.assertEqual(self.count(self.starts, "started"), len(steps), "the game started every time")

    def test_a_failed_build_is_tried_again_by_the_next_run(self):
        self.assertEqual(self.run_game(), (True, True))
        write(self.path("engine/core/WeA.cpp"), "int A() { return 7; }\n")
        self.assertEqual(self.run_game(FAIL_BUILD="1"), (True, False))
        self.assertEqual(self.run_game(), (True, True))
        self.assertEqual(self.run_game(), (False, True))


if __name__ == "__main__":
    unittest.main()
