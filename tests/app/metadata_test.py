#!/usr/bin/env python3
"""The desktop entry and the AppStream metainfo as validators take them:
desktop-file-validate says nothing, and appstreamcli validate --pedantic
(without the network) reports no error, warning or pedantic note. Both name
the same application id, which is the desktop entry's file name.

Usage: metadata_test.py DESKTOP_ENTRY METAINFO
"""
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ElementTree


def main():
    entry, metainfo = sys.argv[1], sys.argv[2]
    failures = []

    result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
    said = (result.stdout + result.stderr).strip()
    if result.returncode != 0 or said:
        failures.append(f"desktop-file-validate: {said or result.returncode}")

    result = subprocess.run(["appstreamcli", "validate", "--pedantic", "--no-net", metainfo],
                            capture_output=True, text=True)
    report = result.stdout + result.stderr
    print(report.strip())
    if result.returncode != 0 or re.search(r"^[EWP]: ", report, re.MULTILINE):
        failures.append("appstreamcli validate --pedantic: " + report.strip())

    component = ElementTree.parse(metainfo).getroot()
    app_id = component.findtext("id")
    launchable = component.findtext("launchable")
    if os.path.basename(entry) != f"{app_id}.desktop" or launchable != f"{app_id}.desktop":
        failures.append(f"id {app_id}, launchable {launchable}, entry {os.path.basename(entry)}")

    for failure in failures:
        print("FAIL:", failure)
    print(f"{1 if not failures else 0} passed, {1 if failures else 0} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
