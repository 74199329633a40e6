#!/usr/bin/python3
"""Mail servers on loopback for the SMTP client's tests.

    fake_smtp.py servers DIR   aiosmtpd with STARTTLS, with TLS and with LOGIN
                               only; certificates of a test authority in DIR
    fake_smtp.py extra         answers STARTTLS with a second reply glued on
    fake_smtp.py trickle       sends its greeting one byte a second
    fake_smtp.py long WHERE LINES LENGTH
                               a reply of LINES lines of LENGTH bytes as its
                               greeting or its answer to EHLO (WHERE), then
                               takes any message
    fake_smtp.py plain DIR     aiosmtpd without encryption

The first line on stdout is a JSON object with the ports (and for
"servers" the certificate files); every message received is written to
DIR as N.eml with its envelope in N.json. The script runs until stdin
closes.
"""

import asyncio
import json
import os
import socket
import ssl
import subprocess
import sys
import threading

USER = "счетоводител@firma.bg"
PASSWORD = "Тайна парола 1"


# P-256 keys: an RSA key of 2048 bits takes half a second to make, and every
# start of the servers makes three.
NEW_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1"]


def make_authority(folder, name):
    key = os.path.join(folder, name + "-ca.key")
    cert = os.path.join(folder, name + "-ca.pem")
    subprocess.run(["openssl", "req", "-x509"] + NEW_KEY + ["-nodes", "-days", "2",
                    "-subj", "/CN=" + name + " test authority", "-keyout", key, "-out", cert],
                   check=True, capture_output=True)
    return key, cert


def make_server_cert(folder, ca_key, ca_cert):
    key = os.path.join(folder, "server.key")
    csr = os.path.join(folder, "server.csr")
    cert = os.path.join(folder, "server.pem")
    ext = os.path.join(folder, "server.ext")
    with open(ext, "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    subprocess.run(["openssl", "req"] + NEW_KEY + ["-nodes", "-subj", "/CN=localhost",
                    "-keyout", key, "-out", csr], check=True, capture_output=True)
    subprocess.run(["openssl", "x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key,
                    "-CAcreateserial", "-days", "2", "-extfile", ext, "-out", cert],
                   check=True, capture_output=True)
    return key, cert


class Recorder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0
        self.lock = threading.Lock()

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            n = self.count
        with open(os.path.join(self.folder, "%d.eml" % n), "wb") as f:
            f.write(envelope.original_content)
        with open(os.path.join(self.folder, "%d.json" % n), "w") as f:
            login = getattr(session, "login_name", "")
            json.dump({"from": envelope.mail_from, "to": envelope.rcpt_tos, "login": login,
                       "tls": session.ssl is not None
                       or server.transport.get_extra_info("ssl_object") is not None}, f, ensure_ascii=False)
        return "250 OK"


def authenticator(server, session, envelope, mechanism, auth_data):
    from aiosmtpd.smtp import AuthResult, LoginPassword
    if isinstance(auth_data, LoginPassword):
        ok = auth_data.login.decode() == USER and auth_data.password.decode() == PASSWORD
        if ok:
            session.login_name = USER
        return AuthResult(success=ok, handled=False)
    return AuthResult(success=False, handled=False)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def servers(folder, plain_only=False):
    from aiosmtpd.controller import Controller
    recorder = Recorder(folder)
    ports = {}
    controllers = []
    if plain_only:
        c = Controller(recorder, hostname="127.0.0.1", port=free_port())
        c.start()
        controllers.append(c)
        ports["plain"] = c.port
    else:
        ca_key, ca_cert = make_authority(folder, "right")
        _, wrong_cert = make_authority(folder, "wrong")
        key, cert = make_server_cert(folder, ca_key, ca_cert)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        starttls = Controller(recorder, hostname="127.0.0.1", port=free_port(), tls_context=context,
                              require_starttls=True, authenticator=authenticator, auth_required=True,
                              server_hostname="localhost")
        # aiosmtpd counts only STARTTLS as encryption: over TLS from the first
        # byte it would refuse every login.
        tls = Controller(recorder, hostname="127.0.0.1", port=free_port(), ssl_context=context,
                         authenticator=authenticator, auth_required=True, auth_require_tls=False,
                         server_hostname="localhost")
        login = Controller(recorder, hostname="127.0.0.1", port=free_port(), tls_context=context,
                           require_starttls=True, authenticator=authenticator, auth_required=True,
                           auth_exclude_mechanism=["PLAIN"], server_hostname="localhost")
        for c in (starttls, tls, login):
            c.start()
            controllers.append(c)
        ports = {"starttls": starttls.port, "tls": tls.port, "login": login.port,
                 "ca": ca_cert, "wrongca": wrong_cert}
    print(json.dumps(ports), flush=True)
    sys.stdin.read()
    for c in controllers:
        c.stop()


def raw_server(handler):
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(4)
    print(json.dumps({"port": listener.getsockname()[1]}), flush=True)

    def serve():
        while True:
            conn, _ = listener.accept()
            threading.Thread(target=handler, args=(conn,), daemon=True).start()

    threading.Thread(target=serve, daemon=True).start()
    sys.stdin.read()


def extra(conn):
    reader = conn.makefile("rb")
    conn.sendall(b"220 fake ESMTP\r\n")
    for line in reader:
        word = line.strip().upper()
        if word.startswith(b"EHLO"):
            conn.sendall(b"250-fake\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n")
        elif word == b"STARTTLS":
            # The glued reply would be read later as if it came over TLS.
            conn.sendall(b"220 Ready to start TLS\r\n250 injected\r\n")
        else:
            conn.sendall(b"250 OK\r\n")


def trickle(conn):
    try:
        for byte in b"220 fake ESMTP slowly\r\n":
            conn.sendall(bytes([byte]))
            threading.Event().wait(1.0)
    except OSError:
        pass


def long_reply(where, lines, length):
    def reply(code):
        text = b"x" * max(0, length - 6)
        return b"".join(code + b"-" + text + b"\r\n" for _ in range(lines - 1)) + code + b" " + text + b"\r\n"

    def handler(conn):
        try:
            reader = conn.makefile("rb")
            conn.sendall(reply(b"220") if where == "greeting" else b"220 fake ESMTP\r\n")
            for line in reader:
                word = line.strip().upper()
                if word.startswith(b"EHLO"):
                    conn.sendall(reply(b"250") if where == "ehlo" else b"250 fake\r\n")
                elif word == b"DATA":
                    conn.sendall(b"354 go on\r\n")
                    for body in reader:
                        if body == b".\r\n":
                            break
                    conn.sendall(b"250 OK\r\n")
                elif word == b"QUIT":
                    conn.sendall(b"221 bye\r\n")
                    break
                else:
                    conn.sendall(b"250 OK\r\n")
        except OSError:
            pass
        conn.close()
    return handler


if __name__ == "__main__":
    mode = sys.argv[1]
    if mode == "servers":
        servers(sys.argv[2])
    elif mode == "plain":
        servers(sys.argv[2], plain_only=True)
    elif mode == "extra":
        raw_server(extra)
    elif mode == "trickle":
        raw_server(trickle)
    elif mode == "long":
        raw_server(long_reply(sys.argv[2], int(sys.argv[3]), int(sys.argv[4])))
