#!/usr/bin/env python3
"""A stand-in for the game's web site: the web API ("api.php"), avatars, slide images and the
download page, answered from an sqlite3 database.

    server.py --port PORT --db FILE [--seed DIR] [--test-control] [--tls-cert FILE --tls-key FILE]

The first line on standard output is "listening on http://127.0.0.1:PORT" (port 0 picks a free
one), or "https://..." with --tls-cert and --tls-key (PEM files: the certificate chain and its
key), which serve every connection over TLS 1.2 or newer. --seed fills a database that holds no
accounts yet from the seed folder our build writes (seed.json and the files it names).
--test-control adds "POST /_control", which records requests and sets faults per query (see
control.py).

Only the Python 3 standard library is used.
"""

import argparse
import hashlib
import json
import os
import socket
import sqlite3
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# The modules beside this file; no byte-code files are left in the source folder.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import control  # noqa: E402  (beside this file)
import images  # noqa: E402
import multipart  # noqa: E402
from control import Answer, compact  # noqa: E402

APPLICATION_ID = "serkala-character-demo"
API_VERSION = "v1"
# The site address inside stored channels is written as this text and replaced by the stand-in's
# own address when answered, so seeds do not depend on the port.
SITE_PLACEHOLDER = "{{site}}"
LIST_LIMIT = 50
MAX_BODY = 32 * 1024 * 1024
MAX_CHARACTER_DATA = 1024 * 1024
THUMBNAIL_SIZE = (256, 256)
CHARACTER_IMAGE_SIZE = (512, 1024)
FORM_FIELDS = ("name", "fathers-name", "mothers-name", "origin", "species", "sex", "primary-bloodline",
               "secondary-bloodline", "favorite-color", "description", "quote", "application-name",
               "application-version", "character-version")
LIST_QUERIES = ("list-new-characters", "list-random-characters", "list-friend-characters", "list-my-characters")

SCHEMA = """
CREATE TABLE IF NOT EXISTS accounts (
    user_id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    token_hash TEXT UNIQUE,
    avatar BLOB,
    avatar_type TEXT
);
CREATE TABLE IF NOT EXISTS friends (
    user_id INTEGER NOT NULL,
    friend_id INTEGER NOT NULL,
    PRIMARY KEY (user_id, friend_id)
);
CREATE TABLE IF NOT EXISTS characters (
    character_id INTEGER PRIMARY KEY AUTOINCREMENT,
    user_id INTEGER NOT NULL,
    uploaded INTEGER NOT NULL,
    shared INTEGER NOT NULL DEFAULT 1,
    data BLOB NOT NULL,
    thumbnail BLOB NOT NULL,
    image BLOB NOT NULL
);
CREATE TABLE IF NOT EXISTS character_fields (
    character_id INTEGER NOT NULL,
    name TEXT NOT NULL,
    value TEXT NOT NULL,
    PRIMARY KEY (character_id, name)
);
CREATE TABLE IF NOT EXISTS channels (
    name TEXT PRIMARY KEY,
    content TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS images (
    name TEXT PRIMARY KEY,
    content_type TEXT NOT NULL,
    data BLOB NOT NULL
);
"""


def token_hash(token):
    return hashlib.sha256(token.encode("utf-8")).hexdigest()


class ApiError(Exception):
    """An error answer: {"success": false, "error": {"code", "message"}} with an HTTP status."""

    def __init__(self, code, message, status=200):
        super().__init__(message)
        self.code = code
        self.message = message
        self.status = status


class Database:
    """One connection shared by the handler threads, behind a lock."""

    def __init__(self, path):
        self.lock = threading.Lock()
        self.connection = sqlite3.connect(path, check_same_thread=False, isolation_level=None)
        self.connection.executescript(SCHEMA)

    def query(self, sql, parameters=()):
        with self.lock:
            return self.connection.execute(sql, parameters).fetchall()

    def transaction(self, work):
        with self.lock:
            self.connection.execute("BEGIN")
            try:
                result = work(self.connection)
            except BaseException:
                self.connection.execute("ROLLBACK")
                raise
            self.connection.execute("COMMIT")
            return result

    def is_empty(self):
        return self.query("SELECT COUNT(*) FROM accounts")[0][0] == 0

    def user_for_token(self, token):
        if not token:
            return None
        rows = self.query("SELECT user_id, name FROM accounts WHERE token_hash = ?", (token_hash(token),))
        return rows[0] if rows else None


