"""Tests of the web site stand-in: a real server process on a free loopback port, a database in a
temporary folder, requests over real sockets."""

import hashlib
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SERVER = os.path.join(os.path.dirname(HERE), "server.py")
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(HERE))
import images  # noqa: E402

API = "/api.php?application-id=serkala-character-demo&api-version=v1&query="
TOKEN_12 = "Test:12:abc"
TOKEN_7 = "Test:7:def"
# The character text exactly as the program writes it: CR LF, &quot;, a backslash, a typed value.
CHARACTER_TEXT = ('{\r\n   "instance-id" : "new",\r\n   "template-id" : "player.simulationobject.json",\r\n'
                  '   "values" : {\r\n      "character.quote" : "a \\\\ b &quot;c&quot;",\r\n'
                  '      "compositor.scale" : vector3(0.030000, 0.030000, 0.030000)\r\n   }\r\n}\r\n')


def jpeg_header(width, height):
    return images.huge_jpeg(width, height)


def write_fixture_seed(folder):
    """A small seed: users 12 and 7 (friends), 7 without avatar, three characters, two channels."""
    files = {
        "avatars/12.png": images.tiny_png(),
        "c1.json": CHARACTER_TEXT.encode(),
        "c2.json": b"{ \"values\" : { } }",
        "c3.json": b"{ \"values\" : { \"x\" : 3 } }",
        "t.jpg": jpeg_header(256, 256),
        "i.jpg": jpeg_header(512, 1024),
        "default.png": images.tiny_png(),
        "news.jpg": jpeg_header(536, 336),
        "channels/version.json": b'{\r\n   "current-version" : "0.7.6"\r\n}\r\n',
        "channels/news.json": json.dumps({"slides": [{"image-url": "{{site}}/images/news-1.jpg",
                                                      "link-url": "", "cache-id": "news-1.jpg"}]}).encode(),
    }
    for name, data in files.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as stream:
            stream.write(data)

    def character(user, number, uploaded, data):
        return {"user-id": user, "character-id": number, "uploaded": uploaded, "data": data, "thumbnail": "t.jpg",
                "image": "i.jpg", "fields": {"name": "N%d" % number}}

    seed = {"accounts": [{"user-id": 12, "name": "Tovan", "token": TOKEN_12, "avatar": "avatars/12.png",
                          "friends": [7]},
                         {"user-id": 7, "name": "Mirela", "token": TOKEN_7, "friends": []}],
            "characters": [character(12, 1, 30, "c1.json"), character(7, 2, 20, "c2.json"),
                           character(12, 3, 10, "c3.json")],
            "channels": {"application-version": "channels/version.json", "small-news-slides": "channels/news.json"},
            "images": {"news-1.jpg": "news.jpg", "default-avatar.png": "default.png"}}
    with open(os.path.join(folder, "seed.json"), "w") as stream:
        json.dump(seed, stream)


