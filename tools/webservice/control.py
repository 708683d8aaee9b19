"""The test control of the stand-in ("--test-control"): request records, per-query faults and
fixed answers, driven by "POST /_control" with a JSON body {"action": ..., ...} (or that JSON as the form field "command"
of a form-urlencoded body):

  {"action": "requests"}                  -> {"success": true, "requests": [record, ...]}
  {"action": "clear-requests"}
  {"action": "fault", "query": Q, "fault": F [, "count": N] [, "seconds": S] [, ...]}
  {"action": "clear-faults"}
  {"action": "answer", "query": Q, "json": VALUE [, "count": N]}   a fixed JSON answer for Q
  {"action": "answer", "query": Q, "text": T, "content-type": C [, "count": N]}
  {"action": "clear-answers"}
  {"action": "set-channel", "name": NAME, "value": MAP}            replaces a live-data channel
  {"action": "reset"}                     clears records, faults and fixed answers

Q is the api.php query name ("verify-token", ...), "viewavatar" for avatars, "images" for slide
and library images, or "*" for every request. Without "count" a fault or answer stays until
cleared. Faults F:

  stall        accepts the request and never answers (until the server stops, or "seconds")
  delay        answers normally after "seconds" (default 1)
  status-500   HTTP 500 with an error body
  error        a well-formed error answer {"success": false, "error": {"code", "message"}}
               with the fault's "code" (default 500) and "message"
  garbage      bytes that are no HTTP at all, then the connection closes
  truncated    a 200 whose body stops halfway through its Content-Length
  not-json     a 200 HTML page
  json-list    a 200 JSON list instead of a map
  huge-length  a 200 that declares a Content-Length of 2 GiB and sends a few bytes
  wrong-image  a picture where none or another was expected: "image" "huge" (default, a JPEG
               header declaring 8192 x 8192), "png" (a valid 1 x 1 PNG) or "corrupt"
  many-players the JSON answer's "users" map gains "players" (default 3000) named players who
               have no character listed
  long-texts   every text of the JSON answer (or those under the names in "keys") grows to
               "bytes" (default 1 MiB) by repeating it; texts that are addresses stay
  endless      a 200 without a Content-Length whose body (the answer's bytes, over and over)
               never ends, until the client goes or the server stops

A record is {"method", "target" (as sent), "path", "parameters": [[name, value], ...] in order,
"headers": {lower-case name: value}, "body-size", and for multipart bodies "form" {name: text} and
"files" {name: {"size", "sha256", "image" (format, width, height, or null), "text" (UTF-8
files up to 1 MiB)}}}.
"""

import hashlib
import json
import threading
import time
import urllib.parse

import images
import multipart


def compact(value):
    return json.dumps(value, separators=(",", ":"), ensure_ascii=True).encode("ascii")


class Answer:
    def __init__(self, body, content_type="application/json", status=200):
        self.body = body
        self.content_type = content_type
        self.status = status


FAULTS = ("stall", "delay", "status-500", "error", "garbage", "truncated", "not-json", "json-list", "huge-length",
          "wrong-image", "many-players", "long-texts", "endless")
HUGE_LENGTH = 2 * 1024 * 1024 * 1024
MAX_RECORDED_TEXT = 1024 * 1024


def error_answer(code, message, status=200):
    return Answer(compact({"success": False, "error": {"code": code, "message": message}}), status=status)


class Controls:
    def __init__(self, server):
        self.server = server
        self.lock = threading.Lock()
        self.stop = threading.Event()
        self.requests = []
        self.faults = {}
        self.answers = {}

    # ---- what the handler asks

    def record(self, method, target, path, pairs, headers, body):
        entry = {"method": method, "target": target, "path": path, "parameters": [[k, v] for k, v in pairs],
                 "headers": {name.lower(): value for name, value in headers.items()}, "body-size": len(body)}
        content_type = headers.get("Content-Type", "")
        if content_type.startswith("multipart/form-data"):
            try:
                fields, files = multipart.parse(content_type, body)
            except ValueError:
                fields, files = {}, {}
            entry["form"] = fields
            entry["files"] = {}
            for name, (_, data) in files.items():
                described = {"size": len(data), "sha256": hashlib.sha256(data).hexdigest(),
                             "image": images.describe(data)}
                if len(data) <= MAX_RECORDED_TEXT:
                    try:
                        described["text"] = data.decode("utf-8")
                    except UnicodeDecodeError:
                        pass
                entry["files"][name] = described
        with self.lock:
            self.requests.append(entry)

    def _take(self, table, key):
        with self.lock:
            for name in (key, "*"):
                item = table.get(name)
                if item is None:
                    continue
                if "count" in item:
                    item["count"] -= 1
                    if item["count"] <= 0:
                        del table[name]
                return dict(item)
        return None

    def take_fault(self, key):
        return self._take(self.faults, key)

    def answer_for(self, key):
        item = self._take(self.answers, key)
        return None if item is None else item["answer"]

    def release_stalls(self):
        self.stop.set()

    # ---- POST /_control

    def handle(self, body, database, content_type=""):
        try:
            if content_type.startswith("application/x-www-form-urlencoded"):
                body = urllib.parse.parse_qs(body.decode("ascii")).get("command", [""])[0].encode("utf-8")
            command = json.loads(body.decode("utf-8"))
            if not isinstance(command, dict):
                raise ValueError("the command must be a JSON map")
            return self.run(command, database)
        except (ValueError, KeyError, TypeError, UnicodeDecodeError) as error:
            return error_answer(400, "Bad control command: %s" % error, status=400)

    def run(self, command, database):
        action = command.get("action")
        ok = Answer(compact({"success": True}))
        with self.lock:
            if action == "requests":
                return Answer(compact({"success": True, "requests": self.requests}))
            if action == "clear-requests":
                self.requests = []
                return ok
            if action == "clear-faults":
                self.faults = {}
                return ok
            if action == "clear-answers":
                self.answers = {}
                return ok
            if action == "reset":
                self.requests, self.faults, self.answers = [], {}, {}
                return ok
            if action == "fault":
                fault = dict(command)
                del fault["action"]
                if fault.get("fault") not in FAULTS:
                    raise ValueError("unknown fault %r" % fault.get("fault"))
                if "count" in fault and int(fault["count"]) < 1:
                    raise ValueError("count must be at least 1")
                self.faults[str(fault["query"])] = fault
                return ok
            if action == "answer":
                if "json" in command:
                    answer = Answer(compact(command["json"]))
                else:
                    answer = Answer(str(command["text"]).encode("utf-8"),
                                    str(command.get("content-type", "text/plain")))
                item = {"answer": answer}
                if "count" in command:
                    item["count"] = int(command["count"])
                self.answers[str(command["query"])] = item
                return ok
        if action == "set-channel":
            if not isinstance(command.get("value"), dict):
                raise ValueError("a channel's value is a JSON map")
            database.transaction(lambda connection: connection.execute(
                "INSERT OR REPLACE INTO channels VALUES (?, ?)",
                (str(command["name"]), compact(command["value"]).decode())))
            return ok
        raise ValueError("unknown action %r" % action)