def load_seed(database, folder):
    """Fills the tables from folder/seed.json; file names in it are relative to the folder."""
    root = os.path.realpath(folder)

    def read(name):
        path = os.path.realpath(os.path.join(root, name))
        if os.path.commonpath([root, path]) != root:
            raise ValueError("seed file outside the seed folder: " + name)
        with open(path, "rb") as stream:
            return stream.read()

    seed = json.loads(read("seed.json").decode("utf-8"))

    def work(connection):
        for account in seed.get("accounts", []):
            avatar = read(account["avatar"]) if account.get("avatar") else None
            avatar_type = images.content_type(avatar) if avatar else None
            connection.execute("INSERT INTO accounts (user_id, name, token_hash, avatar, avatar_type) VALUES (?,?,?,?,?)",
                               (account["user-id"], account["name"],
                                token_hash(account["token"]) if account.get("token") else None, avatar, avatar_type))
            for friend in account.get("friends", []):
                connection.execute("INSERT OR IGNORE INTO friends VALUES (?, ?)", (account["user-id"], friend))
        for character in seed.get("characters", []):
            connection.execute("INSERT INTO characters (character_id, user_id, uploaded, data, thumbnail, image) "
                               "VALUES (?,?,?,?,?,?)",
                               (character["character-id"], character["user-id"], character["uploaded"],
                                read(character["data"]), read(character["thumbnail"]), read(character["image"])))
            for name, value in character.get("fields", {}).items():
                connection.execute("INSERT INTO character_fields VALUES (?,?,?)",
                                   (character["character-id"], name, str(value)))
        for name, file_name in seed.get("channels", {}).items():
            content = json.loads(read(file_name).decode("utf-8"))
            connection.execute("INSERT OR REPLACE INTO channels VALUES (?, ?)", (name, compact(content).decode()))
        for name, file_name in seed.get("images", {}).items():
            data = read(file_name)
            connection.execute("INSERT OR REPLACE INTO images VALUES (?,?,?)", (name, images.content_type(data), data))

    database.transaction(work)


def replace_site(value, site):
    if isinstance(value, str):
        return value.replace(SITE_PLACEHOLDER, site)
    if isinstance(value, list):
        return [replace_site(item, site) for item in value]
    if isinstance(value, dict):
        return {key: replace_site(item, site) for key, item in value.items()}
    return value


def json_answer(value, status=200):
    return Answer(compact(value), "application/json", status)


