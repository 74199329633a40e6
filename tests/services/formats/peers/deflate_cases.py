# Raw DEFLATE streams from zlib for the decoder tests, written to <dir>:
# NAME.raw (the original) and NAME.z (the stream) for every level and
# strategy, memory levels, small windows and flushes; then damaged streams
# named by zlib's verdict: -ok (zlib decodes them; NAME.raw holds what it
# gave), -fail (zlib refuses or finds no final block) and -any (zlib refuses
# an incomplete code set, which the decoder accepts).
import os, random, sys, zlib
os.chdir(sys.argv[1])
rnd = random.Random(2026)
words = ["фактура", "сметка", "доставчик", "ДДС", "клиент", "invoice", "amount", "Sofia", "ООД",
         "2026-01-31", "payment", "склад", "\n", ";", " ", "501", "411"]
mixed = "".join(rnd.choice(words) if rnd.random() < 0.8 else str(rnd.randrange(10**6))
                for _ in range(20000)).encode()
block = rnd.randbytes(30000)
inputs = {
    "empty": b"",
    "one": b"a",
    "cyrillic": ("Оборотна ведомост за януари 2026 г.\n" * 40).encode(),
    "mixed": mixed,
    "random": rnd.randbytes(70000),
    "zeros": bytes(200000),
    "periods": b"".join(bytes(range(p)) * (900 // p) for p in range(1, 10)) * 3,
    "far": block + b"-" + block + b"+" + block,
}
strategies = {"default": zlib.Z_DEFAULT_STRATEGY, "filtered": zlib.Z_FILTERED,
              "huffman": zlib.Z_HUFFMAN_ONLY, "rle": zlib.Z_RLE, "fixed": zlib.Z_FIXED}

def save(name, raw, stream):
    assert zlib.decompress(stream, -15) == raw
    open(name + ".raw", "wb").write(raw)
    open(name + ".z", "wb").write(stream)

def deflate(raw, level=-1, strategy=zlib.Z_DEFAULT_STRATEGY, mem=8, wbits=-15, flush=None, piece=4096):
    c = zlib.compressobj(level, zlib.DEFLATED, wbits, mem, strategy)
    if flush is None:
        return c.compress(raw) + c.flush()
    out = b""
    for i in range(0, len(raw), piece):
        out += c.compress(raw[i:i + piece]) + c.flush(flush)
    return out + c.flush()

for iname, raw in inputs.items():
    for sname, strategy in strategies.items():
        for level in range(-1, 10):
            save("zlib-%s-%s-%d" % (iname, sname, level), raw, deflate(raw, level, strategy))
for mem in (1, 9):
    save("zlib-mixed-mem%d" % mem, mixed, deflate(mixed, 9, mem=mem))
for wbits in (-9, -12):
    save("zlib-far-window%d" % -wbits, inputs["far"], deflate(inputs["far"], 6, wbits=wbits))
for fname, flush in (("sync", zlib.Z_SYNC_FLUSH), ("full", zlib.Z_FULL_FLUSH),
                     ("partial", zlib.Z_PARTIAL_FLUSH), ("block", zlib.Z_BLOCK)):
    for level in (0, 1, 6):
        save("zlib-mixed-flush-%s-%d" % (fname, level), mixed, deflate(mixed, level, flush=flush, piece=3000))

incomplete_sets = ("invalid code lengths set", "invalid literal/lengths set", "invalid distances set")
n = 0
for sname, strategy, level in (("default", 0, 1), ("default", 0, 6), ("default", 0, 9),
                               ("fixed", zlib.Z_FIXED, 6), ("huffman", zlib.Z_HUFFMAN_ONLY, 6),
                               ("stored", 0, 0)):
    good = deflate(mixed[:6000], level, strategy)
    for _ in range(160):
        damaged = bytearray(good)
        kind = rnd.random()
        if kind < 0.5:
            damaged[rnd.randrange(len(damaged))] ^= 1 << rnd.randrange(8)
        elif kind < 0.8:
            damaged[rnd.randrange(len(damaged))] ^= rnd.randrange(1, 256)
        else:
            at = rnd.randrange(min(len(damaged), 64))
            damaged[at:at + 4] = rnd.randbytes(4)
        damaged = bytes(damaged)
        d = zlib.decompressobj(-15)
        try:
            out = d.decompress(damaged) + d.flush()
            verdict = "ok" if d.eof else "fail"
        except zlib.error as e:
            out = b""
            verdict = "any" if any(s in str(e) for s in incomplete_sets) else "fail"
        name = "damaged-%s-%d-%03d-%s" % (sname, level, n, verdict)
        open(name + ".z", "wb").write(damaged)
        if verdict == "ok":
            open(name + ".raw", "wb").write(out)
        n += 1
