#!/usr/bin/env python3
"""Fails on an include that runs from a lower layer of src/ into a higher one, on an include
between two pages, and on any include cycle between folders."""
import os
import re
import sys

SRC = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'src')
LAYERS = ['base', 'platform', 'config', 'event', 'l10n', 'net', 'http', 'connection', 'init',
          'ui', 'widget', 'pages', 'app']
# Folders that a folder of the same layer may build on: the code form and the signed-in state
# serve two pages each, and the window's shell sits below the root view that shows it.
SHARED = {'pages/code_form', 'pages/signed_in', 'app/shell'}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def folder_of(path):
    """The folder an include path or a source path belongs to, per-OS folders folded in."""
    parts = path.split('/')[:-1]
    if parts[:1] == ['platform']:
        return 'platform'
    if parts[:1] in (['pages'], ['app']) and len(parts) >= 2:
        return '/'.join(parts[:2])
    return '/'.join(parts[:1]) if parts else ''


def layer(folder):
    top = folder.split('/')[0]
    return LAYERS.index(top) if top in LAYERS else None


def main():
    errors = []
    edges = {}
    for dirpath, _, files in os.walk(SRC):
        for name in files:
            if not name.endswith(('.h', '.cpp')):
                continue
            path = os.path.join(dirpath, name)
            rel = os.path.relpath(path, SRC)
            here = folder_of(rel)
            if layer(here) is None:
                errors.append(f'{rel}: folder {here!r} is in no layer')
                continue
            with open(path, encoding='utf-8') as f:
                text = f.read()
            for target in INCLUDE.findall(text):
                if '/' not in target:
                    continue  # generated headers (package_info.h) and same-folder names
                there = folder_of(target)
                if layer(there) is None or there == here:
                    continue
                edges.setdefault(here, set()).add(there)
                if layer(there) > layer(here):
                    errors.append(f'{rel}: includes "{target}" from the higher layer {there}')
                elif (layer(there) == layer(here) and there not in SHARED):
                    errors.append(f'{rel}: includes "{target}" from its sibling {there}')
    # Cycles between folders, found by a depth-first walk.
    state = {}

    def walk(node, stack):
        state[node] = 1
        stack.append(node)
        for nxt in sorted(edges.get(node, ())):
            if state.get(nxt) == 1:
                cycle = stack[stack.index(nxt):] + [nxt]
                errors.append('include cycle: ' + ' -> '.join(cycle))
            elif nxt not in state:
                walk(nxt, stack)
        stack.pop()
        state[node] = 2

    for node in sorted(edges):
        if node not in state:
            walk(node, [])
    for e in errors:
        print(e)
    if errors:
        print(f'layer check: {len(errors)} problem(s)')
        return 1
    print(f'layer check: {len(edges)} folders, no upward include and no cycle')
    return 0


if __name__ == '__main__':
    sys.exit(main())
