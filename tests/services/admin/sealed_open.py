#!/usr/bin/env python3
"""Opens a Brinmark sealed backup with nothing but libsodium, as its layout is
documented: sealed_open.py SEALED PLAIN PASSWORD. Exit code 0 when opened."""
import ctypes, ctypes.util, struct, sys

na = ctypes.CDLL(ctypes.util.find_library("sodium") or "libsodium.so.23")
u64 = ctypes.c_ulonglong
if na.sodium_init() < 0: sys.exit("libsodium does not start")
data = open(sys.argv[1], "rb").read()
header, body = data[:62], data[62:]
if header[:9] != b"BRINMENC2": sys.exit("not a sealed backup")
ops, mem = struct.unpack(">IQ", header[10:22])
key, password = ctypes.create_string_buffer(32), sys.argv[3].encode()
if na.crypto_pwhash(key, u64(32), password, u64(len(password)), header[22:38], u64(ops), ctypes.c_size_t(mem), header[9]):
    sys.exit("no memory for the key")
state = ctypes.create_string_buffer(na.crypto_secretstream_xchacha20poly1305_statebytes())
if na.crypto_secretstream_xchacha20poly1305_init_pull(state, header[38:62], key): sys.exit("bad header")
chunk, final = (1 << 20) + 17, na.crypto_secretstream_xchacha20poly1305_tag_final()
plain, ad, tag, at = bytearray(), header, ctypes.c_ubyte(), 0
while True:
    part = body[at:at + chunk]; at += len(part)
    out, n = ctypes.create_string_buffer(max(len(part), 1)), u64()
    if len(part) < 17 or na.crypto_secretstream_xchacha20poly1305_pull(
            state, out, ctypes.byref(n), ctypes.byref(tag), part, u64(len(part)), ad, u64(len(ad) if ad else 0)):
        sys.exit("wrong password, or the file was changed or cut")
    plain += out.raw[:n.value]; ad = None
    if tag.value == final: break
if at != len(body): sys.exit("bytes after the final chunk")
# A company with attached files: its file, the store of their contents, and
# a trailer of "BMKFILES" and the two lengths, 64-bit big-endian.
if plain[-24:-16] == b"BMKFILES":
    company, store = struct.unpack(">QQ", plain[-16:])
    if company + store + 24 != len(plain): sys.exit("the trailer does not fit")
    open(sys.argv[2] + "-files", "wb").write(plain[company:company + store])
    plain = plain[:company]
open(sys.argv[2], "wb").write(plain)
