#!/usr/bin/env python3
"""db_texts.py ASSETS OUT_DIR - the generated part of the default databases.

Turns the data files that people edit into SQL that scripts/make_root runs
after the database's own SQL source:
  OUT_DIR/lingue.db.sql     LINGUA rows from ASSETS/texts/<code>.txt
  OUT_DIR/parametri.db.sql  PARAMETRI rows from ASSETS/db/parametri.txt and
                            LINGUA_PARAMETRI rows from ASSETS/texts/params_<code>.txt
Every file is checked first; any fault stops the build with its file and line:
each language needs every text slot 0-659 exactly once, each text at most 40
UTF-16 units; every parameter 1-311 needs one row and one name per language,
names of 1 to 39 printable Latin-1 characters. The panel stores a parameter
name as 8-bit text and shows it byte by byte (byte 0xE9 is shown as U+00E9),
so a name is stored as its Latin-1 bytes. A language whose script Latin-1
cannot write (Cyrillic, Greek, Chinese) gives its technicians the names of
another language: its params_<code>.txt holds the single line "= en".
"""
import re
import sys
from pathlib import Path

SLOTS = 660
SLOT_UNITS = 40
PARAMS = 311
NAME_CHARS = 39

UNITS = {
    'C': 0, '%': 1, 's': 2, '-': 3, 'min': 4, 'd': 6, 'h': 7, 'rpm100': 8, 'n': 9,
    'l': 11, 'q': 13, 'rpm': 14, 'degC': 15, '10s': 16,
}
FLAGS = {'1': 0x01, 'L': 0x04, 'T': 0x08, 'D': 0x20, 'U': 0x80}


class Fault(Exception):
    pass


def sql_text(text):
    return "'" + text.replace("'", "''") + "'"


def sql_latin1(text):
    """An 8-bit name: its Latin-1 bytes stored as they are (a plain literal when ASCII)."""
    raw = text.encode('latin-1')
    if raw.isascii():
        return sql_text(text)
    return f"CAST(X'{raw.hex().upper()}' AS TEXT)"


def latin1_name(name):
    """True for a name the panel can show: printable Latin-1 (no C0 or C1 controls)."""
    return all(0x20 <= ord(c) <= 0x7E or 0xA0 <= ord(c) <= 0xFF for c in name)


def data_lines(path):
    """(line number, line) of a data file, without comments and blank lines."""
    try:
        raw = path.read_bytes().decode('utf-8')
    except UnicodeDecodeError as e:
        raise Fault(f'{path}: not UTF-8 ({e})')
    for number, line in enumerate(raw.split('\n'), 1):
        line = line.rstrip('\r')
        if line.strip() == '' or line.lstrip().startswith('#'):
            continue
        yield number, line


def numbered_texts(path, count):
    """{number: text} of a "number<TAB>text" file, every number in range once."""
    texts = {}
    for number, line in data_lines(path):
        key, sep, text = line.partition('\t')
        if not sep or not re.fullmatch(r'\d+', key.strip()):
            raise Fault(f'{path}:{number}: expected "number<TAB>text"')
        n = int(key)
        if n in texts:
            raise Fault(f'{path}:{number}: {n} given twice')
        if '\t' in text:
            raise Fault(f'{path}:{number}: a text may not hold a tab')
        texts[n] = text
    return texts


def language_files(texts_dir, prefix=''):
    return sorted(p for p in texts_dir.glob(prefix + '*.txt') if re.fullmatch(prefix + r'[a-z]{2,5}\.txt', p.name))


def language_code(path, prefix=''):
    return path.stem[len(prefix):].upper()


def interface_texts(texts_dir):
    out = ['-- Interface texts, generated from assets/texts/<code>.txt.', 'BEGIN;']
    files = language_files(texts_dir)
    if not files:
        raise Fault(f'{texts_dir}: no language file')
    for path in files:
        code = language_code(path)
        texts = numbered_texts(path, SLOTS)
        wrong = sorted(n for n in texts if n >= SLOTS)
        missing = [n for n in range(SLOTS) if n not in texts]
        if wrong:
            raise Fault(f'{path}: slots outside 0-{SLOTS - 1}: {wrong[:10]}')
        if missing:
            raise Fault(f'{path}: slots missing: {missing[:20]}')
        for n in range(SLOTS):
            units = len(texts[n].encode('utf-16-le')) // 2
            if units > SLOT_UNITS:
                raise Fault(f'{path}: slot {n} has {units} UTF-16 units, at most {SLOT_UNITS} fit')
            out.append(f'INSERT INTO LINGUA VALUES({sql_text(code)}, {n}, {sql_text(texts[n])});')
    out.append('COMMIT;')
    return '\n'.join(out) + '\n'


