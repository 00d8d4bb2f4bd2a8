#!/usr/bin/env python3
"""Reads a profiler JSON export with the json module and checks that the
zones of every tree fit within their parents: the CPU times of a zone's
children add up to at most its own, and so do the GPU times of the nearest
GPU zones below a GPU zone. Prints the thread count, one line per zone path
("cpu A/B", "gpu A/B 0.123") and "ok", or "bad ..." lines."""
import json
import sys

ROUNDING = 0.0005  # the export prints milliseconds with three decimals


def gpu_below(node):
    """The nearest GPU zones under a node (through CPU zones)."""
    out = []
    for c in node["children"]:
        if "gpu_ms" in c:
            out.append(c)
        else:
            out.extend(gpu_below(c))
    return out


def walk(node, kind, path, problems):
    for key in ("event", "kind", "elapsed_ms", "cpu_ms", "cpu_mean_ms", "cpu_stddev_ms", "location", "children"):
        if key not in node:
            problems.append("bad %s: no %s" % ("/".join(path), key))
            return
    if node["kind"] != kind:
        problems.append("bad %s: kind %s in the %s tree" % ("/".join(path), node["kind"], kind))
    children = node["children"]
    if path and kind == "cpu":
        total = sum(c["cpu_ms"] for c in children)
        if total > node["cpu_ms"] + ROUNDING * (len(children) + 1):
            problems.append("bad %s: children %.3f > %.3f ms" % ("/".join(path), total, node["cpu_ms"]))
    if "gpu_ms" in node:
        inner = gpu_below(node)
        total = sum(c["gpu_ms"] for c in inner)
        if total > node["gpu_ms"] + ROUNDING * (len(inner) + 1):
            problems.append("bad %s: GPU children %.3f > %.3f ms" % ("/".join(path), total, node["gpu_ms"]))
    for c in children:
        p = path + [c["event"]]
        if kind == "cpu":
            print("cpu " + "/".join(p))
        elif "gpu_ms" in c:
            print("gpu %s %.3f" % ("/".join(p), c["gpu_ms"]))
        walk(c, kind, p, problems)


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        doc = json.load(f)
    problems = []
    for key in ("estimated_cpu_ms", "opengl_timestamp_query_used", "opengl_timestamp_query_created",
                "opengl_timestamp_query_expired", "threads"):
        if key not in doc:
            problems.append("bad document: no " + key)
    print("threads %d" % len(doc.get("threads", [])))
    for t in doc.get("threads", []):
        if "cpu" in t:
            walk(t["cpu"], "cpu", [], problems)
        walk(t["gpu"], "gpu", [], problems)
    for p in problems:
        print(p)
    print("ok" if not problems else "failed")


main()
