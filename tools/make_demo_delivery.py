#!/usr/bin/python3
"""Writes a vendor delivery for the demo installation into a server folder.

For each update group (A, B, D, X) the update folder /_PRIVATE/TOVINEU gets a control ini
update<g>.ini ([UPLOAD] KontrollFile, FileDatumZeit, Datum, Zeit) and an archive update<g>.zip
holding the group's program file and a text file in SYSTEM. Groups named with --newer carry a
delivery date after the installed files' date; the others carry the installed date, so they
count as current.

Usage: make_demo_delivery.py SERVER_ROOT [--newer A,B] [--installed 2024-01-15T10:00:00]
                             [--delivered 2026-06-01T12:00:00]
"""

import argparse
import datetime
import os
import zipfile

GROUP_FILES = {"A": "AUFTRAG.EXE", "B": "BUCHHALT.EXE", "D": "DIVERSES.EXE", "X": "EXTRAS.EXE"}
EPOCH = datetime.datetime(1899, 12, 30)


def day_number(moment):
    delta = moment - EPOCH
    return delta.days + delta.seconds / 86400.0


def write_group(folder, group, moment):
    name = GROUP_FILES[group]
    lower = group.lower()
    ini = (
        "[UPLOAD]\r\n"
        f"KontrollFile=C:\\ZIDUDOD\\{name}\r\n"
        f"FileDatumZeit={day_number(moment):.9f}\r\n"
        f"Datum={moment:%d.%m.%Y}\r\n"
        f"Zeit={moment:%H:%M:%S}\r\n"
    )
    with open(os.path.join(folder, f"update{lower}.ini"), "w", encoding="cp1252", newline="") as out:
        out.write(ini)
    stamp = moment.timetuple()[:6]
    with zipfile.ZipFile(os.path.join(folder, f"update{lower}.zip"), "w", zipfile.ZIP_DEFLATED) as archive:
        program = zipfile.ZipInfo(name, stamp)
        program.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(program, f"Programm {name}, Auslieferung {moment:%Y-%m-%d %H:%M}\r\n" * 200)
        notes = zipfile.ZipInfo(f"SYSTEM/neu_{lower}.txt", stamp)
        notes.compress_type = zipfile.ZIP_DEFLATED
        archive.writestr(notes, f"Neuerungen der Gruppe {group}\r\n")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--newer", default="A,B,D,X")
    parser.add_argument("--installed", default="2024-01-15T10:00:00")
    parser.add_argument("--delivered", default="2026-06-01T12:00:00")
    args = parser.parse_args()
    folder = os.path.join(args.root, "_PRIVATE", "TOVINEU")
    os.makedirs(folder, exist_ok=True)
    newer = {g.strip().upper() for g in args.newer.split(",") if g.strip()}
    installed = datetime.datetime.fromisoformat(args.installed)
    delivered = datetime.datetime.fromisoformat(args.delivered)
    for group in GROUP_FILES:
        write_group(folder, group, delivered if group in newer else installed)
    print(folder)


if __name__ == "__main__":
    main()
