#!/usr/bin/env python3
"""Fails when a folder of the library includes a folder that includes it back.

Reads every header and source under ROOT (default: wendlow/ beside this
script), draws an edge from a file's folder to the folder of each project
header it includes ("wendlow/<folder>/..."), and looks for cycles between
folders, directly (a -> b -> a) or through others (a -> b -> c -> a).
Files directly in ROOT, such as the public header, form a folder of their own.
Prints each cycle with one include that makes each of its edges; exit status 1
when there is one.
"""

import re
import sys
from pathlib import Path

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path: Path, root: Path) -> str:
    parts = path.relative_to(root).parts
    return parts[0] if len(parts) > 1 else "(top)"


def include_edges(root: Path):
    """{(from_folder, to_folder): "file includes header"} for edges between folders."""
    prefix = root.name + "/"
    edges = {}
    for path in sorted(root.rglob("*")):
        if path.suffix not in (".h", ".hpp", ".cpp", ".cc") or not path.is_file():
            continue
        source = folder_of(path, root)
        for included in INCLUDE.findall(path.read_text(encoding="utf-8", errors="replace")):
            if not included.startswith(prefix):
                continue
            target = folder_of(root / included[len(prefix):], root)
            if target != source:
                edges.setdefault((source, target), f"{path.relative_to(root.parent)} includes {included}")
    return edges


def cycles(edges):
    """Each strongly connected group of folders, with one cycle through it."""
    graph = {}
    for a, b in edges:
        graph.setdefault(a, set()).add(b)
        graph.setdefault(b, set())
    index, low, stack, on_stack, groups = {}, {}, [], set(), []

    def connect(v):  # Tarjan's algorithm; the folder graph is small
        index[v] = low[v] = len(index)
        stack.append(v)
        on_stack.add(v)
        for w in sorted(graph[v]):
            if w not in index:
                connect(w)
                low[v] = min(low[v], low[w])
            elif w in on_stack:
                low[v] = min(low[v], index[w])
        if low[v] == index[v]:
            group = []
            while True:
                w = stack.pop()
                on_stack.discard(w)
                group.append(w)
                if w == v:
                    break
            if len(group) > 1:
                groups.append(sorted(group))

    for v in sorted(graph):
        if v not in index:
            connect(v)
    return [cycle_through(graph, group) for group in groups]


def cycle_through(graph, group):
    """A shortest cycle from the group's first folder back to itself."""
    start, members = group[0], set(group)
    paths, seen = [[start]], {start}
    while paths:
        next_paths = []
        for path in paths:
            for w in sorted(graph[path[-1]] & members):
                if w == start:
                    return path + [start]
                if w not in seen:
                    seen.add(w)
                    next_paths.append(path + [w])
        paths = next_paths
    return group


def main(argv):
    root = Path(argv[1]) if len(argv) > 1 else Path(__file__).resolve().parent.parent / "wendlow"
    if not root.is_dir():
        print(f"no such folder: {root}", file=sys.stderr)
        return 2
    edges = include_edges(root)
    found = cycles(edges)
    for cycle in found:
        print("folders include each other: " + " -> ".join(cycle))
        for a, b in zip(cycle, cycle[1:]):
            print(f"  {a} -> {b}: {edges[(a, b)]}")
    if not found:
        folders = sorted({f for edge in edges for f in edge})
        print(f"no include cycles between the {len(folders)} folders of {root.name}/")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