class Site:
    """What the web site answers, independent of HTTP."""

    def __init__(self, database, address):
        self.database = database
        self.address = address

    # ---- api.php

    def api(self, method, parameters, body_headers=None, body=b""):
        if parameters.get("application-id") != APPLICATION_ID:
            raise ApiError(400, "Unknown application.")
        if parameters.get("api-version") != API_VERSION:
            raise ApiError(400, "Unsupported API version.")
        query = parameters.get("query", "")
        if query == "upload-character":
            if method != "POST":
                raise ApiError(405, "upload-character needs a POST request.")
            return self.upload_character(parameters, body_headers, body)
        if method != "GET":
            raise ApiError(405, query + " needs a GET request.")
        if query == "get-application-updates":
            return self.application_updates(parameters.get("channels", ""))
        if query in LIST_QUERIES:
            return self.list_characters(query, parameters.get("link-token", ""))
        if query == "get-character-data":
            return self.character_data(parameters)
        if query == "get-character-thumbnail":
            return self.character_thumbnail(parameters)
        if query == "unshare-character":
            return self.unshare_character(parameters)
        if query == "verify-token":
            return self.verify_token(parameters.get("link-token", ""))
        raise ApiError(404, "Unknown query.")

    def application_updates(self, names):
        wanted = [name for name in names.split(",") if name]
        channels = {}
        for name in wanted:
            rows = self.database.query("SELECT content FROM channels WHERE name = ?", (name,))
            if rows:
                channels[name] = replace_site(json.loads(rows[0][0]), self.address)
        return json_answer({"success": True, "channels": channels})

    def require_user(self, token):
        user = self.database.user_for_token(token)
        if user is None:
            raise ApiError(401, "The link token is not valid.")
        return user

    def list_characters(self, query, token):
        shared = "SELECT character_id, user_id FROM characters WHERE shared = 1"
        if query == "list-new-characters":
            rows = self.database.query(shared + " ORDER BY uploaded DESC, character_id DESC LIMIT ?", (LIST_LIMIT,))
        elif query == "list-random-characters":
            rows = self.database.query(shared + " ORDER BY RANDOM() LIMIT ?", (LIST_LIMIT,))
        elif query == "list-friend-characters":
            user_id = self.require_user(token)[0]
            rows = self.database.query(
                shared + " AND user_id IN (SELECT friend_id FROM friends WHERE user_id = ?) "
                "ORDER BY user_id, uploaded DESC, character_id DESC LIMIT ?", (user_id, LIST_LIMIT))
        else:
            user_id = self.require_user(token)[0]
            rows = self.database.query(shared + " AND user_id = ? ORDER BY uploaded DESC, character_id DESC LIMIT ?",
                                       (user_id, LIST_LIMIT))
        users = {}
        for _, user_id in rows:
            if str(user_id) not in users:
                found = self.database.query("SELECT name FROM accounts WHERE user_id = ?", (user_id,))
                users[str(user_id)] = found[0][0] if found else ""
        return json_answer({"success": True,
                            "characters": [{"user-id": user_id, "character-id": character_id}
                                           for character_id, user_id in rows],
                            "users": users})

    def find_character(self, parameters, column):
        try:
            user_id = int(parameters.get("user-id", ""))
            character_id = int(parameters.get("character-id", ""))
        except ValueError:
            raise ApiError(400, "user-id and character-id must be numbers.", status=400)
        rows = self.database.query("SELECT " + column + " FROM characters WHERE user_id = ? AND character_id = ? "
                                   "AND shared = 1", (user_id, character_id))
        if not rows:
            raise ApiError(404, "No such character.", status=404)
        return rows[0][0]

    def character_data(self, parameters):
        # The uploaded text, byte for byte: it is the program's own file.
        return Answer(bytes(self.find_character(parameters, "data")))

    def character_thumbnail(self, parameters):
        return Answer(bytes(self.find_character(parameters, "thumbnail")), "image/jpeg")

    def unshare_character(self, parameters):
        user_id = self.require_user(parameters.get("link-token", ""))[0]
        try:
            character_id = int(parameters.get("character-id", ""))
        except ValueError:
            raise ApiError(400, "character-id must be a number.")

        def work(connection):
            owner = connection.execute("SELECT user_id FROM characters WHERE character_id = ? AND shared = 1",
                                       (character_id,)).fetchall()
            if not owner:
                raise ApiError(404, "No such character.")
            if owner[0][0] != user_id:
                raise ApiError(403, "Only the owner may unshare a character.")
            connection.execute("UPDATE characters SET shared = 0 WHERE character_id = ?", (character_id,))

        self.database.transaction(work)
        return json_answer({"success": True})

    def verify_token(self, token):
        user_id, name = self.require_user(token)
        return json_answer({"success": True, "user-id": user_id, "user-name": name})

    def upload_character(self, parameters, headers, body):
        user_id = self.require_user(parameters.get("link-token", ""))[0]
        fields, files = parse_multipart(headers, body)
        data = files.get("character-data", (None, b""))[1]
        if not data or len(data) > MAX_CHARACTER_DATA:
            raise ApiError(400, "character-data is missing or too large.")
        for name, size in (("thumbnail-image", THUMBNAIL_SIZE), ("character-image", CHARACTER_IMAGE_SIZE)):
            info = images.describe(files.get(name, (None, b""))[1])
            if info is None or info["format"] != "jpeg" or (info["width"], info["height"]) != size:
                raise ApiError(400, "%s must be a %dx%d JPEG image." % (name, size[0], size[1]))

        def work(connection):
            uploaded = connection.execute("SELECT COALESCE(MAX(uploaded), 0) + 1 FROM characters").fetchone()[0]
            cursor = connection.execute("INSERT INTO characters (user_id, uploaded, data, thumbnail, image) "
                                        "VALUES (?,?,?,?,?)",
                                        (user_id, uploaded, data, files["thumbnail-image"][1],
                                         files["character-image"][1]))
            for name in FORM_FIELDS:
                connection.execute("INSERT INTO character_fields VALUES (?,?,?)",
                                   (cursor.lastrowid, name, fields.get(name, "")))
            return cursor.lastrowid

        character_id = self.database.transaction(work)
        return json_answer({"success": True, "character-id": character_id})

    # ---- other pages

    def avatar(self, parameters):
        try:
            user_id = int(parameters.get("userid", ""))
        except ValueError:
            raise ApiError(400, "userid must be a number.", status=400)
        rows = self.database.query("SELECT avatar, avatar_type FROM accounts WHERE user_id = ?", (user_id,))
        if not rows:
            raise ApiError(404, "No such user.", status=404)
        if rows[0][0] is None:
            return self.image("default-avatar.png")
        return Answer(bytes(rows[0][0]), rows[0][1])

    def image(self, name):
        rows = self.database.query("SELECT data, content_type FROM images WHERE name = ?", (name,))
        if not rows:
            raise ApiError(404, "No such image.", status=404)
        return Answer(bytes(rows[0][0]), rows[0][1])