class StandIn:
    """The server as a child process; ended by its PID."""

    def __init__(self, folder, seed=None, control=True, database="site.db", tls=None):
        """tls: (certificate, key, authority) files to serve over TLS and to trust in raw()."""
        arguments = [sys.executable, SERVER, "--port", "0", "--db", os.path.join(folder, database)]
        if seed:
            arguments += ["--seed", seed]
        if control:
            arguments.append("--test-control")
        self.client_tls = None
        if tls:
            arguments += ["--tls-cert", tls[0], "--tls-key", tls[1]]
            self.client_tls = ssl.create_default_context(cafile=tls[2])
        self.process = subprocess.Popen(arguments, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        line = self.process.stdout.readline().decode()
        scheme = "https" if tls else "http"
        if not line.startswith("listening on %s://127.0.0.1:" % scheme):
            self.stop()
            raise AssertionError("unexpected first line %r" % line)
        self.address = line.split("listening on ")[1].strip()
        self.port = int(self.address.rsplit(":", 1)[1])

    def stop(self):
        if self.process.stdout.closed:
            return
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
        self.process.stdout.close()
        self.stderr = self.process.stderr.read().decode()
        self.process.stderr.close()

    def raw(self, request, timeout=10.0):
        """Sends request bytes; answers everything read until the server closes."""
        connection = socket.create_connection(("127.0.0.1", self.port), timeout=timeout)
        if self.client_tls is not None:
            try:
                connection = self.client_tls.wrap_socket(connection, server_hostname="127.0.0.1")
            except BaseException:
                connection.close()
                raise
        with connection:
            connection.sendall(request)
            data = b""
            while True:
                block = connection.recv(65536)
                if not block:
                    return data
                data += block

    def get(self, target, timeout=10.0):
        return parse(self.raw(("GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\n\r\n" % (target, self.port)).encode(),
                              timeout))

    def post(self, target, body, content_type="application/json"):
        head = ("POST %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nContent-Type: %s\r\nContent-Length: %d\r\n\r\n" %
                (target, self.port, content_type, len(body))).encode()
        return parse(self.raw(head + body))

    def control(self, **command):
        status, _, body = self.post("/_control", json.dumps(command).encode())
        answer = json.loads(body)
        assert status == 200 and answer["success"], body
        return answer


def parse(data):
    """(status, headers with lower-case names, body) of a whole HTTP answer."""
    head, _, body = data.partition(b"\r\n\r\n")
    lines = head.decode("latin-1").split("\r\n")
    headers = {}
    for line in lines[1:]:
        name, _, value = line.partition(":")
        headers[name.strip().lower()] = value.strip()
    return int(lines[0].split()[1]), headers, body


def multipart(fields, files, boundary="----standin-test-boundary"):
    parts = []
    for name, value in fields.items():
        parts.append(("--%s\r\nContent-Disposition: form-data; name=\"%s\"\r\n\r\n%s\r\n" %
                      (boundary, name, value)).encode())
    for name, data in files.items():
        parts.append(("--%s\r\nContent-Disposition: form-data; name=\"%s\"; filename=\"%s\"\r\n"
                      "Content-Type: application/octet-stream\r\n\r\n" % (boundary, name, name)).encode() +
                     data + b"\r\n")
    return b"".join(parts) + ("--%s--\r\n" % boundary).encode(), "multipart/form-data; boundary=" + boundary


def upload_target(token):
    return "/api.php?application-id=serkala-character-demo&api-version=v1&link-token=%s&query=upload-character" % \
        urllib.parse.quote_plus(token)


class StandInTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="standin-")
        self.seed = os.path.join(self.folder, "seed")
        write_fixture_seed(self.seed)
        self.site = StandIn(self.folder, self.seed)

    def tearDown(self):
        self.site.stop()
        shutil.rmtree(self.folder)

    def api(self, query, **parameters):
        target = API + query + "".join("&%s=%s" % (name, urllib.parse.quote_plus(str(value)))
                                       for name, value in parameters.items())
        return self.site.get(target)

    def json_api(self, query, **parameters):
        status, headers, body = self.api(query, **parameters)
        self.assertEqual(status, 200, body)
        self.assertEqual(headers["content-type"], "application/json")
        return json.loads(body)


