# What Python's zipfile reads from each archive given: per entry the name as
# the raw bytes of the archive (hex), the SHA-256 and size of the data, the
# method and whether a data descriptor follows. Printed as JSON by path.
import hashlib, json, sys, zipfile
result = {}
for path in sys.argv[1:]:
    z = zipfile.ZipFile(path)
    entries = []
    for i in z.infolist():
        raw = i.filename.encode("utf-8" if i.flag_bits & 0x800 else "cp437")
        data = z.read(i)
        entries.append({"name": raw.hex(), "sha": hashlib.sha256(data).hexdigest(), "size": len(data),
                        "method": i.compress_type, "descriptor": bool(i.flag_bits & 8)})
    result[path] = entries
print(json.dumps(result))
