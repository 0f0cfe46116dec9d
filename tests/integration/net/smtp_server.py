#!/usr/bin/python3
"""A mail server on loopback for the mail tests.

Prints "PORT <n>" once it listens, then serves until its standard input
closes. Every accepted message is written as <out>/<n>.eml with <n>.json
beside it (envelope, whether TLS was on, who logged in).

  --reply STAGE=TEXT   answer TEXT at STAGE (mail, rcpt, data_end) instead of
                       accepting; a 2xx/4xx answer to rcpt still keeps the
                       recipient, as a lenient server would
  --tls CERT KEY       offer STARTTLS with this certificate
  --implicit-tls CERT KEY
                       speak TLS from the first byte (as on port 465)
  --auth USER:PASS     require a login (AUTH PLAIN / LOGIN, over TLS only)
  --login-only         offer AUTH LOGIN but not PLAIN
"""
import argparse
import asyncio
import json
import os
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--out", required=True)
    ap.add_argument("--reply", action="append", default=[])
    ap.add_argument("--tls", nargs=2)
    ap.add_argument("--implicit-tls", nargs=2)
    ap.add_argument("--auth")
    ap.add_argument("--login-only", action="store_true")
    a = ap.parse_args()
    replies = dict(r.split("=", 1) for r in a.reply)
    counter = [0]

    class Handler:
        async def handle_MAIL(self, server, session, envelope, address, options):
            if "mail" in replies:
                return replies["mail"]
            envelope.mail_from = address
            envelope.mail_options.extend(options)
            return "250 OK"

        async def handle_RCPT(self, server, session, envelope, address, options):
            answer = replies.get("rcpt", "250 OK")
            if answer[:1] in "24":
                envelope.rcpt_tos.append(address)
            return answer

        async def handle_DATA(self, server, session, envelope):
            if "data_end" in replies:
                return replies["data_end"]
            counter[0] += 1
            base = os.path.join(a.out, str(counter[0]))
            with open(base + ".eml", "wb") as f:
                f.write(envelope.original_content or envelope.content)
            meta = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "tls": session.ssl is not None
                or server.transport.get_extra_info("ssl_object") is not None,
                "login": session.auth_data if session.authenticated else None,
            }
            with open(base + ".json", "w") as f:
                json.dump(meta, f)
            return "250 Message accepted for delivery"

    def authenticator(server, session, envelope, mechanism, auth_data):
        user, password = a.auth.split(":", 1)
        ok = auth_data.login.decode() == user and auth_data.password.decode() == password
        # handled=False: the server itself answers 535 to a refused login.
        return AuthResult(success=ok, handled=False, auth_data=auth_data.login.decode())

    kwargs = {"decode_data": False}
    if a.tls:
        ctx = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        ctx.load_cert_chain(a.tls[0], a.tls[1])
        kwargs["tls_context"] = ctx
        kwargs["require_starttls"] = True
    listen_ssl = None
    if a.implicit_tls:
        listen_ssl = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        listen_ssl.load_cert_chain(a.implicit_tls[0], a.implicit_tls[1])
    if a.auth:
        kwargs["authenticator"] = authenticator
        kwargs["auth_required"] = True
        # aiosmtpd counts only STARTTLS as TLS; the implicit kind is TLS too.
        kwargs["auth_require_tls"] = listen_ssl is None
        if a.login_only:
            kwargs["auth_exclude_mechanism"] = ["PLAIN"]

    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    handler = Handler()
    server = loop.run_until_complete(
        loop.create_server(lambda: SMTP(handler, hostname="localhost", **kwargs),
                           host="127.0.0.1", port=0, ssl=listen_ssl))
    print("PORT %d" % server.sockets[0].getsockname()[1], flush=True)

    def stdin_closed():
        loop.remove_reader(sys.stdin.fileno())
        loop.stop()

    def on_stdin():
        if not os.read(sys.stdin.fileno(), 4096):
            stdin_closed()

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    loop.run_forever()
    server.close()


if __name__ == "__main__":
    main()
