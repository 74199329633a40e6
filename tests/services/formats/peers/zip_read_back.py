# Python's zipfile reads an archive back: per entry the name, SHA-256,
# size, method, UTF-8 flag, time stamp and zlib's CRC-32, as JSON.
import hashlib, json, sys, zipfile, zlib
z = zipfile.ZipFile(sys.argv[1])
assert z.testzip() is None
entries = []
for i in z.infolist():
    data = z.read(i)
    entries.append({"name": i.filename, "sha": hashlib.sha256(data).hexdigest(), "size": i.file_size,
                    "stored": i.compress_type == zipfile.ZIP_STORED, "utf8": bool(i.flag_bits & 0x800),
                    "date": list(i.date_time), "crc": zlib.crc32(data)})
print(json.dumps(entries))
