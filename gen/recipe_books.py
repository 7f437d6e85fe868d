#!/usr/bin/env python3
"""recipe_books.py ASSETS OUT_DIR - the recipe books of the default installation.

Reads the recipe sources that people edit and writes the SQL that
scripts/make_root runs after each database's own schema:
  ASSETS/db/morvel.txt  -> OUT_DIR/morvel.db.sql  (the maker's recipe book)
  ASSETS/db/utente.txt  -> OUT_DIR/utente.db.sql  (the example user recipes)
The books give every name in English and Italian; the other languages of
the installation translate the English names in ASSETS/texts/books_<code>.txt
(an English name, a tab, its translation), and every name must have one.

Every recipe is checked first; any fault stops the build with its file and
line: a name in every language (at most 40 UTF-16 units, unique in the book
per language), 1 to 6 phases (15 for user recipes), set-points within the
oven's limits for the phase's mode, a way for every phase to end (a time or a
core target; the one phase of a tray-timer programme may run open), at most
three adjustable values of different kinds, special offsets only on phases
with a core target. Temperatures are whole degrees Celsius.

The source format (one item a line, "#" starts a comment, indentation is free):

  category N order K                   a category of the maker's book
    EN name                            its name, one line per language
  recipe ID category C order K [multilevel M] [favourite] [holding H] [finishing F]
    EN name                            (user book: recipe ID [levels 20|21] [favourite])
    preheat MODE T                     the maker's preheat of the recipe
    phase MODE key=value... [flags]    keys: chamber, delta (delta-T: chamber above
                                       the core), core, humidity, time (minutes or
                                       "none"), fan (1-6), vent-before (minutes),
                                       dirt; flags: vent, damper, multiprobe
    probes PHASE SP1 [SP2 [SP3]]       multi-probe targets of a phase
    adjust KIND phase=P min=A max=B    KIND: chamber, time, core, humidity
    special phase=P above=A below=B    chamber := core + A, core := core - B
    dish | EN name | IT name           a dish the recipe is for
    level timer=MIN | EN name | IT name             a preset tray of the programme
    level core=T [point=K] | EN name | IT name      (the maker's tray programmes)
    tray timer=MIN | EN name | IT name              a tray of a user's programme
"""
import re
import sys
from pathlib import Path

LANGUAGES = ('EN', 'IT')
# The languages whose names come from ASSETS/texts/books_<code>.txt.
TRANSLATED = ('DE', 'FR', 'ES', 'PT', 'ZH', 'NL', 'RU', 'PL', 'SV', 'EL', 'UK')
ALL_LANGUAGES = LANGUAGES + TRANSLATED
TRAY_WORD = 'Tray'
NAME_UNITS = 40
MODES = {'convection': 0x0001, 'combi': 0x0002, 'steam': 0x0004}
FLAGS = {'damper': 0x0008, 'vent': 0x0040, 'multiprobe': 0x0400}
DELTA_T = 0x0020
# Set-point limits of the default parameters (P51/P16, P80/P41, P81/P42) and the core (P50).
CHAMBER_LIMITS = {'convection': (30, 300), 'combi': (30, 250), 'steam': (30, 130)}
CORE_MAX = 99
ADJUST_KINDS = {'chamber': 0, 'time': 1, 'core': 2, 'humidity': 3}
LEVEL_CORE = 0x0001
LEVEL_TIMER = 0x0002
LEVEL_UNUSED = 0x0020
TRAYS = 20


class Fault(Exception):
    pass


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def units(text):
    return len(text.encode('utf-16-le')) // 2


class Recipe:
    def __init__(self, where, number):
        self.where = where
        self.id = number
        self.category = 9
        self.order = 0
        self.multilevel = 0
        self.favourite = False
        self.finishes = 0
        self.names = {}
        self.phases = []
        self.probes = {}
        self.preheat = None
        self.adjust = []
        self.special = []
        self.dishes = []
        self.levels = []
        self.trays = []