def lengthened(value, size, keys, key=None):
    """The JSON value with its texts (those under one of the keys, when keys are given) grown to
    size bytes; addresses are left as they are."""
    if isinstance(value, dict):
        return {name: lengthened(item, size, keys, name) for name, item in value.items()}
    if isinstance(value, list):
        return [lengthened(item, size, keys, key) for item in value]
    if isinstance(value, str) and value and (not keys or key in keys) and "://" not in value:
        return (value * (size // len(value) + 1))[:size]
    return value


def send_fault(handler, fault, answer, key):
    """Answers the request as the fault says; answer is what the site would have sent."""
    kind = fault["fault"]
    if kind == "stall":
        handler.server.controls.stop.wait(float(fault.get("seconds", 3600)))
        handler.close_connection = True
        return
    if kind == "delay":
        time.sleep(float(fault.get("seconds", 1.0)))
        handler.send_answer(answer)
        return
    if kind == "status-500":
        handler.send_answer(error_answer(500, "Internal server error.", status=500))
        return
    if kind == "error":
        handler.send_answer(error_answer(int(fault.get("code", 500)), str(fault.get("message", "Fault."))))
        return
    if kind == "garbage":
        handler.wfile.write(b"\x00\x17\xfe garbage \x01\x02\x03 no http here\r\n\r\n\xff\xfe")
        handler.wfile.flush()
        handler.close_connection = True
        return
    if kind == "truncated":
        body = answer.body if len(answer.body) >= 2 else answer.body + b"          "
        handler.send_response(200)
        handler.send_header("Content-Type", answer.content_type)
        handler.send_header("Content-Length", str(len(body)))
        handler.send_header("Connection", "close")
        handler.end_headers()
        handler.wfile.write(body[:len(body) // 2])
        handler.wfile.flush()
        handler.close_connection = True
        return
    if kind == "not-json":
        handler.send_answer(Answer(b"<html><body>Service temporarily unavailable</body></html>", "text/html"))
        return
    if kind == "json-list":
        handler.send_answer(Answer(b'[{"success":true},1,"two"]'))
        return
    if kind == "huge-length":
        handler.send_answer(Answer(answer.body[:16], answer.content_type), length=HUGE_LENGTH)
        return
    if kind == "wrong-image":
        variant = fault.get("image", "huge")
        if variant == "png":
            body = images.tiny_png()
        elif variant == "corrupt":
            body = b"\xff\xd8\xff\xe0 this is not really a picture"
        else:
            body = images.huge_jpeg()
        handler.send_answer(Answer(body, images.content_type(body)))
        return
    if kind == "many-players":
        value = json.loads(answer.body.decode("utf-8"))
        users = value.setdefault("users", {})
        for number in range(int(fault.get("players", 3000))):
            users[str(900000 + number)] = "Player %d" % number
        handler.send_answer(Answer(compact(value), answer.content_type, answer.status))
        return
    if kind == "long-texts":
        value = json.loads(answer.body.decode("utf-8"))
        keys = fault.get("keys") or []
        value = lengthened(value, int(fault.get("bytes", 1024 * 1024)), keys)
        handler.send_answer(Answer(compact(value), answer.content_type, answer.status))
        return
    if kind == "endless":
        handler.send_response(200)
        handler.send_header("Content-Type", answer.content_type)
        handler.send_header("Connection", "close")
        handler.end_headers()
        piece = answer.body or b" "
        try:
            while not handler.server.controls.stop.is_set():
                handler.wfile.write(piece * max(1, 65536 // len(piece)))
        except OSError:
            pass  # the client went
        handler.close_connection = True
        return
    raise ValueError("unknown fault " + kind)
