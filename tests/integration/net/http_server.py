#!/usr/bin/python3
"""An update server on loopback for the update-check tests.

Prints "PORT <n>" once it listens and serves until its standard input closes.
Every request line is appended to --log. GET /cgi-bin/listupdate95.cgi answers
"ok"; the list script answers the bytes of --answer, after --delay seconds. A request in proxy form
("GET http://host:port/... HTTP/1.1") is served the same way, so the server
can stand in for the HTTP proxy as well.
"""
import argparse
import http.server
import sys
import threading
import time
import urllib.parse


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--log", required=True)
    ap.add_argument("--answer", required=True)
    ap.add_argument("--delay", type=float, default=0.0)
    a = ap.parse_args()

    class Handler(http.server.BaseHTTPRequestHandler):
        def do_GET(self):
            with open(a.log, "a") as f:
                f.write(self.requestline + "\n")
            path = urllib.parse.urlsplit(self.path).path
            if path == "/cgi-bin/listupdate95.cgi":
                body = b"ok"
            elif path.startswith("/cgi-bin/listupdate") and path.endswith(".cgi"):
                time.sleep(a.delay)
                body = open(a.answer, "rb").read()
            else:
                self.send_error(404)
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.server_address[1], flush=True)

    def watch():
        while sys.stdin.buffer.read(4096):
            pass
        server.shutdown()

    threading.Thread(target=watch, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