def keyed(where, fields, allowed):
    values = {}
    flags = set()
    for field in fields:
        key, sep, value = field.partition('=')
        if not sep:
            flags.add(field)
            continue
        if key not in allowed:
            raise Fault(f'{where}: unknown key {key!r}')
        values[key] = value
    return values, flags


def number(where, text, low=None, high=None):
    if not re.fullmatch(r'-?\d+', text):
        raise Fault(f'{where}: {text!r} is not a whole number')
    value = int(text)
    if (low is not None and value < low) or (high is not None and value > high):
        raise Fault(f'{where}: {value} outside {low}..{high}')
    return value


def named(where, parts):
    """{language: name} from the "| EN name | IT name" parts of a line."""
    names = {}
    for part in parts:
        code, _, name = part.strip().partition(' ')
        if code not in LANGUAGES or not name.strip():
            raise Fault(f'{where}: expected "| EN name | IT name"')
        names[code] = name.strip()
    check_names(where, names)
    return names


def check_names(where, names, codes=LANGUAGES):
    for code in codes:
        if code not in names:
            raise Fault(f'{where}: no {code} name')
        if units(names[code]) > NAME_UNITS:
            raise Fault(f'{where}: the {code} name has more than {NAME_UNITS} UTF-16 units')


def parse_phase(where, fields, user_book):
    mode = fields[0]
    if mode not in MODES:
        raise Fault(f'{where}: the mode must be one of {", ".join(MODES)}')
    values, flags = keyed(where, fields[1:], {'chamber', 'delta', 'core', 'humidity', 'time', 'fan', 'vent-before',
                                             'dirt'})
    unknown = flags - set(FLAGS)
    if unknown:
        raise Fault(f'{where}: unknown flag {sorted(unknown)[0]!r}')
    if ('chamber' in values) == ('delta' in values):
        raise Fault(f'{where}: give the chamber temperature or the delta-T difference, one of them')
    core = number(where, values.get('core', '0'), 0, CORE_MAX)
    phase = {'mode': MODES[mode], 'name': mode, 'core': core}
    if 'delta' in values:
        if core == 0:
            raise Fault(f'{where}: a delta-T phase needs a core target')
        phase['chamber'] = number(where, values['delta'], 1, CORE_MAX)
        phase['mode'] |= DELTA_T
    else:
        low, high = CHAMBER_LIMITS[mode]
        phase['chamber'] = number(where, values['chamber'], low, high)
        if core and core >= phase['chamber']:
            raise Fault(f'{where}: the core target must lie below the chamber temperature')
    humidity = number(where, values.get('humidity', '0'), 0, 100)
    if humidity and mode != 'combi':
        raise Fault(f'{where}: a humidity set-point belongs to a combi phase')
    phase['humidity'] = humidity
    time = values.get('time', 'none')
    phase['time'] = -1 if time == 'none' else number(where, time, 1, 720)
    phase['fan'] = number(where, values.get('fan', '3'), 1, 6)
    phase['vent_before'] = number(where, values.get('vent-before', '0'), 0, 60)
    if phase['vent_before'] and (phase['time'] < 0 or phase['vent_before'] >= phase['time']):
        raise Fault(f'{where}: the vent opens before the end of a timed phase, within its time')
    phase['dirt'] = 0 if user_book else number(where, values.get('dirt', '0'), 0, 20)
    for flag in flags:
        phase['mode'] |= FLAGS[flag]
    if (phase['mode'] & FLAGS['multiprobe']) and core == 0:
        raise Fault(f'{where}: a multi-probe phase needs a core target')
    return phase