class Answers(StandInTest):
    def test_every_answer_is_compact_json_with_its_length(self):
        error = {"success": False, "error": {"code": 401, "message": "The link token is not valid."}}
        cases = [
            ("verify-token", {"link-token": TOKEN_12}, {"success": True, "user-id": 12, "user-name": "Tovan"}),
            ("verify-token", {"link-token": "Test:12:wrong"}, error),
            ("verify-token", {"link-token": ""}, error),
            ("get-application-updates", {"channels": "application-version,small-news-slides,unknown"},
             {"success": True, "channels": {
                 "application-version": {"current-version": "0.7.6"},
                 "small-news-slides": {"slides": [{"image-url": self.site.address + "/images/news-1.jpg",
                                                   "link-url": "", "cache-id": "news-1.jpg"}]}}}),
            ("get-application-updates", {"channels": ""}, {"success": True, "channels": {}}),
            ("list-new-characters", {"link-token": "", "version": 1},
             {"success": True, "characters": [{"user-id": 12, "character-id": 1}, {"user-id": 7, "character-id": 2},
                                              {"user-id": 12, "character-id": 3}],
              "users": {"12": "Tovan", "7": "Mirela"}}),
            ("list-my-characters", {"link-token": TOKEN_12, "version": 1},
             {"success": True, "characters": [{"user-id": 12, "character-id": 1}, {"user-id": 12, "character-id": 3}],
              "users": {"12": "Tovan"}}),
            ("list-friend-characters", {"link-token": TOKEN_12, "version": 1},
             {"success": True, "characters": [{"user-id": 7, "character-id": 2}], "users": {"7": "Mirela"}}),
            ("list-friend-characters", {"link-token": "", "version": 1}, error),
            ("list-my-characters", {"link-token": "nope", "version": 1}, error),
            ("unshare-character", {"link-token": "", "character-id": 1}, error),
            ("no-such-query", {}, {"success": False, "error": {"code": 404, "message": "Unknown query."}}),
            ("upload-character", {"link-token": TOKEN_12},
             {"success": False, "error": {"code": 405, "message": "upload-character needs a POST request."}}),
        ]
        for query, parameters, expected in cases:
            with self.subTest(query=query, parameters=parameters):
                status, headers, body = self.api(query, **parameters)
                self.assertEqual(status, 200)
                self.assertEqual(int(headers["content-length"]), len(body))
                self.assertEqual(body, json.dumps(expected, separators=(",", ":")).encode())

    def test_random_list_holds_every_shared_character(self):
        answer = self.json_api("list-random-characters", **{"link-token": "", "version": 1})
        self.assertEqual(sorted((c["user-id"], c["character-id"]) for c in answer["characters"]),
                         [(7, 2), (12, 1), (12, 3)])

    def test_character_data_and_pictures(self):
        status, headers, body = self.api("get-character-data", **{"user-id": 12, "character-id": 1})
        self.assertEqual((status, body), (200, CHARACTER_TEXT.encode()))
        status, headers, body = self.api("get-character-thumbnail", **{"user-id": 12, "character-id": 1})
        self.assertEqual((status, headers["content-type"]), (200, "image/jpeg"))
        self.assertEqual(images.describe(body), {"format": "jpeg", "width": 256, "height": 256})
        status, headers, body = self.site.get("/viewavatar.php?userid=12")
        self.assertEqual((status, headers["content-type"], body), (200, "image/png", images.tiny_png()))
        # A user without an avatar gets the site's default picture.
        self.assertEqual(self.site.get("/viewavatar.php?userid=7")[2], images.tiny_png())
        self.assertEqual(self.site.get("/images/news-1.jpg")[1]["content-type"], "image/jpeg")
        status, headers, body = self.site.get("/index.php?page=Download")
        self.assertEqual((status, headers["content-type"]), (200, "text/html"))

    def test_unknown_things_are_404_with_an_error_body(self):
        for target in (API + "get-character-data&user-id=7&character-id=1",  # not user 7's
                       API + "get-character-thumbnail&user-id=12&character-id=99",
                       API + "get-character-data&user-id=x&character-id=1",
                       "/viewavatar.php?userid=5", "/viewavatar.php?userid=abc", "/images/nothing.png",
                       "/images/..%2Fsite.db", "/other.php"):
            with self.subTest(target=target):
                status, headers, body = self.site.get(target)
                self.assertIn(status, (400, 404))
                answer = json.loads(body)
                self.assertEqual(answer["success"], False)
                self.assertEqual(set(answer["error"]), {"code", "message"})
        for target in ("/api.php?application-id=other&api-version=v1&query=verify-token",
                       "/api.php?application-id=serkala-character-demo&api-version=v2&query=verify-token"):
            self.assertEqual(json.loads(self.site.get(target)[2])["error"]["code"], 400)

    def test_token_never_reaches_the_log(self):
        self.api("verify-token", **{"link-token": TOKEN_12})
        self.site.stop()
        self.assertIn("GET /api.php", self.site.stderr)
        self.assertNotIn("abc", self.site.stderr)


