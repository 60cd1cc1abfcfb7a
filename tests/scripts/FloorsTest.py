"""The floors report over small trees of its own: uses up the floors through includes and through
symbols, and the declared pair."""

import importlib.machinery
import importlib.util
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from CirclesTest import Tree  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "floors")
loader = importlib.machinery.SourceFileLoader("floors", SCRIPT)
floors = importlib.util.module_from_spec(importlib.util.spec_from_loader("floors", loader))
loader.exec_module(floors)

# A core family and a UI family; the UI one uses the core one, as the floors say.
DOWN = {
    "engine/core/WeA.h": "#pragma once\nint A();\n",
    "engine/core/WeA.cpp": '#include "WeA.h"\nint A() { return 1; }\n',
    "engine/ui/WeUIB.h": "#pragma once\nint B();\n",
    "engine/ui/WeUIB.cpp": '#include "WeUIB.h"\n#include "WeA.h"\nint B() { return A(); }\n',
}


class FloorsTest(unittest.TestCase):
    def make_tree(self, files):
        tree = Tree(files)
        self.addCleanup(tree.folder.cleanup)
        return tree

    def report(self, files, with_calls=False):
        tree = self.make_tree(files)
        return floors.report(tree.root, tree.compile() if with_calls else None)

    def test_uses_down_the_floors_pass(self):
        self.assertEqual(self.report(DOWN, with_calls=True), ([], False))

    def test_an_include_up_the_floors_fails_and_names_the_include(self):
        files = dict(DOWN)
        files["engine/core/WeA.cpp"] = '#include "WeA.h"\n#include "WeUIB.h"\nint A() { return 1; }\n'
        lines, failed = self.report(files)
        self.assertTrue(failed)
        self.assertEqual(lines, ["use up the floors: engine/core/WeA -> engine/ui/WeUIB",
                                 "    engine/core/WeA.cpp includes WeUIB.h"])

    def test_a_call_up_the_floors_through_a_declaration_of_its_own_fails_given_a_build(self):
        files = dict(DOWN)
        files["engine/core/WeC.cpp"] = "int B();\nint C() { return B(); }\n"
        self.assertEqual(self.report(files), ([], False))
        lines, failed = self.report(files, with_calls=True)
        self.assertTrue(failed)
        self.assertEqual(lines, ["use up the floors: engine/core/WeC -> engine/ui/WeUIB",
                                 "    engine/core/WeC.cpp refers to B()"])

    def test_render_and_scene_use_each_other_as_declared_but_render_and_ui_do_not(self):
        files = {
            "engine/render/WeRenderer.h": "#pragma once\nint Draw();\n",
            "engine/render/WeRenderer.cpp": '#include "WeRenderer.h"\n#include "WeActor.h"\n'
                                            "int Draw() { return Bounds(); }\n",
            "engine/scene/physics/WeActor.h": "#pragma once\nint Bounds();\n",
            "engine/scene/physics/WeActor.cpp": '#include "WeActor.h"\n#include "WeRenderer.h"\n'
                                                "int Bounds() { return 2; }\nint Show() { return Draw(); }\n",
        }
        self.assertEqual(self.report(files, with_calls=True), ([], False))
        files["engine/render/WeRenderer.cpp"] += '#include "WeUIB.h"\n'
        files.update({path: text for path, text in DOWN.items() if "ui" in path})
        lines, failed = self.report(files)
        self.assertTrue(failed)
        self.assertEqual(lines[0], "use up the floors: engine/render/WeRenderer -> engine/ui/WeUIB")

    def test_the_root_stands_above_the_game_the_base_and_payload_below_core_and_the_platform_below_all(self):
        cases = [
            ("engine/app/WeParts.cpp", "game/MivoGame.h", False),
            ("game/MivoGame.cpp", "engine/app/WeParts.h", True),
            ("engine/script/WeScriptInterface.cpp", "game/MivoGame.h", True),
            ("platform/win32/Win32Window.cpp", "engine/core/WeA.h", True),
            ("engine/core/WeC.cpp", "engine/base/WeText.h", False),
            ("engine/base/WeText.cpp", "engine/core/WeA.h", True),
            ("platform/win32/Win32Window.cpp", "engine/base/WeText.h", True),
            ("game/payload/MivoPayload.cpp", "engine/base/WeText.h", False),
            ("game/payload/MivoPayload.cpp", "game/MivoScores.h", True),
            ("game/payload/MivoPayload.cpp", "engine/core/WeA.h", True),
            ("game/MivoUploads.cpp", "game/payload/MivoPayload.h", False),
            ("tools/make_maps.cpp", "engine/app/WeParts.h", False),
        ]
        for includer, included, failing in cases:
            files = dict(DOWN)
            files[included] = "#pragma once\n"
            files[includer] = f'#include "{os.path.basename(included)}"\n'
            lines, failed = self.report(files)
            self.assertEqual(failed, failing, (includer, included, lines))


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]])
