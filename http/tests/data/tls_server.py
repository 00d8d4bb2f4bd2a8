"""An HTTPS server for the client's tests, on 127.0.0.1 only.

Usage: tls_server.py CERT KEY PLAIN_PORT
Prints its port, then serves until stdin closes:
  /hello     200 "secure"
  /downgrade 302 to http://127.0.0.1:PLAIN_PORT/leaked
  /upgrade   302 to /hello (stays on https)
"""
import http.server
import ssl
import sys
import threading

cert, key, plain_port = sys.argv[1], sys.argv[2], sys.argv[3]


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/hello":
            body = b"secure"
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/downgrade":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%s/leaked" % plain_port)
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif self.path == "/upgrade":
            self.send_response(302)
            self.send_header("Location", "/hello")
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
print(server.server_address[1], flush=True)
sys.stdin.read()
server.shutdown()