def parse(path, user_book):
    categories = {}
    recipes = []
    current = None
    what = None
    try:
        lines = path.read_bytes().decode('utf-8').split('\n')
    except UnicodeDecodeError as e:
        raise Fault(f'{path}: not UTF-8 ({e})')
    for line_number, raw in enumerate(lines, 1):
        line = raw.split('#', 1)[0].strip()
        if not line:
            continue
        where = f'{path}:{line_number}'
        parts = line.split('|')
        fields = parts[0].split()
        word = fields[0]
        if word in LANGUAGES and len(parts) == 1:
            name = line[len(word):].strip()
            if current is None or not name:
                raise Fault(f'{where}: a name line belongs under a category or a recipe')
            current.names[word] = name
            continue
        if word == 'category' and not user_book:
            c = number(where, fields[1], 1, 49)
            values = dict(zip(fields[2::2], fields[3::2]))
            if c in categories:
                raise Fault(f'{where}: category {c} given twice')
            current = categories[c] = Recipe(where, c)
            current.order = number(where, values.get('order', '0'))
            what = 'category'
            continue
        if word == 'recipe':
            current = Recipe(where, number(where, fields[1], 1, 9999))
            what = 'recipe'
            rest = fields[2:]
            i = 0
            while i < len(rest):
                key = rest[i]
                if key == 'favourite':
                    current.favourite = True
                    i += 1
                    continue
                if i + 1 >= len(rest):
                    raise Fault(f'{where}: {key!r} needs a value')
                value = rest[i + 1]
                if key == 'category' and not user_book:
                    current.category = number(where, value, 1, 49)
                elif key == 'order' and not user_book:
                    current.order = number(where, value)
                elif key == 'multilevel' and not user_book:
                    current.multilevel = number(where, value, 0, 21)
                elif key == 'levels' and user_book:
                    current.category = number(where, value, 20, 21)
                elif key == 'holding':
                    current.finishes |= number(where, value, 0, 3) << 4
                elif key == 'finishing':
                    current.finishes |= number(where, value, 0, 3)
                else:
                    raise Fault(f'{where}: unknown recipe field {key!r}')
                i += 2
            recipes.append(current)
            continue
        if what != 'recipe':
            raise Fault(f'{where}: {word!r} belongs under a recipe')
        r = current
        if word == 'phase':
            r.phases.append(parse_phase(where, fields[1:], user_book))
        elif word == 'preheat' and not user_book:
            if fields[1] not in MODES or len(fields) != 3:
                raise Fault(f'{where}: expected "preheat MODE TEMPERATURE"')
            low, high = CHAMBER_LIMITS[fields[1]]
            r.preheat = (MODES[fields[1]], number(where, fields[2], low, high))
        elif word == 'probes' and not user_book:
            p = number(where, fields[1], 1, 15)
            targets = [number(where, f, 0, CORE_MAX) for f in fields[2:5]]
            if not targets or len(fields) > 5:
                raise Fault(f'{where}: expected "probes PHASE SP1 [SP2 [SP3]]"')
            r.probes[p] = (targets + [0, 0, 0])[:3]
        elif word == 'adjust' and not user_book:
            if fields[1] not in ADJUST_KINDS:
                raise Fault(f'{where}: adjust chamber, time, core or humidity')
            values, flags = keyed(where, fields[2:], {'phase', 'min', 'max'})
            if flags or set(values) != {'phase', 'min', 'max'}:
                raise Fault(f'{where}: expected "adjust KIND phase=P min=A max=B"')
            r.adjust.append((where, ADJUST_KINDS[fields[1]], number(where, values['phase'], 1, 15),
                             number(where, values['min']), number(where, values['max'])))
        elif word == 'special' and not user_book:
            values, flags = keyed(where, fields[1:], {'phase', 'above', 'below'})
            if flags or set(values) != {'phase', 'above', 'below'}:
                raise Fault(f'{where}: expected "special phase=P above=A below=B"')
            r.special.append((where, number(where, values['phase'], 1, 15), number(where, values['above'], 1, 99),
                              number(where, values['below'], 0, 99)))
        elif word == 'dish' and not user_book:
            r.dishes.append(named(where, parts[1:]))
        elif word == 'level' and not user_book:
            values, flags = keyed(where, fields[1:], {'timer', 'core', 'point'})
            if flags or ('timer' in values) == ('core' in values):
                raise Fault(f'{where}: expected "level timer=MIN" or "level core=T [point=K]"')
            if 'timer' in values:
                minutes = number(where, values['timer'], 1, 600)
                r.levels.append((LEVEL_TIMER, minutes, minutes, named(where, parts[1:])))
            else:
                point = number(where, values.get('point', '0'), 0, 1)
                r.levels.append((LEVEL_CORE | (point << 12), number(where, values['core'], 30, CORE_MAX), 0,
                                 named(where, parts[1:])))
        elif word == 'tray' and user_book:
            values, flags = keyed(where, fields[1:], {'timer'})
            if flags or 'timer' not in values:
                raise Fault(f'{where}: expected "tray timer=MIN | EN name | IT name"')
            r.trays.append((number(where, values['timer'], 1, 600), named(where, parts[1:])))
        else:
            raise Fault(f'{where}: unknown line {word!r}')
    return categories, recipes


