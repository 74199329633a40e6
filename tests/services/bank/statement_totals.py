#!/usr/bin/env python3
"""Counts the movements of a bank statement file and sums them (credits
minus debits, in cents) without the program's readers, one line per
statement: "<count> <net cents>"."""
import re
import sys
import xml.etree.ElementTree as ET
from decimal import Decimal

path = sys.argv[1]
data = open(path, "rb").read()
if data.lstrip().startswith(b"<"):
    root = ET.fromstring(data)
    local = lambda tag: tag.rsplit("}", 1)[-1]
    for stmt in root.iter():
        if local(stmt.tag) != "Stmt":
            continue
        count, net = 0, Decimal(0)
        for entry in stmt:
            if local(entry.tag) != "Ntry":
                continue
            amount = next(Decimal(c.text.strip()) for c in entry if local(c.tag) == "Amt")
            ind = next((c.text.strip() for c in entry if local(c.tag) == "CdtDbtInd"), "CRDT")
            count += 1
            net += amount if ind == "CRDT" else -amount
        print(count, int(net * 100))
else:
    text = data.decode("utf-8", errors="replace")
    blocks = re.split(r"^:20:", text, flags=re.M)[1:]
    for block in blocks:
        count, net = 0, Decimal(0)
        for m in re.finditer(r"^:61:\d{6}(?:\d{4})?(RC|RD|C|D)[A-Z]?([\d,]+)", block, flags=re.M):
            amount = Decimal(m.group(2).replace(",", ".") + ("0" if m.group(2).endswith(",") else ""))
            count += 1
            net += amount if m.group(1) in ("C", "RD") else -amount
        print(count, int(net * 100))
