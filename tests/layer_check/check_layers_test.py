#!/usr/bin/env python3
"""tools/check-layers on small trees: each case writes a few files under app/ and says which
includes the check must name (none for a tree that keeps the layers)."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "check-layers")

# (name, {file under app/: its text}, [(file, include) the check must report])
CASES = [
    ("a page header included from a service",
     {"pages/home/home_page.h": "", "services/vpn.cpp": '#include "pages/home/home_page.h"\n'},
     [("app/services/vpn.cpp:1", "pages/home/home_page.h")]),
    ("a widget that opens a page",
     {"pages/split/split_page.h": "", "widgets/split/row.cpp":
      '#include <string>\n#include "pages/split/split_page.h"\n'},
     [("app/widgets/split/row.cpp:2", "pages/split/split_page.h")]),
    ("a model that calls the backend",
     {"services/my_api/my_api.h": "", "models/place.cpp": '#include "services/my_api/my_api.h"\n'},
     [("app/models/place.cpp:1", "services/my_api/my_api.h")]),
    ("includes that point down, and the toolkit's own headers",
     {"models/place.h": "", "services/vpn.h": '#include "models/place.h"\n',
      "widgets/row.h": '#include "services/vpn.h"\n#include "widgets/element.h"\n',
      "pages/p_page.h": '#include "widgets/row.h"\n#include "models/place.h"\n'},
     []),
    ("the composition root and the entry include anything",
     {"pages/home_page.h": "", "composition/root.cpp": '#include "pages/home_page.h"\n',
      "main.cpp": '#include "composition/root.h"\n#include "pages/home_page.h"\n',
      "composition/root.h": ""},
     []),
    ("a page that includes the composition root",
     {"composition/root.h": "", "pages/home_page.cpp": '#include "composition/root.h"\n'},
     [("app/pages/home_page.cpp:1", "composition/root.h")]),
    ("a feature's service that includes its own screen",
     {"features/gift/gift_page.h": "", "features/gift/screens/gift_card.h": "",
      "features/gift/gift_state.cpp": '#include "features/gift/gift_page.h"\n'
                                      '#include "features/gift/screens/gift_card.h"\n',
      "features/gift/gift_page.cpp": '#include "features/gift/gift_state.h"\n'
                                     '#include "features/gift/screens/gift_card.h"\n',
      "features/gift/gift_state.h": ""},
     [("app/features/gift/gift_state.cpp:1", "features/gift/gift_page.h"),
      ("app/features/gift/gift_state.cpp:2", "features/gift/screens/gift_card.h")]),
    ("one feature's page opened by another by include",
     {"features/gift/gift_page.h": "", "features/gift/gift_state.h": "",
      "features/trial/trial_page.cpp": '#include "features/gift/gift_page.h"\n'
                                       '#include "features/gift/gift_state.h"\n'},
     [("app/features/trial/trial_page.cpp:1", "features/gift/gift_page.h")]),
    ("a feature's page from a widget, a feature's part from a model",
     {"features/gift/gift_page.h": "", "features/gift/gift_state.h": "",
      "widgets/banner.cpp": '#include "features/gift/gift_page.h"\n',
      "models/offer.cpp": '#include "features/gift/gift_state.h"\n',
      "pages/settings_page.cpp": '#include "features/gift/gift_page.h"\n',
      "services/gifts.cpp": '#include "features/gift/gift_state.h"\n'},
     [("app/models/offer.cpp:1", "features/gift/gift_state.h"),
      ("app/widgets/banner.cpp:1", "features/gift/gift_page.h")]),
    ("the daemon client outside the tunnel controller",
     {"services/my_vpn/daemon_client.h": "", "services/my_vpn/my_vpn.cpp":
      '#include "services/my_vpn/daemon_client.h"\n',
      "services/free_vpn/allocation.cpp": '#include "services/my_vpn/daemon_client.h"\n',
      "features/nopay/native/nopay_native.cpp": '#include "services/my_vpn/daemon_client.h"\n'},
     [("app/features/nopay/native/nopay_native.cpp:1", "services/my_vpn/daemon_client.h"),
      ("app/services/free_vpn/allocation.cpp:1", "services/my_vpn/daemon_client.h")]),
    ("a route named beside its page instead of with the routes",
     {"utils/app_routes.h": 'inline constexpr const char* kHomeRoute = "Home";\n',
      "pages/login_page.h": 'inline constexpr const char* kLoginPageRoute = "Login Page";\n',
      "services/entry.cpp": 'constexpr const char* kEntryRoute = "Entry";\n'},
     [("app/pages/login_page.h:1", "kLoginPageRoute"), ("app/services/entry.cpp:1", "kEntryRoute")]),
    ("two names for one route",
     {"utils/app_routes.h": 'inline constexpr const char* kEndedRoute = "Ended Page";\n'
                            'inline const char* const kOtherRoute = "Other Page";\n'
                            'inline constexpr const char* kBcEndedRoute = "Ended Page";\n'
                            '// kOldRoute = "Other Page" in a comment is no name\n'},
     [("app/utils/app_routes.h:3", "kBcEndedRoute")]),
    ("route arguments declared beside their page or in a service instead of their homes",
     {"utils/app_routes.h": "struct LoginPageArgs {\n  int a;\n};\n",
      "services/page_route_args.h": "struct ShareArgs {\n  int b;\n};\n",
      "pages/gift_page.h": "// a page\nstruct GiftArgs {\n  int c;\n};\nstruct GiftRow {};\n",
      "services/renewal.h": "struct RenewalArgs final : Base {};\n",
      "composition/install.cpp": "pages.add<LoginPageArgs>(kA, b);\npages.add<ShareArgs>(kB, c);\n"
                                 "pages.add<GiftArgs>(kC, d);\npages.add<RenewalArgs>(\n"
                                 "    kD, e);\npages.add(kE, f);\n"},
     [("app/pages/gift_page.h:2", "GiftArgs"), ("app/services/renewal.h:1", "RenewalArgs")]),
    ("an angle-bracket include is an include",
     {"pages/home/home_page.h": "", "services/vpn.cpp": '#include <pages/home/home_page.h>\n'},
     [("app/services/vpn.cpp:1", "<pages/home/home_page.h>")]),
    ("the toolkit and the plug-ins reaching up into the app",
     {"services/my_vpn/my_vpn.h": "", "widgets/row.h": "",
      "../toolkit/widgets/basic.h": "",
      "../toolkit/widgets/text.cpp": '#include "widgets/basic.h"\n#include "widgets/row.h"\n',
      "../toolkit/gtk/host.cpp": '#include <services/my_vpn/my_vpn.h>\n'
                                 '#include "../../app/widgets/row.h"\n',
      "../plugins/desktop/tray.cpp": '#include "widgets/basic.h"\n'
                                     '#include "services/my_vpn/my_vpn.h"\n'},
     [("app/../toolkit/gtk/host.cpp:1", "<services/my_vpn/my_vpn.h>"),
      ("app/../toolkit/gtk/host.cpp:2", '"../../app/widgets/row.h"'),
      ("app/../toolkit/widgets/text.cpp:2", '"widgets/row.h"'),
      ("app/../plugins/desktop/tray.cpp:2", '"services/my_vpn/my_vpn.h"')]),
    ("the toolkit including a plug-in",
     {"../plugins/desktop/tray_plugin.h": "",
      "../toolkit/gtk/host.cpp": '#include "desktop/tray_plugin.h"\n'},
     [("app/../toolkit/gtk/host.cpp:1", '"desktop/tray_plugin.h"')]),
    ("a screen class declared in a part header",
     {"features/trial/flow/trial_flow.h": "class TrialFlow : public Base {\n void start();\n};\n",
      "features/trial/screens/trial_flow.cpp":
          '#include "features/trial/flow/trial_flow.h"\n\nvoid TrialFlow::start() {}\n'},
     [("app/features/trial/screens/trial_flow.cpp:3", "defines TrialFlow")]),
    ("screen classes declared with the screens, parts defining their own",
     {"features/trial/screens/trial_flow.h": "class TrialFlow {\n void start();\n};\n",
      "features/trial/screens/trial_flow.cpp": "Task<void> TrialFlow::start() {}\n",
      "features/trial/flow/hooks.h": "class TrialFlow;\nstruct Hooks {\n  void run();\n};\n",
      "features/trial/flow/hooks.cpp": "void Hooks::run() {}\n",
      "features/trial/trial_page.cpp": "  x = Hooks::run();\n"},
     []),
    ("an include in a comment or a string is no include",
     {"pages/p_page.h": "", "services/s.cpp":
      '// #include "pages/p_page.h" would point up\nconst char* t = "#include \\"pages/p_page.h\\"";\n'},
     []),
]


def run(tree):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in tree.items():
            path = os.path.join(root, "app", rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True,
                              text=True)
        return done.returncode, done.stdout.splitlines()


class CheckLayers(unittest.TestCase):
    def test_cases(self):
        for name, tree, expected in CASES:
            with self.subTest(name):
                code, lines = run(tree)
                self.assertEqual(len(lines), len(expected), lines)
                for line, (where, include) in zip(lines, expected):
                    where = os.path.normpath(where)
                    self.assertTrue(line.startswith(where + ":"), line)
                    shown = include if include[0] in '"<' or "/" not in include else f'"{include}"'
                    self.assertIn(shown, line)
                self.assertEqual(code, 1 if expected else 0)


if __name__ == "__main__":
    unittest.main()