def load_translations(texts_dir):
    """{code: {English name: translation}} of the TRANSLATED languages."""
    books = {}
    for code in TRANSLATED:
        path = texts_dir / f'books_{code.lower()}.txt'
        if not path.exists():
            raise Fault(f'{path}: missing (the recipe books need every language)')
        try:
            lines = path.read_bytes().decode('utf-8').split('\n')
        except UnicodeDecodeError as e:
            raise Fault(f'{path}: not UTF-8 ({e})')
        names = {}
        for line_number, line in enumerate(lines, 1):
            if not line.strip() or line.startswith('#'):
                continue
            english, tab, name = line.partition('\t')
            if not tab or not english.strip() or not name.strip():
                raise Fault(f'{path}:{line_number}: expected "English name<TAB>translation"')
            if english in names:
                raise Fault(f'{path}:{line_number}: {english!r} given twice')
            names[english] = name.strip()
        books[code] = names
    return books


def translate(where, names, books):
    for code, book in books.items():
        if names['EN'] not in book:
            raise Fault(f'{where}: no {code} name for {names["EN"]!r} in books_{code.lower()}.txt')
        names[code] = book[names['EN']]
    check_names(where, names, ALL_LANGUAGES)


def translate_books(categories, recipes, books):
    for cat in categories.values():
        translate(cat.where, cat.names, books)
    for r in recipes:
        translate(r.where, r.names, books)
        for names in r.dishes:
            translate(r.where, names, books)
        for level in r.levels:
            translate(r.where, level[3], books)
        for tray in r.trays:
            translate(r.where, tray[1], books)


