#!/usr/bin/python3
"""Parses a received mail with Python's email package and prints what the
tests check as JSON: headers, the text part, the attachment's name and bytes."""
import email
import email.header
import json
import sys
from email import policy

raw = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(raw, policy=policy.compat32)
out = {
    "from": msg["From"],
    "to": msg["To"],
    "subject": str(email.header.make_header(email.header.decode_header(msg["Subject"] or ""))),
    "date": msg["Date"],
    "message_id": msg["Message-ID"],
    "mime_version": msg["MIME-Version"],
    "multipart": msg.is_multipart(),
    "defects": [type(d).__name__ for d in msg.defects],
}
text = None
attachments = []
for part in msg.walk():
    if part.is_multipart():
        continue
    if part.get_content_type() == "text/plain" and part.get_filename() is None:
        # Decoded by the charset the part names, as a mail program does.
        charset = part.get_content_charset() or "us-ascii"
        text = part.get_payload(decode=True).decode(charset, errors="replace")
        out["charset"] = charset
    else:
        attachments.append({"name": part.get_filename(),
                            "hex": (part.get_payload(decode=True) or b"").hex()})
        out["defects"] += [type(d).__name__ for d in part.defects]
out["text"] = text
out["attachments"] = attachments
json.dump(out, sys.stdout)
