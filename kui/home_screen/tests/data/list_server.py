"""An HTTPS server of video lists for the home screen's tests, on 127.0.0.1.

Usage: list_server.py CERT KEY FOLDER
Prints its port, then serves until stdin closes: a path names a file of the
folder (404 when there is none); /status/N answers status N with a list body.
"""
import http.server
import os
import ssl
import sys
import threading

cert, key, folder = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def answer(self, code, body):
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/status/"):
            self.answer(int(self.path[len("/status/"):]), b'[{"name": "n", "desc": "d", "url": "u"}]')
            return
        name = os.path.normpath(self.path.lstrip("/"))
        path = os.path.join(folder, name)
        if name.startswith("..") or not os.path.isfile(path):
            self.answer(404, b"")
            return
        with open(path, "rb") as f:
            self.answer(200, f.read())


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