def check(path, categories, recipes, user_book):
    for c, cat in categories.items():
        check_names(cat.where, cat.names, ALL_LANGUAGES)
    seen_ids = set()
    seen_names = {code: {} for code in ALL_LANGUAGES}
    for r in recipes:
        where = r.where
        check_names(where, r.names, ALL_LANGUAGES)
        if r.id in seen_ids:
            raise Fault(f'{where}: recipe {r.id} given twice')
        seen_ids.add(r.id)
        for code in r.names:
            other = seen_names[code].get(r.names[code])
            if other:
                raise Fault(f'{where}: the {code} name is also that of {other}')
            seen_names[code][r.names[code]] = where
        if not user_book and r.category not in categories:
            raise Fault(f'{where}: category {r.category} has no name')
        most = 15 if user_book else 6
        if not 1 <= len(r.phases) <= most:
            raise Fault(f'{where}: a recipe has 1 to {most} phases')
        programme = r.category in (20, 21)
        if programme and len(r.phases) != 1:
            raise Fault(f'{where}: a tray programme runs one phase for the whole chamber')
        for n, phase in enumerate(r.phases, 1):
            if phase['time'] < 0 and phase['core'] == 0 and not programme:
                raise Fault(f'{where}: phase {n} has neither a time nor a core target')
            if (phase['mode'] & FLAGS['multiprobe']) and n not in r.probes:
                raise Fault(f'{where}: phase {n} is multi-probe but has no "probes" line')
        for p, targets in r.probes.items():
            if p > len(r.phases) or not r.phases[p - 1]['mode'] & FLAGS['multiprobe']:
                raise Fault(f'{where}: probes for phase {p}, which is not a multi-probe phase')
        if len(r.adjust) > 3:
            raise Fault(f'{where}: at most three adjustable values')
        if len({a[1] for a in r.adjust}) != len(r.adjust):
            raise Fault(f'{where}: the adjustable values are stored by kind: one of each kind')
        for at, kind, p, low, high in r.adjust:
            if p > len(r.phases):
                raise Fault(f'{at}: phase {p} does not exist')
            value = adjust_value(r.phases[p - 1], kind)
            if value is None or not low <= value <= high:
                raise Fault(f'{at}: the phase value {value} is not within {low}..{high}')
        for at, p, above, below in r.special:
            if p > len(r.phases) or r.phases[p - 1]['core'] == 0:
                raise Fault(f'{at}: special offsets need phase {p} to have a core target')
        if r.levels and not programme:
            raise Fault(f'{where}: preset trays belong to a tray programme (category 20 or 21)')
        if len(r.levels) > TRAYS or len(r.trays) > TRAYS:
            raise Fault(f'{where}: at most {TRAYS} trays')
        if r.trays and not programme:
            raise Fault(f'{where}: trays belong to a tray-timer recipe ("levels 20")')


def adjust_value(phase, kind):
    if kind == 0:
        return phase['chamber']
    if kind == 1:
        return phase['time'] if phase['time'] > 0 else None
    if kind == 2:
        return phase['core'] if phase['core'] > 0 else None
    return phase['humidity'] if phase['name'] == 'combi' else None


def phase_values(r, n, phase):
    return (f"{r.id}, {n}, {phase['mode']}, {phase['chamber']}, {phase['core']}, {phase['humidity']}, "
            f"{phase['time']}, {phase['fan']}, {phase['vent_before']}")


def probe_rows(r, out):
    for n in range(1, len(r.phases) + 1):
        sp = r.probes.get(n, [0, 0, 0])
        out.append(f'INSERT INTO MULTISONDA VALUES({r.id}, {n}, {sp[0]}, {sp[1]}, {sp[2]}, 0);')


def maker_sql(categories, recipes):
    out = ['-- The maker\'s recipe book, generated from assets/db/morvel.txt.', 'BEGIN;']
    for c, cat in sorted(categories.items()):
        for code in ALL_LANGUAGES:
            out.append(f'INSERT INTO LINGUA_CATEGORIA VALUES({sql_text(code)}, {c}, {sql_text(cat.names[code])}, '
                       f'{cat.order});')
    level_id = 0
    for r in recipes:
        out.append(f"INSERT INTO RICETTA VALUES({r.id}, {r.category}, {r.finishes}, "
                   f"{sql_text('*' if r.favourite else 'N')}, {r.multilevel}, {r.order});")
        for code in ALL_LANGUAGES:
            out.append(f'INSERT INTO LINGUA_RICETTA VALUES({sql_text(code)}, {r.id}, {sql_text(r.names[code])});')
        for n, phase in enumerate(r.phases, 1):
            out.append(f"INSERT INTO FASE VALUES({phase_values(r, n, phase)}, {phase['dirt']});")
        probe_rows(r, out)
        if r.preheat:
            out.append(f'INSERT INTO PRERISCALDO VALUES({r.id}, {r.preheat[0]}, {r.preheat[1]});')
        for _, kind, p, low, high in r.adjust:
            value = adjust_value(r.phases[p - 1], kind)
            out.append(f'INSERT INTO MODIFICA VALUES({r.id}, {kind}, {p}, {low}, {high}, {value}, {value});')
        for _, p, above, below in r.special:
            out.append(f'INSERT INTO RICETTA_SPECIAL VALUES({r.id}, {p}, {above}, {below});')
        for i, names in enumerate(r.dishes, 1):
            for code in ALL_LANGUAGES:
                out.append(f'INSERT INTO PIETANZA VALUES({sql_text(code)}, {r.id}, {i}, {sql_text(names[code])});')
        for order, (kind, value, start, names) in enumerate(r.levels, 1):
            level_id += 1
            out.append(f'INSERT INTO PIETANZA_LIVELLO VALUES({level_id}, {r.id}, {kind}, {value}, {start}, {order});')
            for code in ALL_LANGUAGES:
                out.append(f'INSERT INTO LINGUA_PIETANZA_LIVELLO VALUES({level_id}, {sql_text(code)}, '
                           f'{sql_text(names[code])});')
    out.append('COMMIT;')
    return '\n'.join(out) + '\n'


