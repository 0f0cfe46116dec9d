#!/usr/bin/python3
"""A mail server that never finishes a reply, for the time-out tests.

Prints "PORT <n>" once it listens and serves until its standard input closes.

  --mode silent   accept the connection and say nothing
  --mode drip     send "220 " and then one byte of the greeting every
                  --every seconds, never the end of the line
"""
import argparse
import socket
import sys
import threading
import time


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--mode", choices=["silent", "drip"], required=True)
    ap.add_argument("--every", type=float, default=0.2)
    a = ap.parse_args()
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    print("PORT %d" % listener.getsockname()[1], flush=True)
    stop = threading.Event()

    def serve(conn):
        with conn:
            if a.mode == "silent":
                stop.wait()
                return
            try:
                conn.sendall(b"220 ")
                while not stop.is_set():
                    conn.sendall(b"x")
                    time.sleep(a.every)
            except OSError:
                pass

    def accept():
        while True:
            try:
                conn, _ = listener.accept()
            except OSError:
                return
            threading.Thread(target=serve, args=(conn,), daemon=True).start()

    threading.Thread(target=accept, daemon=True).start()
    while sys.stdin.buffer.read(4096):
        pass
    stop.set()
    listener.close()


if __name__ == "__main__":
    main()
