#!/usr/bin/env python3
"""tools/check-translations on small trees: English and Russian complete, every other language
pending, then one fault at a time and the line the check must print for it."""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(__file__), "..", "..", "tools", "check-translations")

CODE = 'auto a = tr("greet", {{"name", n}});\nauto b = trPlural("mins", 3);\n'
EN = {"home": {"greet": "Hello, {name}!", "title": "<b>Home</b>", "brand": "QuelvoVPN",
               "mins.one": "{} minute", "mins.other": "{} minutes"}}
RU = {"home": {"greet": "Привет, {name}!", "title": "<b>Главная</b>", "brand": "QuelvoVPN",
               "mins.one": "{} минута", "mins.few": "{} минуты", "mins.many": "{} минут",
               "mins.other": "{} минуты"}}
PENDING = "zh\npt\nes\nde\nfr\ntr\nit\nid\nur\nar\n"


def run(en=EN, ru=RU, code=CODE, pending=PENDING, same="", extra=None):
    with tempfile.TemporaryDirectory() as root:
        def put(rel, text):
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        put("app/home.cpp", code)
        put("tools/translations-pending.txt", pending)
        put("tools/translations-same.txt", same)
        for lang, files in (("en", en), ("ru", ru)) + tuple((extra or {}).items()):
            for name, table in files.items():
                put(f"assets/i18n/{lang}/{name}.json",
                    table if isinstance(table, str) else json.dumps(table, ensure_ascii=False))
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True,
                              text=True)
        return done.returncode, done.stdout.splitlines()


def ru_with(**changes):
    ru = copy.deepcopy(RU)
    for key, text in changes.items():
        if text is None:
            del ru["home"][key]
        else:
            ru["home"][key] = text
    return ru


def with_place(en="Move to {place}", ru="Сменить локацию: {place}", **others):
    """A tree with one more text, "go", in English, Russian and the other languages given."""
    return dict(en={"home": dict(EN["home"], go=en)}, ru=ru_with(go=ru),
                extra={lang: {"home": {"go": text}} for lang, text in others.items()})