class Sharing(StandInTest):
    FIELDS = {"name": "Asha", "fathers-name": "", "mothers-name": "Kaila", "origin": "ostrel", "species": "veskari",
              "sex": "female", "primary-bloodline": "druna", "secondary-bloodline": "olven",
              "favorite-color": "BF00FF", "description": "d", "quote": "q",
              "application-name": "Serkala Character Creation Demo", "application-version": "0.7.6",
              "character-version": "1"}

    def upload(self, token=TOKEN_7, thumbnail=(256, 256), image=(512, 1024), data=CHARACTER_TEXT.encode()):
        files = {"character-data": data, "character-image": jpeg_header(*image),
                 "thumbnail-image": jpeg_header(*thumbnail)}
        body, content_type = multipart(self.FIELDS, files)
        status, _, answer = self.site.post(upload_target(token), body, content_type)
        self.assertEqual(status, 200)
        return json.loads(answer)

    def test_upload_stores_the_text_verbatim_and_lists_it_first(self):
        answer = self.upload()
        self.assertEqual(answer["success"], True)
        number = answer["character-id"]
        status, _, body = self.api("get-character-data", **{"user-id": 7, "character-id": number})
        self.assertEqual(body, CHARACTER_TEXT.encode())
        listed = self.json_api("list-new-characters", **{"link-token": "", "version": 1})["characters"]
        self.assertEqual(listed[0], {"user-id": 7, "character-id": number})
        recorded = [r for r in self.site.control(action="requests")["requests"] if r["method"] == "POST"][0]
        self.assertEqual([name for name, _ in recorded["parameters"]],
                         ["application-id", "api-version", "link-token", "query"])
        self.assertEqual(recorded["form"], self.FIELDS)
        files = recorded["files"]
        self.assertEqual(files["character-data"]["text"], CHARACTER_TEXT)
        self.assertEqual(files["character-data"]["sha256"], hashlib.sha256(CHARACTER_TEXT.encode()).hexdigest())
        self.assertEqual(files["character-image"]["image"], {"format": "jpeg", "width": 512, "height": 1024})

    def test_bad_uploads_are_refused_and_store_nothing(self):
        cases = [({"token": "nope"}, 401), ({"thumbnail": (128, 128)}, 400), ({"image": (1024, 512)}, 400),
                 ({"data": b""}, 400)]
        for arguments, code in cases:
            with self.subTest(arguments=arguments):
                answer = self.upload(**arguments)
                self.assertEqual((answer["success"], answer["error"]["code"]), (False, code))
        not_multipart = self.site.post(upload_target(TOKEN_7), b"a=b", "application/x-www-form-urlencoded")
        self.assertEqual(json.loads(not_multipart[2])["error"]["code"], 400)
        listed = self.json_api("list-new-characters", **{"link-token": "", "version": 1})["characters"]
        self.assertEqual(len(listed), 3)

    def test_unshare_only_by_the_owner(self):
        refused = self.json_api("unshare-character", **{"link-token": TOKEN_7, "character-id": 1})
        self.assertEqual(refused["error"]["code"], 403)
        self.assertEqual(self.json_api("unshare-character", **{"link-token": TOKEN_12, "character-id": 1}),
                         {"success": True})
        self.assertEqual(self.api("get-character-data", **{"user-id": 12, "character-id": 1})[0], 404)
        mine = self.json_api("list-my-characters", **{"link-token": TOKEN_12, "version": 1})["characters"]
        self.assertEqual(mine, [{"user-id": 12, "character-id": 3}])
        again = self.json_api("unshare-character", **{"link-token": TOKEN_12, "character-id": 1})
        self.assertEqual(again["error"]["code"], 404)

    def test_database_survives_a_restart_and_is_not_seeded_again(self):
        number = self.upload()["character-id"]
        self.site.stop()
        self.site = StandIn(self.folder, self.seed)
        listed = self.json_api("list-new-characters", **{"link-token": "", "version": 1})["characters"]
        self.assertEqual(len(listed), 4)
        self.assertEqual(listed[0]["character-id"], number)


