#!/usr/bin/env bash
# Creates a small installation of the suite under a fresh prefix:
#   <prefix>/drive_c/ZIDUDOD with tovi.ini, SYSTEM, and the data set DATA1001 with its data.ini.
# Usage: make_demo_installation.sh PREFIX
set -euo pipefail
prefix=${1:?prefix folder}
root="$prefix/drive_c/ZIDUDOD"
mkdir -p "$root/SYSTEM" "$root/DATA1001/BELEGE"
year=$(date +%Y)
printf '[GENERAL]\r\nLANGUAGE=D\r\nTESTMODUS=0\r\n[Mandant]\r\nMandantNr=1001\r\n[Directory]\r\nDriveData=C:\r\nMainDataDir=C:\\ZIDUDOD\\DATA1001\r\n' >"$root/tovi.ini"
printf '[BUCHHALTUNG]\r\nBuchungsjahr=%s\r\n[MWST]\r\nMWSTpflicht=1\r\nMWSTBasisProzent=8.1\r\nMWSTKleinProzent=2.6\r\n[STANDARD]\r\nWAEHRUNG=Fr.\r\n' "$year" >"$root/DATA1001/data.ini"
for i in 1 2 3; do
    printf 'Beleg %s\r\nKunde Muster AG\r\nBetrag 1%s0.00\r\n' "$i" "$i" >"$root/DATA1001/BELEGE/beleg$i.txt"
done
# The program files that the update groups A, B, D and X replace, as installed on 15 January 2024.
for program in AUFTRAG.EXE BUCHHALT.EXE DIVERSES.EXE EXTRAS.EXE; do
    printf 'Programm %s, installiert 2024-01-15\r\n' "$program" >"$root/$program"
    touch -d '2024-01-15 10:00:00' "$root/$program"
done
echo "$root"
