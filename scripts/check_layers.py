#!/usr/bin/env python3
"""Checks that every file under src/ includes only from its own layer and the
layers below it, and every service area only from the areas it builds on.

The order of the areas is the order in which src/CMakeLists.txt adds them:
an area may include from itself and from the areas listed before it.
Exits 1 and names each offending include."""
import pathlib
import re
import sys

root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).resolve().parent.parent)
src = root / "src"

cmake = (src / "CMakeLists.txt").read_text(encoding="utf-8")
match = re.search(r"foreach\(area\s+([^)]*)\)", cmake)
if not match:
    sys.exit("check_layers: no foreach(area ...) list in src/CMakeLists.txt")
areas = match.group(1).split()
rank = {area: i for i, area in enumerate(areas)}
layers = {"data": 0, "services": 1, "views": 2, "app": 3}

include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
faults = []
for path in sorted(src.rglob("*")):
    if path.suffix not in (".h", ".cpp"):
        continue
    rel = path.relative_to(src).parts
    layer = rel[0]
    area = rel[1] if layer == "services" and len(rel) > 2 else None
    if layer == "services" and area not in rank:
        faults.append(f"{path.relative_to(root)}: the folder services/{area or ''} is not in the area list")
        continue
    for target in include.findall(path.read_text(encoding="utf-8")):
        parts = target.split("/")
        if parts[0] not in layers:
            continue  # a file of the same folder, or a generated one
        if layers[parts[0]] > layers[layer]:
            faults.append(f"{path.relative_to(root)}: {layer} includes {target} of a layer above it")
        elif layer == "services" and parts[0] == "services":
            other = parts[1] if len(parts) > 2 else None
            if other not in rank:
                faults.append(f"{path.relative_to(root)}: includes {target} outside every area")
            elif rank[other] > rank[area]:
                faults.append(f"{path.relative_to(root)}: the area {area} includes {target} of {other}, which builds on it")

for fault in faults:
    print(fault)
print(f"check_layers: {len(faults)} faults" if faults else "check_layers: every include keeps to its layer and area")
sys.exit(1 if faults else 0)