class Faults(StandInTest):
    VERIFY = API + "verify-token&link-token=" + urllib.parse.quote_plus(TOKEN_12)

    def test_each_fault_answers_as_named_then_clears_after_its_count(self):
        def body_of(data):
            return parse(data)[2]

        cases = [
            ("status-500", lambda data: self.assertEqual(parse(data)[0], 500)),
            ("error", lambda data: self.assertEqual(json.loads(body_of(data)),
                                                    {"success": False, "error": {"code": 500, "message": "Fault."}})),
            ("garbage", lambda data: self.assertFalse(data.startswith(b"HTTP/"))),
            ("truncated", lambda data: self.assertLess(len(body_of(data)), int(parse(data)[1]["content-length"]))),
            ("not-json", lambda data: self.assertRaises(ValueError, json.loads, body_of(data))),
            ("json-list", lambda data: self.assertIsInstance(json.loads(body_of(data)), list)),
            ("huge-length", lambda data: self.assertEqual(parse(data)[1]["content-length"], str(2 ** 31))),
            ("wrong-image", lambda data: self.assertEqual(images.describe(body_of(data))["width"], 8192)),
        ]
        request = ("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % self.VERIFY).encode()
        for fault, check in cases:
            with self.subTest(fault=fault):
                self.site.control(action="fault", query="verify-token", fault=fault, count=1)
                check(self.site.raw(request))
                self.assertEqual(json.loads(body_of(self.site.raw(request)))["user-id"], 12)

    def test_wrong_image_variants_and_faults_for_every_query(self):
        for variant, expected in (("png", "png"), ("corrupt", None)):
            self.site.control(action="fault", query="viewavatar", fault="wrong-image", image=variant, count=1)
            described = images.describe(self.site.get("/viewavatar.php?userid=12")[2])
            self.assertEqual(described and described["format"], expected)
        self.site.control(action="fault", query="*", fault="status-500")
        self.assertEqual(self.site.get("/images/news-1.jpg")[0], 500)
        self.assertEqual(self.site.get(self.VERIFY)[0], 500)
        self.site.control(action="clear-faults")
        self.assertEqual(self.site.get(self.VERIFY)[0], 200)

    def test_stall_holds_one_request_while_others_are_answered(self):
        self.site.control(action="fault", query="list-new-characters", fault="stall")
        with socket.create_connection(("127.0.0.1", self.site.port), timeout=10) as stalled:
            stalled.sendall(("GET %slist-new-characters&link-token=&version=1 HTTP/1.1\r\nHost: x\r\n\r\n" %
                             API).encode())
            stalled.settimeout(0.5)
            self.assertRaises(socket.timeout, stalled.recv, 1)
            self.assertEqual(self.site.get(self.VERIFY)[0], 200)

    def test_hostile_answers_grow_the_real_one(self):
        lists = "list-new-characters&link-token=&version=1"
        self.site.control(action="fault", query="list-new-characters", fault="many-players", players=3000, count=1)
        answer = json.loads(self.site.get(API + lists)[2])
        self.assertEqual(len(answer["users"]), 3000 + len(json.loads(self.site.get(API + lists)[2])["users"]))
        self.assertEqual(len(answer["characters"]), len(json.loads(self.site.get(API + lists)[2])["characters"]))
        self.site.control(action="fault", query="verify-token", fault="long-texts", bytes=100000, count=1)
        verified = json.loads(self.site.get(self.VERIFY)[2])
        self.assertEqual(len(verified["user-name"]), 100000)
        self.assertEqual(verified["user-id"], 12)
        # The endless body: far more than any answer arrives, and the server answers others meanwhile.
        self.site.control(action="fault", query="verify-token", fault="endless", count=1)
        with socket.create_connection(("127.0.0.1", self.site.port), timeout=10) as endless:
            endless.sendall(("GET %s HTTP/1.1\r\nHost: x\r\n\r\n" % self.VERIFY).encode())
            received = 0
            while received < 4 * 1024 * 1024:
                block = endless.recv(65536)
                self.assertTrue(block, "the body ended")
                received += len(block)
            self.assertEqual(self.site.get(self.VERIFY)[0], 200)

    def test_delay_and_fixed_answers(self):
        self.site.control(action="fault", query="verify-token", fault="delay", seconds=0.3, count=1)
        started = time.monotonic()
        self.assertEqual(json.loads(self.site.get(self.VERIFY)[2])["user-id"], 12)
        self.assertGreaterEqual(time.monotonic() - started, 0.3)
        hostile = {"success": True, "channels": {"../../x": {"a": 1}}}
        self.site.control(action="answer", query="get-application-updates", json=hostile, count=1)
        self.assertEqual(self.json_api("get-application-updates", channels="application-version"), hostile)
        self.assertIn("application-version",
                      self.json_api("get-application-updates", channels="application-version")["channels"])
        self.site.control(action="set-channel", name="application-version", value={"current-version": "0.7.10"})
        answer = self.json_api("get-application-updates", channels="application-version")
        self.assertEqual(answer["channels"]["application-version"]["current-version"], "0.7.10")

    def test_records_keep_parameters_in_order_and_reset(self):
        self.api("unshare-character", **{"link-token": TOKEN_12, "character-id": 3})
        recorded = self.site.control(action="requests")["requests"]
        self.assertEqual(recorded[-1]["parameters"],
                         [["application-id", "serkala-character-demo"], ["api-version", "v1"],
                          ["query", "unshare-character"], ["link-token", TOKEN_12], ["character-id", "3"]])
        self.site.control(action="reset")
        self.assertEqual(self.site.control(action="requests")["requests"], [])

    def test_bad_control_commands_are_refused(self):
        for body in (b"not json", b"[1]", b'{"action":"fly"}', b'{"action":"fault","query":"x","fault":"melt"}',
                     b'{"action":"fault","query":"x","fault":"stall","count":0}',
                     b'{"action":"set-channel","name":"x","value":[1]}'):
            with self.subTest(body=body):
                status, _, answer = self.site.post("/_control", body)
                self.assertEqual((status, json.loads(answer)["success"]), (400, False))


class CommandLine(unittest.TestCase):
    def test_help_and_bad_options(self):
        result = subprocess.run([sys.executable, SERVER, "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertIn("--test-control", result.stdout)
        for arguments in ([], ["--port", "0"], ["--port", "x", "--db", "d"], ["--port", "70000", "--db", "d"],
                          ["--port", "0", "--db", "d", "--bogus"]):
            with self.subTest(arguments=arguments):
                result = subprocess.run([sys.executable, SERVER] + arguments, capture_output=True, text=True,
                                        timeout=30)
                self.assertEqual(result.returncode, 2)
                self.assertEqual(result.stdout, "")

    def test_control_is_absent_unless_asked_for(self):
        folder = tempfile.mkdtemp(prefix="standin-")
        try:
            site = StandIn(folder, control=False)
            try:
                status, _, body = site.post("/_control", b'{"action":"requests"}')
                self.assertEqual(status, 404)
            finally:
                site.stop()
        finally:
            shutil.rmtree(folder)


def make_certificates(folder):
    """A throw-away authority and a certificate it signed for 127.0.0.1: (certificate, key, authority)."""
    config = os.path.join(folder, "openssl.cnf")
    with open(config, "w") as stream:
        stream.write("[req]\ndistinguished_name = name\n[name]\n"
                     "[authority]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign\n"
                     "[server]\nbasicConstraints = CA:FALSE\nsubjectAltName = IP:127.0.0.1\n")
    files = {name: os.path.join(folder, name) for name in ("ca.pem", "ca.key", "server.pem", "server.key",
                                                            "server.csr")}
    key = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes"]
    for command in (["req", "-x509", "-config", config, "-extensions", "authority"] + key +
                    ["-keyout", files["ca.key"], "-out", files["ca.pem"], "-days", "2", "-subj", "/CN=Test Authority"],
                    ["req", "-new", "-config", config] + key +
                    ["-keyout", files["server.key"], "-out", files["server.csr"], "-subj", "/CN=127.0.0.1"],
                    ["x509", "-req", "-in", files["server.csr"], "-CA", files["ca.pem"], "-CAkey", files["ca.key"],
                     "-set_serial", "2", "-days", "2", "-extfile", config, "-extensions", "server",
                     "-out", files["server.pem"]]):
        subprocess.run(["openssl"] + command, check=True, capture_output=True, timeout=60)
    return files["server.pem"], files["server.key"], files["ca.pem"]


class OverTLS(unittest.TestCase):
    """--tls-cert and --tls-key serve the same answers over TLS, and only over TLS."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="standin-")
        self.seed = os.path.join(self.folder, "seed")
        write_fixture_seed(self.seed)
        self.tls = make_certificates(self.folder)
        self.site = StandIn(self.folder, self.seed, tls=self.tls)

    def tearDown(self):
        self.site.stop()
        shutil.rmtree(self.folder)

    def test_answers_over_tls_name_the_https_address(self):
        self.assertTrue(self.site.address.startswith("https://127.0.0.1:"))
        status, _, body = self.site.get(API + "verify-token&link-token=" + urllib.parse.quote_plus(TOKEN_12))
        self.assertEqual(status, 200)
        self.assertEqual(json.loads(body)["user-id"], 12)
        status, _, body = self.site.get(API + "get-application-updates&channels=small-news-slides")
        slides = json.loads(body)["channels"]["small-news-slides"]["slides"]
        self.assertTrue(slides[0]["image-url"].startswith(self.site.address + "/"))
        status, _, image = self.site.get(slides[0]["image-url"][len(self.site.address):])
        self.assertEqual((status, image[:2]), (200, b"\xff\xd8"))
        # The control works over TLS too.
        self.assertTrue(any(r["path"] == "/api.php" for r in self.site.control(action="requests")["requests"]))

    def test_plain_requests_and_clients_that_refuse_the_certificate_get_nothing(self):
        plain = self.site.client_tls
        self.site.client_tls = None
        self.assertFalse(self.site.raw(b"GET / HTTP/1.1\r\nHost: x\r\n\r\n").startswith(b"HTTP/"))
        self.site.client_tls = ssl.create_default_context()  # the system's store only
        with self.assertRaises(ssl.SSLCertVerificationError):
            self.site.get(API + "verify-token&link-token=x")
        self.site.client_tls = plain
        # The refusals broke nothing: the next client is answered.
        self.assertEqual(self.site.get(API + "verify-token&link-token=x")[0], 200)

    def test_half_of_the_options_is_refused(self):
        result = subprocess.run([sys.executable, SERVER, "--port", "0", "--db", os.path.join(self.folder, "d"),
                                 "--tls-cert", self.tls[0]], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 2)
        self.assertIn("--tls-cert and --tls-key go together", result.stderr)


@unittest.skipUnless(os.path.isfile(os.path.join(os.environ.get("SERKALA_WEBSERVICE_SEED_DIR", ""), "seed.json")),
                     "the built seed is not there")
class BuiltSeed(unittest.TestCase):
    """The seed our build writes loads and answers: twelve characters byte for byte."""

    def test_seed_loads_and_answers(self):
        seed_folder = os.environ["SERKALA_WEBSERVICE_SEED_DIR"]
        with open(os.path.join(seed_folder, "seed.json"), encoding="utf-8") as stream:
            seed = json.load(stream)
        folder = tempfile.mkdtemp(prefix="standin-")
        site = StandIn(folder, seed_folder)
        try:
            listed = json.loads(site.get(API + "list-new-characters&link-token=&version=1")[2])
            keys = ["%d-%d" % (c["user-id"], c["character-id"]) for c in listed["characters"]]
            self.assertEqual(len(keys), 12)
            self.assertEqual(keys[:4], ["12-1", "12-2", "7-3", "12-4"])
            for character in seed["characters"]:
                with open(os.path.join(seed_folder, character["data"]), "rb") as stream:
                    expected = stream.read()
                status, _, body = site.get(API + "get-character-data&user-id=%d&character-id=%d" %
                                           (character["user-id"], character["character-id"]))
                self.assertEqual((status, body), (200, expected))
            for account in seed["accounts"]:
                verified = json.loads(site.get(API + "verify-token&link-token=" +
                                               urllib.parse.quote_plus(account["token"]))[2])
                self.assertEqual((verified["user-id"], verified["user-name"]), (account["user-id"], account["name"]))
            channels = json.loads(site.get(API + "get-application-updates&channels=small-news-slides")[2])
            for slide in channels["channels"]["small-news-slides"]["slides"]:
                path = slide["image-url"][len(site.address):]
                status, headers, body = site.get(path)
                self.assertEqual(status, 200)
                self.assertEqual(images.describe(body)["format"], slide["cache-id"][-3:].replace("jpg", "jpeg"))
        finally:
            site.stop()
            shutil.rmtree(folder)


if __name__ == "__main__":
    unittest.main()
