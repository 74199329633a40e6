#!/usr/bin/env python3
"""Checks the layout of src/:

- every file includes only from its own layer and the layers below it
  (data, services, views, app);
- every service area includes only from itself and the areas it builds on,
  which are the ones before it in the foreach(area ...) list of
  src/CMakeLists.txt;
- the areas that take part in posting (VAT, taxes, stock, bank, sales) sit
  above documents, which reaches them only through the interface it owns;
- a screen folder views/<area> includes the services of its own area, of
  the areas that area builds on and of the few it names in screen_reads, the
  view framework, and no other screen folder;
- the view framework (views itself and its form frame) includes no screen
  folder: each area registers its screens, forms, submissions and actions
  from its own folder, so the router names no area; and no screen folder
  includes the router (views/Routing.h), which is the window's: a screen
  that shows another area's screen finds it in views/ScreenRegistry.h;
- no class is defined in one area's folder and declared in another's.

Exits 1 and names each fault."""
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
# What a screen folder reads of areas above its own, beyond those its area
# builds on: a screen that shows another area's figures says so here, so that
# a new reach across areas is a decision and not an accident.
screen_reads = {
    "documents": {"company", "vat"},  # the preview's letterhead and VAT breakdown
    # the sender's name, the e-invoice attached to a document, the payslips mailed to the employees,
    # and whether the invoice mailed is paid (its letter then names no due date)
    "mail": {"company", "einvoice", "payroll", "ledger"},
    # The nomenclatures tab: policy, numbering, posting rules, templates, the
    # account map, price lists and credit terms, the chart with its balances.
    "masterdata": {"company", "documents", "sales", "reports"},
    # corrections by feature, project revenue, the general ledger's default bank account,
    # the income statement beside the previous year, the dashboard's receivables and
    # payables as their ageing nets them
    "reports": {"documents", "projects", "bank", "statements", "sales"},
    "sales": {"company", "stock"},  # letterhead of letters and trade PDFs, items of trade forms
    "payroll": {"bank"},  # whom the salary file of the declarations screen pays
    "company": {"admin"},  # the password of a new company's chief accountant, kept by the users' rules
}
# The window's router: what it decides (the right a screen needs, the
# refusal) is for the window and the form frame, not for the areas.
router = "views/Routing.h"
# The areas whose rules the posting path asks through its participants.
posting_areas = ("vat", "taxes", "stock", "bank", "sales")

faults = []
if "documents" not in rank:
    faults.append("src/CMakeLists.txt: the area documents is not in the area list")
else:
    for area in posting_areas:
        if area in rank and rank[area] < rank["documents"]:
            faults.append(f"src/CMakeLists.txt: the area {area} is listed below documents, "
                          "which must reach it only through its posting participants")


def folder_of(rel):
    """The folder a file belongs to: services/<area>, views/<area>, or the
    layer itself for the files directly in it (the view framework, app)."""
    if rel[0] in ("services", "views") and len(rel) > 2:
        return f"{rel[0]}/{rel[1]}"
    return rel[0]


def screen_area(rel):
    """The area of a screen folder views/<area>, or None for the view
    framework (views itself and its form frame)."""
    if rel[0] == "views" and len(rel) > 2 and rel[1] != "forms":
        return rel[1]
    return None


include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
sources = [p for p in sorted(src.rglob("*")) if p.suffix in (".h", ".cpp")]
texts = {p: p.read_text(encoding="utf-8") for p in sources}

for path in sources:
    rel = path.relative_to(src).parts
    name = path.relative_to(root)
    layer = rel[0]
    area = rel[1] if layer == "services" and len(rel) > 2 else None
    if layer == "services" and area not in rank:
        faults.append(f"{name}: the folder services/{area or ''} is not in the area list")
        continue
    screens = screen_area(rel)
    if screens is not None and screens not in rank:
        faults.append(f"{name}: the screen folder views/{screens} has no service area of that name")
        continue
    for target in include.findall(texts[path]):
        parts = target.split("/")
        if parts[0] not in layers:
            continue  # a file of the same folder, or a generated one
        if layers[parts[0]] > layers[layer]:
            faults.append(f"{name}: {layer} includes {target} of a layer above it")
            continue
        other = parts[1] if parts[0] == "services" and len(parts) > 2 else None
        if parts[0] == "services" and other not in rank:
            faults.append(f"{name}: includes {target} outside every area")
        elif layer == "services" and parts[0] == "services" and rank[other] > rank[area]:
            faults.append(f"{name}: the area {area} includes {target} of {other}, which builds on it")
        elif (screens is not None and parts[0] == "services" and rank[other] > rank[screens]
              and other not in screen_reads.get(screens, ())):
            faults.append(f"{name}: the screens of {screens} include {target} of {other}, an area above theirs")
        elif screens is not None and target == router:
            faults.append(f"{name}: the screens of {screens} include the router {target}; "
                          "another area's screen is found through views/ScreenRegistry.h")
        elif screens is not None and parts[0] == "views":
            target_screens = screen_area(parts)
            if target_screens is not None and target_screens != screens:
                faults.append(f"{name}: the screens of {screens} include {target} of the screens of {target_screens}")
        elif layer == "views" and screens is None and parts[0] == "views" and screen_area(parts) is not None:
            faults.append(f"{name}: the view framework includes {target} of the screens of {screen_area(parts)}; "
                          "the area registers what it adds from its own folder")

# Where each class is declared (with a body, not a forward declaration), and
# where its members are defined.
declaration = re.compile(r"^\s*(?:class|struct)\s+(?:\w+\s+)*?(\w+)\s*(?:final\s*)?(?::[^;{]*)?\{", re.M)
declared = {}
for path in sources:
    if path.suffix != ".h":
        continue
    folder = folder_of(path.relative_to(src).parts)
    for cls in declaration.findall(texts[path]):
        declared.setdefault(cls, set()).add(folder)
member = re.compile(r"^(?!\s)[^#/\n;{}()]*?\b(\w+)::~?\w+\s*\(", re.M)
for path in sources:
    if path.suffix != ".cpp":
        continue
    rel = path.relative_to(src).parts
    folder = folder_of(rel)
    for cls in sorted(set(member.findall(texts[path]))):
        homes = declared.get(cls)
        if homes and folder not in homes:
            faults.append(f"{path.relative_to(root)}: defines members of {cls}, which is declared in "
                          + ", ".join(sorted(homes)))

for fault in faults:
    print(fault)
print(f"check_layers: {len(faults)} faults" if faults else "check_layers: every include keeps to its layer and area")
sys.exit(1 if faults else 0)