def parameter_rows(db_dir, texts_dir):
    path = db_dir / 'parametri.txt'
    rows = {}
    for number, line in data_lines(path):
        fields = line.split('#', 1)[0].split()
        if len(fields) != 6:
            raise Fault(f'{path}:{number}: expected number, default, min, max, unit, flags')
        try:
            n, default, low, high = (int(f) for f in fields[:4])
        except ValueError:
            raise Fault(f'{path}:{number}: the first four columns are integers')
        unit, flags = fields[4], fields[5]
        if n in rows or not 1 <= n <= PARAMS:
            raise Fault(f'{path}:{number}: parameter {n} outside 1-{PARAMS} or given twice')
        if unit not in UNITS:
            raise Fault(f'{path}:{number}: unknown unit {unit!r}')
        dec = 0
        for f in ('' if flags == '-' else flags):
            if f not in FLAGS:
                raise Fault(f'{path}:{number}: unknown flag {f!r}')
            dec |= FLAGS[f]
        if not low <= default <= high:
            raise Fault(f'{path}:{number}: default {default} outside {low}..{high}')
        if any(v < -32768 or v > 32767 for v in (default, low, high)):
            raise Fault(f'{path}:{number}: values must fit 16 bits')
        rows[n] = (default, low, high, UNITS[unit], dec)
    missing = [n for n in range(1, PARAMS + 1) if n not in rows]
    if missing:
        raise Fault(f'{path}: parameters missing: {missing[:20]}')

    names = {}
    borrowed = {}
    files = language_files(texts_dir, 'params_')
    for name_path in files:
        code = language_code(name_path, 'params_')
        lines = list(data_lines(name_path))
        if len(lines) == 1 and re.fullmatch(r'=\s*[a-z]{2,5}', lines[0][1].strip()):
            borrowed[code] = (name_path, lines[0][1].strip()[1:].strip().upper())
            continue
        texts = numbered_texts(name_path, PARAMS)
        missing = [n for n in range(1, PARAMS + 1) if n not in texts]
        wrong = sorted(n for n in texts if not 1 <= n <= PARAMS)
        if missing or wrong:
            raise Fault(f'{name_path}: names missing {missing[:20]}, outside 1-{PARAMS} {wrong[:10]}')
        for n, name in texts.items():
            if not latin1_name(name) or len(name) > NAME_CHARS or name.strip() == '':
                raise Fault(f'{name_path}: the name of P{n} must be 1 to {NAME_CHARS} printable Latin-1 characters')
        names[code] = texts
    for code, (name_path, source) in borrowed.items():
        if source not in names:
            raise Fault(f'{name_path}: takes the names of {source}, which has no names of its own')
        names[code] = names[source]
    if 'IT' not in names:
        raise Fault(f'{texts_dir}: the Italian names (params_it.txt) are the fallback and must exist')

    out = ['-- Parameters, generated from assets/db/parametri.txt and assets/texts/params_<code>.txt.', 'BEGIN;']
    for n in range(1, PARAMS + 1):
        default, low, high, unit, dec = rows[n]
        out.append(f'INSERT INTO PARAMETRI VALUES({n}, 1, {sql_latin1(names["IT"][n])}, {default}, {low}, {high}, '
                   f'{unit}, {default}, {dec}, {n}, {n});')
    for code in sorted(names):
        for n in range(1, PARAMS + 1):
            out.append(f'INSERT INTO LINGUA_PARAMETRI VALUES({n}, {sql_text(code)}, {sql_latin1(names[code][n])});')
    out.append('COMMIT;')
    return '\n'.join(out) + '\n'


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    assets, out_dir = Path(argv[1]), Path(argv[2])
    try:
        lingue = interface_texts(assets / 'texts')
        parametri = parameter_rows(assets / 'db', assets / 'texts')
    except Fault as fault:
        print(f'db_texts: {fault}', file=sys.stderr)
        return 1
    out_dir.mkdir(parents=True, exist_ok=True)
    (out_dir / 'lingue.db.sql').write_text(lingue, encoding='utf-8')
    (out_dir / 'parametri.db.sql').write_text(parametri, encoding='utf-8')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