class CheckTranslations(unittest.TestCase):
    def test_faults_are_named_by_language_file_and_key(self):
        cases = [
            ("a dropped key", dict(ru=ru_with(title=None)), "ru/home.json: title: missing"),
            ("a changed placeholder", dict(ru=ru_with(greet="Привет, {user}!")),
             "ru/home.json: greet: placeholders"),
            ("dropped markup", dict(ru=ru_with(title="Главная")), "ru/home.json: title: placeholders"),
            ("a text left in English", dict(ru=ru_with(title="<b>Home</b>")),
             'ru/home.json: title: left in English: "<b>Home</b>"'),
            ("a plural category Russian needs", dict(ru=ru_with(**{"mins.few": None})),
             "ru/home.json: mins.few: missing plural category"),
            ("a key English lacks", dict(ru=ru_with(stray="Лишний")),
             "ru/home.json: stray: English has no such key"),
            ("a key the code uses without English text",
             dict(code=CODE + 'auto c = tr("nowhere");\n'), 'en: app/home.cpp:3: no English text for "nowhere"'),
            ("a plural the code uses without its family",
             dict(code='auto b = trPlural("hours", 2);\n'), 'en: app/home.cpp:1: no English text for "hours.other"'),
            ("an empty text", dict(ru=ru_with(greet="")), "ru/home.json: greet: empty text"),
            ("an empty English text", dict(en={"home": dict(EN["home"], title=" ")}),
             "en/home.json: title: empty text"),
            ("an allowed English word as the whole text", dict(ru=ru_with(brand="Pay")),
             'ru/home.json: brand: an English word alone: "Pay"'),
            ("Latin letters only in a Russian text", dict(ru=ru_with(title="<b>Start</b>")),
             'ru/home.json: title: Latin letters only: "<b>Start</b>"'),
            ("a count that a word agrees with, outside a family",
             dict(en={"home": dict(EN["home"], tried="We tried {n} servers")},
                  ru=ru_with(tried="Проверено серверов: {n}")),
             'en/home.json: tried: a count ({n}) outside a plural family: "We tried {n} servers"'),
            ("a count whose adjective stands before the word it counts",
             dict(en={"home": dict(EN["home"], slots="You have {count} free slots")},
                  ru=ru_with(slots="Свободных слотов: {count}")),
             "en/home.json: slots: a count ({count}) outside a plural family"),
            ("a category of many numbers that drops the count",
             dict(ru=ru_with(**{"mins.one": "минута"})), "ru/home.json: mins.one: placeholders"),
            ("a place declined by its preposition", with_place(ru="Перейти в {place}"),
             'ru/home.json: go: an inserted name that would have to agree: "в {place}"'),
            ("a person after a preposition", with_place(en="A gift from {name}", ru="Вам подарок от {name}"),
             'ru/home.json: go: an inserted name that would have to agree: "от {name}"'),
            ("an unnamed place declined by its preposition",
             with_place(en="The exit in {} is down", ru="Выход в {} недоступен"),
             'ru/home.json: go: an inserted name that would have to agree: "в {}"'),
            ("a country that would take an article", with_place(fr="Passer à {place}"),
             'fr/home.json: go: an inserted name that would have to agree: "à {place}"'),
            ("a German country after nach", with_place(de="Direkt nach {place}"),
             'de/home.json: go: an inserted name that would have to agree: "nach {place}"'),
            ("an adjective agreeing with an inserted method",
             with_place(en="{method} is unavailable", ru="Способ «{method}» недоступен",
                        ar="{method} غير متاح"),
             "ar/home.json: go: an inserted name that would have to agree"),
            ("split routing named as split tunneling",
             with_place(en="Split routing off", ru="Раздельная маршрутизация выкл.",
                        de="Split-Tunneling aus"),
             'de/home.json: go: names "split[- ]rout" otherwise than "Split-Rout"'),
            ("a file that does not parse", dict(extra={"ru": {"broken": "{\"a\": "}}),

             "ru/broken.json: does not parse"),
            ("a pending language keeps its placeholders",
             dict(extra={"de": {"home": {"greet": "Hallo, {nom}!"}}}), "de/home.json: greet: placeholders"),
            ("a language no longer pending must be whole",
             dict(pending=PENDING.replace("de\n", ""), extra={"de": {"home": {"greet": "Hallo, {name}!"}}}),
             "de/home.json: title: missing"),
        ]
        for name, args, expected in cases:
            with self.subTest(name):
                code, lines = run(**args)
                self.assertEqual(code, 1, lines)
                self.assertTrue(any(line.startswith(expected) for line in lines), lines)

    def test_whole_trees_pass(self):
        cases = [
            ("complete", {}),
            ("a name that reads the same everywhere", dict(ru=ru_with(brand="QuelvoVPN"))),
            ("an English word listed as the language's own",
             dict(ru=ru_with(brand="Name"), same="ru brand\n")),
            ("a Russian text with a name in Latin letters",
             dict(ru=ru_with(title="<b>Главная QuelvoVPN</b>"))),
            ("a word listed as the same in that language",
             dict(ru=ru_with(title="<b>Home</b>"), same="ru title  # a word of its own\n")),
            ("counts after their label, before a unit or counted in a family",
             dict(en={"home": dict(EN["home"], tried="Servers tried: {n}", wait="{m} min left",
                                   shown="Show all {n}")},
                  ru=ru_with(tried="Проверено серверов: {n}", wait="Осталось {m} мин",
                             shown="Показать все ({n})"))),
            ("a category of one number that leaves the count out",
             dict(extra={"de": {"home": {"mins.one": "eine Minute", "mins.other": "{} Minuten"}}})),
            ("inserted names beside a word that carries the case",
             with_place(ru="Сменить локацию: {place}", fr="Nouvel emplacement : {place}",
                        de="Direkt zum Standort {place}", ar="طريقة الدفع «{place}» غير متاحة")),
            ("a count after a preposition and a city after à",
             with_place(en="Again in {} min at {city}", ru="Снова через {} мин: {city}",
                        fr="Encore dans {} min à {city}")),
            ("split routing and split tunneling each named their own way",
             with_place(en="Split routing, not split tunneling", ru="Раздельная маршрутизация, а не туннель",
                        de="Split-Routing, kein Split-Tunneling")),
            ("a pending language with part of the keys",
             dict(extra={"de": {"home": {"greet": "Hallo, {name}!"}}})),
        ]
        for name, args in cases:
            with self.subTest(name):
                code, lines = run(**args)
                self.assertEqual((code, lines), (0, []))


if __name__ == "__main__":
    unittest.main()
