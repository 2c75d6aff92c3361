#!/usr/bin/env python3
"""Checks the application manifest inside a built setup.exe (RT_MANIFEST 1).

Wine ignores what the manifest asks of the system, so only the file as built
shows it: the setup must ask for elevation (it writes below
HKEY_LOCAL_MACHINE and Program Files), name every system it was tested on,
declare itself system-DPI-aware, and keep version 6 of the common controls.
Runs nothing.

usage: check-manifest.py PROGRAM
"""
import sys
import xml.etree.ElementTree as ElementTree

import pe_image

RT_MANIFEST = 24
ASM_V1 = '{urn:schemas-microsoft-com:asm.v1}'
ASM_V3 = '{urn:schemas-microsoft-com:asm.v3}'
COMPATIBILITY = '{urn:schemas-microsoft-com:compatibility.v1}'
WINDOWS_SETTINGS_2005 = '{http://schemas.microsoft.com/SMI/2005/WindowsSettings}'
SUPPORTED_OS = {
    '{e2011457-1546-43c5-a5fe-008deee3d3f0}': 'Vista',
    '{35138b9a-5d96-4fbd-8e2d-a2440225f93a}': '7',
    '{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}': '8',
    '{1f676c76-80e1-4239-95bb-83d0f6d0da78}': '8.1',
    '{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}': '10/11',
}


def check_manifest(text):
    problems = []
    try:
        root = ElementTree.fromstring(text)
    except ElementTree.ParseError as e:
        return [f'the manifest is not well-formed XML: {e}']

    levels = [(e.get('level'), e.get('uiAccess')) for e in root.iter(ASM_V3 + 'requestedExecutionLevel')]
    if levels != [('requireAdministrator', 'false')]:
        problems.append(f'execution level {levels}, expected requireAdministrator without uiAccess')

    declared = {e.get('Id', '').lower() for e in root.iter(COMPATIBILITY + 'supportedOS')}
    for guid, system in SUPPORTED_OS.items():
        if guid not in declared:
            problems.append(f'no supportedOS entry for Windows {system}')

    dpi = [(e.text or '').strip().lower() for e in root.iter(WINDOWS_SETTINGS_2005 + 'dpiAware')]
    if dpi != ['true']:
        problems.append(f'dpiAware {dpi}, expected system-aware (true)')

    controls = [e.get('version') for e in root.iter(ASM_V1 + 'assemblyIdentity')
                if e.get('name') == 'Microsoft.Windows.Common-Controls']
    if controls != ['6.0.0.0']:
        problems.append(f'common controls {controls}, expected version 6.0.0.0')
    return problems


def main():
    path = sys.argv[1]
    manifest = pe_image.load(path).resources().get((RT_MANIFEST, 1))
    problems = ['no manifest (RT_MANIFEST 1)'] if manifest is None else check_manifest(manifest)
    for problem in problems:
        print(f'check-manifest: {path}: {problem}', file=sys.stderr)
    if not problems:
        print(f'check-manifest: {path}: requireAdministrator, Vista to 10/11, system-DPI-aware, common controls 6')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
