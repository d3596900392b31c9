#!/usr/bin/env python3
"""Writes a Gliffy document of at least SIZE bytes by tiling copies of a
diagram's objects on a grid, each copy with ids (and the ids its lines point
at) shifted so that every id stays unique.

    make_large_diagram.py SOURCE.gliffy SIZE OUTPUT.gliffy
"""
import copy
import json
import sys


def shifted(node, offset):
    if isinstance(node, dict):
        out = {}
        for key, value in node.items():
            if key in ("id", "nodeId") and isinstance(value, int):
                out[key] = value + offset
            else:
                out[key] = shifted(value, offset)
        return out
    if isinstance(node, list):
        return [shifted(v, offset) for v in node]
    return node


def largest_id(node):
    if isinstance(node, dict):
        own = [v for k, v in node.items() if k in ("id", "nodeId") and isinstance(v, int)]
        return max(own + [largest_id(v) for v in node.values()] + [0])
    if isinstance(node, list):
        return max([largest_id(v) for v in node] + [0])
    return 0


def main():
    source, size, output = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    with open(source, encoding="utf-8") as f:
        doc = json.load(f)
    stage = doc["stage"]
    tile = stage["objects"]
    id_step = largest_id(tile) + 1
    order_step = max([o.get("order", 0) for o in tile] + [0]) + 1
    width = max(o["x"] + o["width"] for o in tile) + 40
    height = max(o["y"] + o["height"] for o in tile) + 40
    objects, copies = [], 0
    stage["objects"] = []
    text_size = len(json.dumps(doc, separators=(",", ":")))
    while text_size < size:
        column, row = copies % 8, copies // 8
        for obj in shifted(copy.deepcopy(tile), copies * id_step):
            obj["x"] += column * width
            obj["y"] += row * height
            obj["order"] = obj.get("order", 0) + copies * order_step
            objects.append(obj)
            text_size += len(json.dumps(obj, separators=(",", ":"))) + 1
        copies += 1
    stage["objects"] = objects
    stage["width"] = 8 * width
    stage["height"] = (copies // 8 + 1) * height
    stage["nodeIndex"] = copies * id_step
    text = json.dumps(doc, separators=(",", ":"))
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    print(f"{output}: {len(text.encode('utf-8'))} bytes, {copies} copies of {len(tile)} objects")


if __name__ == "__main__":
    main()
