#!/usr/bin/python3
"""Prints what a test needs of an .eml file as JSON: decoded headers, and each leaf part with its type,
disposition, file name and content (text decoded, other parts as Base64 of the decoded bytes)."""
import base64
import email
import email.policy
import json
import sys

with open(sys.argv[1], "rb") as f:
    message = email.message_from_binary_file(f, policy=email.policy.default)

sender = message["From"]
summary = {
    "from_name": sender.addresses[0].display_name,
    "from_address": sender.addresses[0].addr_spec,
    "to": [a.addr_spec for a in message["To"].addresses],
    "subject": str(message["Subject"]),
    "date": str(message["Date"] or ""),
    "message_id": str(message["Message-ID"] or ""),
    "top_type": message.get_content_type(),
    "parts": [],
}
for part in message.walk():
    if part.is_multipart():
        summary["parts"].append({"type": part.get_content_type()})
        continue
    entry = {
        "type": part.get_content_type(),
        "disposition": part.get_content_disposition() or "",
        "filename": part.get_filename() or "",
        "transfer": str(part.get("Content-Transfer-Encoding", "")),
    }
    if part.get_content_maintype() == "text" and not entry["filename"]:
        entry["text"] = part.get_content()
    else:
        entry["base64"] = base64.b64encode(part.get_payload(decode=True)).decode()
    summary["parts"].append(entry)
json.dump(summary, sys.stdout, ensure_ascii=False)