def user_sql(recipes, tray_words):
    default_tray = dict(tray_words)
    out = ['-- The example user recipes, generated from assets/db/utente.txt.', 'BEGIN;']
    for r in recipes:
        out.append(f"INSERT INTO RICETTA VALUES({r.id}, {r.category}, {r.finishes}, "
                   f"{sql_text('*' if r.favourite else 'N')});")
        for code in ALL_LANGUAGES:
            out.append(f'INSERT INTO LINGUA_RICETTA VALUES({sql_text(code)}, {r.id}, {sql_text(r.names[code])});')
        for n, phase in enumerate(r.phases, 1):
            out.append(f'INSERT INTO FASE VALUES({phase_values(r, n, phase)});')
        probe_rows(r, out)
        if r.category in (20, 21):
            for level in range(1, TRAYS + 1):
                if level <= len(r.trays):
                    minutes, names = r.trays[level - 1]
                    kind = LEVEL_TIMER
                else:
                    minutes, kind = 0, LEVEL_UNUSED
                    names = {code: f'{default_tray[code]} {level:02d}' for code in ALL_LANGUAGES}
                out.append(f'INSERT INTO LIVELLO VALUES({r.id}, {level}, {minutes}, {kind});')
                for code in ALL_LANGUAGES:
                    out.append(f'INSERT INTO LINGUA_LIVELLO VALUES({sql_text(code)}, {r.id}, {level}, '
                               f'{sql_text(names[code])});')
    out.append('COMMIT;')
    return '\n'.join(out) + '\n'


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    assets, out_dir = Path(argv[1]), Path(argv[2])
    try:
        maker_path = assets / 'db' / 'morvel.txt'
        books = load_translations(assets / 'texts')
        categories, maker = parse(maker_path, False)
        translate_books(categories, maker, books)
        check(maker_path, categories, maker, False)
        user_path = assets / 'db' / 'utente.txt'
        _, user = parse(user_path, True)
        translate_books({}, user, books)
        check(user_path, {}, user, True)
        tray_words = {'EN': TRAY_WORD, 'IT': 'Teglia'}
        for code, book in books.items():
            if TRAY_WORD not in book:
                raise Fault(f'books_{code.lower()}.txt: no translation of {TRAY_WORD!r}')
            tray_words[code] = book[TRAY_WORD]
    except Fault as fault:
        print(f'recipe_books: {fault}', file=sys.stderr)
        return 1
    out_dir.mkdir(parents=True, exist_ok=True)
    (out_dir / 'morvel.db.sql').write_text(maker_sql(categories, maker), encoding='utf-8')
    (out_dir / 'utente.db.sql').write_text(user_sql(user, tray_words), encoding='utf-8')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