def parse_multipart(headers, body):
    try:
        return multipart.parse(headers.get("Content-Type", ""), body)
    except ValueError as error:
        raise ApiError(400, str(error))


def split_target(target):
    """Path and parameters (first value of each name, in order) of a request target."""
    parsed = urllib.parse.urlsplit(target)
    pairs = urllib.parse.parse_qsl(parsed.query, keep_blank_values=True)
    parameters = {}
    for name, value in pairs:
        parameters.setdefault(name, value)
    return parsed.path, pairs, parameters


def fault_key(path, parameters):
    if path == "/api.php":
        return parameters.get("query", "")
    if path == "/viewavatar.php":
        return "viewavatar"
    if path.startswith("/images/"):
        return "images"
    return path


class Handler(BaseHTTPRequestHandler):
    server_version = "SerkalaStandIn/1"
    protocol_version = "HTTP/1.1"
    timeout = 60  # a client that stops sending does not hold a thread for ever

    def log_message(self, format, *args):
        # The path only: queries carry link tokens.
        sys.stderr.write("%s %s\n" % (self.command, self.path.split("?")[0]))

    def do_GET(self):
        self.handle_request(b"")

    def do_POST(self):
        length = self.headers.get("Content-Length")
        if length is None or not length.isdigit():
            self.send_answer(json_answer({"success": False,
                                          "error": {"code": 411, "message": "Content-Length is required."}}, 411))
            return
        if int(length) > MAX_BODY:
            self.send_answer(json_answer({"success": False,
                                          "error": {"code": 413, "message": "The body is too large."}}, 413))
            return
        self.handle_request(self.rfile.read(int(length)))

    def handle_request(self, body):
        path, pairs, parameters = split_target(self.path)
        controls = self.server.controls
        if path == "/_control" and controls is not None:
            if self.command != "POST":
                answer = json_answer({"success": False, "error": {"code": 405, "message": "POST only."}}, 405)
            else:
                answer = controls.handle(body, self.server.database, self.headers.get("Content-Type", ""))
            self.send_answer(answer)
            return
        key = fault_key(path, parameters)
        fault = override = None
        if controls is not None:
            controls.record(self.command, self.path, path, pairs, self.headers, body)
            fault = controls.take_fault(key)
            override = controls.answer_for(key)
        answer = override if override is not None else self.answer(path, parameters, body)
        if fault is not None:
            control.send_fault(self, fault, answer, key)
        else:
            self.send_answer(answer)

    def answer(self, path, parameters, body):
        site = Site(self.server.database, self.server.address)
        try:
            if path == "/api.php":
                return site.api(self.command, parameters, self.headers, body)
            if path == "/viewavatar.php":
                return site.avatar(parameters)
            if path.startswith("/images/"):
                return site.image(urllib.parse.unquote(path[len("/images/"):]))
            if path == "/index.php" and parameters.get("page") == "Download":
                return Answer(b"<html><body><h1>Serkala Character Demo</h1><p>Download page.</p></body></html>",
                              "text/html")
            raise ApiError(404, "Not found.", status=404)
        except ApiError as error:
            return json_answer({"success": False, "error": {"code": error.code, "message": error.message}},
                               error.status)
        except Exception as error:  # a fault of ours: answered as an error, never a hang
            sys.stderr.write("internal error: %s\n" % type(error).__name__)
            return json_answer({"success": False, "error": {"code": 500, "message": "Internal error."}}, 500)

    def send_answer(self, answer, length=None):
        self.send_response(answer.status)
        self.send_header("Content-Type", answer.content_type)
        self.send_header("Content-Length", str(len(answer.body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(answer.body)
        self.wfile.flush()
        self.close_connection = True


class Server(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True
    # Many clients connect at once (a gallery of pictures): a short queue left them waiting for
    # retransmitted connects.
    request_queue_size = 128
    tls = None  # an ssl.SSLContext when serving over TLS

    def get_request(self):
        connection, address = super().get_request()
        if self.tls is not None:
            # The handshake runs on the connection's own thread (on its first read, under the
            # handler's time limit), so a client that stalls in it holds no other one.
            connection = self.tls.wrap_socket(connection, server_side=True, do_handshake_on_connect=False)
        return connection, address

    def handle_error(self, request, client_address):
        if isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError, socket.timeout)):
            return  # a client that refused our certificate or went away: nothing of ours failed
        super().handle_error(request, client_address)


def tls_context(certificate, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(certificate, key)
    return context


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Stand-in for the game's web site, answered from an sqlite3 "
                                                 "database, on 127.0.0.1.")
    parser.add_argument("--port", type=int, required=True, help="port to listen on; 0 picks a free one")
    parser.add_argument("--db", required=True, help="sqlite3 database file (created when missing)")
    parser.add_argument("--seed", help="seed folder (seed.json); fills a database that has no accounts yet")
    parser.add_argument("--test-control", action="store_true",
                        help="enable POST /_control: request records and per-query faults")
    parser.add_argument("--tls-cert", help="serve over TLS with this certificate chain (PEM); needs --tls-key")
    parser.add_argument("--tls-key", help="the private key of --tls-cert (PEM)")
    arguments = parser.parse_args(argv)
    if not 0 <= arguments.port <= 65535:
        parser.error("--port must be between 0 and 65535")
    if (arguments.tls_cert is None) != (arguments.tls_key is None):
        parser.error("--tls-cert and --tls-key go together")
    return arguments


def main(argv=None):
    arguments = parse_arguments(argv)
    database = Database(arguments.db)
    if arguments.seed and database.is_empty():
        load_seed(database, arguments.seed)
    tls = None
    if arguments.tls_cert is not None:
        try:
            tls = tls_context(arguments.tls_cert, arguments.tls_key)
        except (OSError, ssl.SSLError) as error:
            sys.stderr.write("cannot serve over TLS: %s\n" % error)
            return 2
    server = Server(("127.0.0.1", arguments.port), Handler)
    server.tls = tls
    server.database = database
    server.address = "%s://127.0.0.1:%d" % ("https" if tls is not None else "http", server.server_address[1])
    server.controls = control.Controls(server) if arguments.test_control else None
    print("listening on " + server.address, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        if server.controls is not None:
            server.controls.release_stalls()
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
