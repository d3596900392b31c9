#!/usr/bin/env python3
"""Lists the shapes of the Gliffy corpus and what each becomes in draw.io.

Converts every corpus file twice with the built library (no translation
table, then the shipped table), reads the style of each object's cell by its
gliffyId piece, and prints, per uid: the count, the number of files, the
draw.io shape before and after. It ends with the coverage: of the objects
whose Gliffy drawing is not a plain rectangle, how many are drawn as plain
rectangles without the table and how many keep an outline of their own kind
with it.

    scripts/corpus_shapes.py [--corpus DIR] [--table FILE] [--build DIR]

Lines, texts, groups and SVG images are left out: their cells are not
shapes drawn from the table.
"""

import argparse
import collections
import json
import pathlib
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

ROOT = pathlib.Path(__file__).resolve().parent.parent

# Gliffy shapes whose own drawing is a plain rectangle: drawn right without
# a table entry.
RECTANGLES = {
    "com.gliffy.shape.basic.basic_v1.default.rectangle",
    "com.gliffy.shape.basic.basic_v1.default.square",
    "com.gliffy.shape.basic.basic_v2.default.rectangle",
    "com.gliffy.shape.flowchart.flowchart_v1.default.process",
    "com.gliffy.shape.uml.uml_v1.default.simple_class",
    "com.gliffy.shape.uml.uml_v1.default.activation",
    "com.gliffy.shape.uml.uml_v2.class.class",
    "com.gliffy.shape.erd.erd_v1.default.entity",
    "com.gliffy.shape.ui.ui_v2.content.plain_box",
    "com.gliffy.shape.ui.ui_v2.content.area_box",
    "com.gliffy.shape.ui.ui_v2.forms_components.textbox",
    "com.gliffy.shape.ui.ui_v2.forms_components.text_area",
}

SKIPPED_TYPES = {"Line", "Text", "Svg"}


def corpus_objects(corpus):
    """Yields (file stem, object) for every object of every corpus file."""
    for path in sorted(pathlib.Path(corpus).glob("*.gliffy")):
        doc = json.loads(path.read_text(encoding="utf-8"))
        scenes = [doc.get("stage") or {}]
        scenes += [page.get("scene") or {} for page in doc.get("pages") or []]
        pending = [obj for scene in scenes for obj in scene.get("objects") or []]
        while pending:
            obj = pending.pop()
            yield path.stem, obj
            pending.extend(obj.get("children") or [])


def build_driver(build):
    """Compiles scripts/render/convert_files.cpp against the built library."""
    library = pathlib.Path(build) / "libwendlow.a"
    if not library.exists():
        sys.exit(f"{library} is missing: run `make build` first")
    driver = pathlib.Path(build) / "convert_files"
    source = ROOT / "scripts/render/convert_files.cpp"
    if not driver.exists() or driver.stat().st_mtime < max(
        library.stat().st_mtime, source.stat().st_mtime
    ):
        libs = subprocess.run(
            ["pkg-config", "--libs", "re2"], check=True, capture_output=True, text=True
        ).stdout.split()
        subprocess.run(
            ["g++", "-std=c++23", "-O2", f"-I{ROOT}", str(source), str(library), *libs,
             "-o", str(driver)],
            check=True,
        )
    return driver


def converted_styles(driver, table, corpus, out):
    """Converts the corpus; returns {(file stem, gliffy id): style}."""
    files = sorted(str(p) for p in pathlib.Path(corpus).glob("*.gliffy"))
    subprocess.run([str(driver), table, str(out), *files], check=True)
    styles = {}
    for drawio in pathlib.Path(out).glob("*.drawio"):
        for cell in ET.parse(drawio).getroot().iter("mxCell"):
            style = cell.get("style") or ""
            for piece in style.split(";"):
                if piece.startswith("gliffyId="):
                    styles.setdefault((drawio.stem, piece[len("gliffyId="):]), style)
    return styles


def shape_of(style):
    """The draw.io shape a style draws: its shape= value, or the bare word it
    starts with, else a plain rectangle ("rounded" marks rounded corners)."""
    pieces = [p for p in style.split(";") if p]
    name = ""
    for piece in pieces:
        if piece.startswith("shape="):
            name = piece[len("shape="):]
            break
    if not name and pieces and "=" not in pieces[0] and pieces[0] != "group":
        name = pieces[0]
    if name in ("", "rect", "rectangle"):
        name = "rectangle"
        if "rounded=1" in pieces:
            name = "rectangle+rounded"
    return name


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--corpus", default=str(ROOT.parent / "shared/corpus/gliffy"))
    parser.add_argument("--table", default=str(ROOT / "data/gliffyTranslation.properties"))
    parser.add_argument("--build", default=str(ROOT / "build"))
    args = parser.parse_args()
    if not pathlib.Path(args.corpus).is_dir():
        sys.exit(f"no corpus at {args.corpus}: pass --corpus DIR")

    driver = build_driver(args.build)
    with tempfile.TemporaryDirectory() as tmp:
        before = converted_styles(driver, "-", args.corpus, pathlib.Path(tmp) / "before")
        after = converted_styles(driver, args.table, args.corpus, pathlib.Path(tmp) / "after")

    rows = collections.defaultdict(lambda: {"count": 0, "files": set(),
                                            "before": collections.Counter(),
                                            "after": collections.Counter()})
    for stem, obj in corpus_objects(args.corpus):
        uid = obj.get("uid")
        kind = (obj.get("graphic") or {}).get("type")
        key = (stem, str(obj.get("id")))
        if not uid or kind in SKIPPED_TYPES or key not in before:
            continue
        if before[key].startswith("group;"):
            continue
        row = rows[uid]
        row["count"] += 1
        row["files"].add(stem)
        row["before"][shape_of(before[key])] += 1
        row["after"][shape_of(after.get(key, ""))] += 1

    def summary(counter):
        return ", ".join(f"{name} {n}" if len(counter) > 1 else name
                         for name, n in counter.most_common())

    print(f"{'count':>5} {'files':>5}  uid  ->  before  ->  after")
    for uid, row in sorted(rows.items(), key=lambda item: (-item[1]["count"], item[0])):
        print(f"{row['count']:5} {len(row['files']):5}  {uid}  ->  "
              f"{summary(row['before'])}  ->  {summary(row['after'])}")

    total = sum(row["count"] for row in rows.values())
    outlined = {uid: row for uid, row in rows.items() if uid not in RECTANGLES}
    lost = sum(row["before"]["rectangle"] for row in outlined.values())
    lost_uids = [uid for uid, row in outlined.items() if row["before"]["rectangle"]]
    lost_files = set().union(*(outlined[uid]["files"] for uid in lost_uids)) if lost_uids else set()
    kept = sum(row["count"] - row["after"]["rectangle"] for uid, row in outlined.items()
               if uid in lost_uids)
    still = sorted(uid for uid in lost_uids if outlined[uid]["after"]["rectangle"])
    print()
    print(f"shape objects with a uid: {total}; plain rectangles in Gliffy: "
          f"{total - sum(row['count'] for row in outlined.values())}")
    print(f"without the table: {lost} objects of {len(lost_uids)} uids in {len(lost_files)} files "
          f"lose their outline")
    print(f"with the table: {kept} of those {lost} keep an outline of their own kind")
    for uid in still:
        print(f"  still a plain rectangle: {uid} ({outlined[uid]['after']['rectangle']})")


if __name__ == "__main__":
    main()
