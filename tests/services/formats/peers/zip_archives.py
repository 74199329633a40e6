# Writes test files under <dir>/src and the archives Python's zipfile makes
# of them: stored, deflated at every level, and streamed to a target that
# cannot seek (so with data descriptors).
import io, os, random, sys, zipfile
os.chdir(sys.argv[1])
rnd = random.Random(11)
os.makedirs("src/Отчети", exist_ok=True)
files = {
    "src/readme.txt": b"Brinmark\r\n" * 50,
    "src/Отчети/Оборотна ведомост.csv": ("Сметка;Дебит;Кредит\n501;1234,56;0,00\n" * 2000).encode(),
    "src/empty.txt": b"",
    "src/random.bin": rnd.randbytes(150000),
    "src/zeros.bin": bytes(300000),
}
for name, data in files.items():
    open(name, "wb").write(data)

class Unseekable(io.RawIOBase):
    """A pipe-like target: zipfile then writes data descriptors."""
    def __init__(self):
        self.buffer = io.BytesIO()
    def writable(self):
        return True
    def seekable(self):
        return False
    def write(self, b):
        return self.buffer.write(b)

def fill(z):
    for name in sorted(files):
        z.write(name, name[4:])

for level in range(0, 10):
    with zipfile.ZipFile("python-deflate-%d.zip" % level, "w", zipfile.ZIP_DEFLATED, compresslevel=level) as z:
        fill(z)
with zipfile.ZipFile("python-stored.zip", "w", zipfile.ZIP_STORED) as z:
    fill(z)
stream = Unseekable()
with zipfile.ZipFile(stream, "w", zipfile.ZIP_DEFLATED) as z:
    for name in sorted(files):
        with z.open(name[4:], "w") as f:
            f.write(files[name])
open("python-streamed.zip", "wb").write(stream.buffer.getvalue())
