#!/usr/bin/env python3
"""A local stand-in for the case server: its REST paths and the case file downloads.

    mvcasestandin.py [--port N] [--case ID=FOLDER]... [--token TOKEN]
                     [--tls CERT KEY] [--tls11] [--update FOLDER] [--exit-on-stdin-eof]
                     [--stage TREATMENT=N]... [--workbench FILE]

Listens on 127.0.0.1 (port 0: a free one) and prints the port on the first line of its
output once it accepts connections. Each --case maps a numeric case id to a case folder
written by mvsamplecase (FOLDER is the case folder itself, holding the .mvd). Files are
served under /dl/<random>/<name>, so their addresses are known only from the replies. Both
addresses of the jaw-motion entity ("jawUpperUrl", "jawLowerTrackUrl") name the case's
jaw-motion file (.mvj) when the folder holds one. A treatment belongs to stage 1 unless
--stage gives its id another stage number. With --workbench, GET /workbench (any query)
serves FILE as the workbench page.

Endpoint replies come in the two styles of the client: style A
{"resultCode": 200, "message": ..., "data": ...} and style B {"success": true, "data": ...};
"/Recipe/loadCaseRawData" is read in both and carries both. With --token, a request whose
"Authorization" differs gets style A {"resultCode": 401} (HTTP 200) or style B
{"success": false}.

Switches for tests, as a path prefix "/mode/<name>" in front of any path (so an API root of
http://127.0.0.1:PORT/mode/silent makes every call silent):
    silent    read the request and never answer
    held      read the request and answer nothing until POST /__control/release, then
              answer it as without the switch (a PUT to the store is stored only then)
    notjson   a body that is not JSON          array     a JSON array body
    types     the normal reply with every field of the wrong JSON type
    slow      the body in small chunks, 40 ms apart (chunked transfer)
    cut       Content-Length of the whole body, half of it, then the connection closes
    cutlate   the same, with the close CUT_PAUSE_SECONDS after the half (by then the client
              has read the half before it meets the close)
    drop      read the request whole, then close the connection without a byte of answer
    dropgone  the same, but first stop taking connections: the listening socket is closed,
              so a new connection is refused, and opened again on the same port 2 s later
              (control requests too are refused meanwhile)
    stall     half of the body, then nothing more
    resetearly  read the request's headers and reset the connection (RST) without reading its
              body, which is recorded empty: a client still sending a long body is cut off
    garble    read the request whole, then write bytes that are no TLS record beneath the TLS
              layer and keep the connection open until the client hangs up: over https the
              client's reading fails with an error other than a close
    endless   instead of the reply, a chunked body of "x" without end at 32 MiB/s, a fast
              real link (the server gives up after 256 MiB)
    trickle   the same, one byte every 50 ms (the server gives up after 20 s)
    burst     1 MiB at once, then the trickle
              All three mark their request record with "ended": "client" when the client hung
              up, or "server" (set before the connection closes) when the server gave up.
    gzip      instead of the reply, "Content-Encoding: gzip" over 1 GiB of zeros (about
              1 MB on the wire, with its Content-Length), whatever the request asked for
    neglength / hugelength / twolengths   the normal body under a Content-Length of -1, of
              2^62, or under two Content-Length headers (its length and its length + 1); the
              connection stays open until the client hangs up
    redirect  302 to the same path without the prefix
    http401 / http404 / http500   that HTTP status with a short text body
    zipmodel  the model file addresses point at a zip archive holding the model
    photofolders  every photo address ends in the same file name, image.jpg, each in a
              folder of its own (/dl/<random>/<id>/<photo file>/image.jpg)
Control paths (not recorded): GET /__control/requests (every request so far: method,
path, headers, body in base64), POST /__control/reset, POST /__control/canned with
{"path": P, "status": S, "body": TEXT} or {"path": P, "status": S, "base64": BYTES}, with
an optional "contentType" (the reply to P from then on, until reset; the switches slow,
cut, cutlate and stall deliver it as they deliver any body), or {"path": P,
"silent": true} (P reads the request and never answers, until reset), or {"path": P,
"mode": NAME} (P is answered as under /mode/NAME, until reset), POST /__control/credential-life {"seconds": N} (the
life of the upload credentials issued from then on; 1800 at start and after a reset), POST /__control/release
(every held request goes on, and so does every later one until reset).

The update server: with --update, GET /client/MolvexCheckUpdate/<path> serves the file at
<path> inside FOLDER (the update list "<name>Update.xml" and the update files); a path that
leaves the folder or names no file answers 404.

"/Order/createProduceOrder" (style A) accepts an order whose "caseId" is a known case and
refuses any other (resultCode 404); the other order paths answer only through canned replies.

The object store: "/Upload/cosTemToken" (style A) issues temporary credentials (tmpSecretId,
tmpSecretKey, sessionToken, bucketName "standin-bucket", region "local-1", a fileKey
"mvp/<patientId>/<random>.mvp", urlPrefix "http://HOST/objects/", appId "1250000000",
expiredTime). PUT /store/<bucket>/<key> stores a body when it is signed with them (see
check_upload); GET /objects/<key> serves it back. The client finds the store through
MOLVEX_OBJECT_STORE_ENDPOINT=http://127.0.0.1:PORT/store/{bucket}.
"""
import argparse
import base64
import email.utils
import hashlib
import hmac
import re
import io
import json
import os
import secrets
import socket
import ssl
import sys
import struct
import threading
import time
import urllib.parse
import warnings
import zipfile
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# Photo file names in a case folder by the server's key number ("photo1" is Profile.jpg).
PHOTO_FILES = {
    1: "Profile.jpg", 2: "FrontalRepose.jpg", 3: "FrontalSmile.jpg", 4: "Upper.jpg",
    5: "Lower.jpg", 6: "Right.jpg", 7: "Anterior.jpg", 8: "Left.jpg",
    9: "Cephalometric.jpg", 10: "Panoramic.jpg", 11: "ProfileSmile.jpg",
}
STYLE_A = {
    "/Case/queryCaseWebCheckData", "/Recipe/loadCaseRawData",
    "/Case/queryCaseTreatmentTreeData", "/Case/queryCaseTreatmentListByVersion",
    "/Treatment/doctorSubmitTreatmentPlan", "/Upload/cosTemToken",
    "/Order/createProduceOrder",
}
BUCKET = "standin-bucket"
REGION = "local-1"
DATE_SLACK = 15 * 60
UPDATE_PREFIX = "/client/MolvexCheckUpdate/"
MODES = {"silent", "held", "notjson", "array", "types", "slow", "cut", "cutlate", "stall",
         "redirect", "http401", "http404", "http500", "zipmodel", "endless", "trickle", "burst",
         "gzip", "neglength", "hugelength", "twolengths", "photofolders", "drop", "dropgone",
         "resetearly", "garble"}
LENGTH_MODES = {"neglength", "hugelength", "twolengths"}
CUT_PAUSE_SECONDS = 0.3
ENDLESS_BYTES = 256 * 1024 * 1024
BURST_BYTES = 1024 * 1024
# Over loopback the body would come at gigabytes a second: a client held up by a loaded machine
# just as its request starts, before its read bound reaches the transfer thread, would take in
# that moment far more than a real link brings.
ENDLESS_CHUNK_SECONDS = 65536 / (32 * 1024 * 1024)
TRICKLE_SECONDS = 20
# How long the server takes no connections after a request under dropgone: far longer than a
# client takes to connect again by itself, short enough for the next test.
GONE_SECONDS = 2
# How long the server tries to take its port again after that, should another socket hold it.
REBIND_SECONDS = 30
# The life of the upload credentials issued, in seconds, at start and after a reset.
CREDENTIAL_LIFE = 1800
GZIP_MEGABYTES = 1024
# CRC-32 of GZIP_MEGABYTES MiB of zeros, so the stream needs no pass over a gibibyte.
GZIP_ZEROS_CRC = 0x5B64C2B0


def gzip_zeros():
    """A gzip member inflating to GZIP_MEGABYTES MiB of zeros: one raw deflate block of a MiB,
    ended by a full flush so it stands on its own, repeated."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15)
    block = compressor.compress(bytes(1 << 20)) + compressor.flush(zlib.Z_FULL_FLUSH)
    header = b"\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff"
    end = b"\x03\x00" + struct.pack("<II", GZIP_ZEROS_CRC, (GZIP_MEGABYTES << 20) % (1 << 32))
    return header + block * GZIP_MEGABYTES + end


# The one file name of every photo address in the photofolders mode.
PHOTO_FOLDER_NAME = "image.jpg"


class Case:
    """The files of one case folder and the ids the replies give them."""

    def __init__(self, case_id, folder):
        self.case_id = case_id
        self.folder = os.path.abspath(folder)
        names = sorted(os.listdir(self.folder))
        self.model = next((n for n in names if n.endswith(".mvd")), "")
        self.measure = next((n for n in names if n.endswith(".mvm")), "")
        self.plans = [n for n in names if n.endswith(".mvp")]
        self.track = next((n for n in names if n.endswith(".mvj")), "")
        self.treatments = {case_id * 100 + i + 1: plan for i, plan in enumerate(self.plans)}
        self.patient = os.path.basename(os.path.dirname(self.folder)).rsplit("-", 1)[-1]
        self.case_no = os.path.basename(self.folder)

    def file_bytes(self, name):
        if name.endswith(".zip") and name[:-4] == self.model:
            out = io.BytesIO()
            with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as z:
                z.write(os.path.join(self.folder, self.model), self.model)
            return out.getvalue()
        path = os.path.join(self.folder, name)
        if os.path.basename(name) != name or not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()


class State:
    def __init__(self, cases, token, scheme, update_folder=None, stages=None, workbench=None):
        self.cases = cases
        self.stages = stages or {}
        self.workbench = workbench
        self.update_folder = update_folder
        self.token = token
        self.scheme = scheme
        self.secret = secrets.token_hex(8)
        self.lock = threading.Lock()
        self.requests = []
        self.canned = {}
        self.stop = threading.Event()
        self.released = threading.Event()  # the held requests may go on
        self.credentials = {}  # secret id -> (secret key, session token, expiry time)
        self.credential_life = CREDENTIAL_LIFE
        self.objects = {}  # object key -> bytes


class Replies:
    """The payloads of one request, with file addresses on the host the client used."""

    def __init__(self, state, host, mode):
        self.state = state
        self.base = f"{state.scheme}://{host}/dl/{state.secret}/"
        self.zip_model = mode == "zipmodel"
        self.photo_folders = mode == "photofolders"

    def url(self, case, name):
        if not name:
            return ""
        return f"{self.base}{case.case_id}/{name}"

    def model_url(self, case):
        return self.url(case, case.model + (".zip" if self.zip_model else ""))

    def jaw(self, case, upper, prefix=""):
        name = f"{prefix}{'upper' if upper else 'lower'}Jaw.stl"
        return self.url(case, name) if os.path.isfile(os.path.join(case.folder, name)) else ""

    def track_jaw(self, case):
        # Both addresses of the jaw-motion entity name the case's jaw-motion file.
        track = self.url(case, case.track)
        return {"modelUpperUrl": "", "modelLowerUrl": "", "jawUpperUrl": track,
                "jawLowerTrackUrl": track}

    def photo_url(self, case, name):
        return self.url(case, f"{name}/{PHOTO_FOLDER_NAME}" if self.photo_folders else name)

    def photos(self, case):
        return {f"photo{k}": self.photo_url(case, v)
                if os.path.isfile(os.path.join(case.folder, v)) else ""
                for k, v in PHOTO_FILES.items()}

    @staticmethod
    def case_info(case, treatment_id):
        return {"caseId": case.case_id, "statusId": 3, "caseNum": 1, "packageType": 1,
                "patientId": case.case_id + 5000, "patientName": case.patient,
                "clinicName": "Stand-in Clinic", "doctorId": 7, "clinicId": 9,
                "doctorName": "Dr. Stand-in", "treatmentId": treatment_id, "archiveTag": 0,
                "archiveDate": 0, "recipeType": 1, "treatmentIdOrder": 1, "factoryId": 1,
                "caseCurrentStage": 1, "caseMaxStage": 1, "caseIdLatest": case.case_id,
                "statusStageMin": 1, "statusStageMax": 1, "treatmentTechnician": 11,
                "treatmentVersionMainCount": 1}

    def treatment(self, case, treatment_id):
        plan = case.treatments.get(treatment_id, "")
        return {"treatmentId": treatment_id, "caseId": case.case_id,
                "caseCurrentStage": self.state.stages.get(treatment_id, 1),
                "treatmentPath": self.url(case, plan), "treatmentVersionMain": 1,
                "treatmentVersion": list(case.treatments).index(treatment_id) + 1
                if plan else 0, "treatmentVersionMinor": 0, "treatmentName": plan[:-4],
                "checkTag": 1, "confirmTag": 1, "userType": 2, "createDate": 20240917,
                "patientId": case.case_id + 5000}

    def web_check(self, case, body):
        treatment_id = int_of(body.get("treatmentId"))
        return {
            "caseInfo": self.case_info(case, treatment_id),
            "recipeEntity": {"item0": 1, "item0Child": 1, "recipeType": 1},
            "caseImageEntity": dict({"caseImageId": case.case_id, "caseId": case.case_id,
                                     "caseCurrentStage": 1}, **self.photos(case)),
            "treatmentEntity": self.treatment(case, treatment_id),
            "dentalSegmentationEntity": {"dentalPath": self.model_url(case),
                                         "caseCurrentStage": 1},
            "diagnosisEntity": {"diagnosisFile": self.url(case, case.measure),
                                "caseCurrentStage": 1},
            "dentalInitialEntity": {"modelUpper": self.jaw(case, True, "raw_"),
                                    "modelLower": self.jaw(case, False, "raw_"),
                                    "caseCurrentStage": 1},
            "trackJawEntity": self.track_jaw(case),
        }

    def raw_data(self, case):
        recipe = dict({"item0Child": 1, "item1": 1, "retainer2": 2, "retainer3": 3,
                       "retainer4": 4, "retainer5": 5, "retainer6": 6, "retainer7": 7,
                       "retainer8": 8, "retainer9": 9, "retainer8Tooth": "13,23",
                       "item12": "none"}, **self.photos(case))
        first = next(iter(case.treatments), 0)
        return {
            "caseInfo": self.case_info(case, first),
            "recipe": recipe,
            "dentalForPrepare": {"caseId": case.case_id, "patientId": case.case_id + 5000,
                                 "modelUpper": self.jaw(case, True),
                                 "modelLower": self.jaw(case, False), "caseCurrentStage": 1},
            "dentalForDesign": {"caseId": case.case_id, "dentalPath": self.model_url(case),
                                "caseCurrentStage": 1},
            "diagnosisEntity": {"diagnosisFile": self.url(case, case.measure),
                                "caseCurrentStage": 1},
            "trackJawEntity": self.track_jaw(case),
        }

    def tree(self, case):
        return [{"confirmTag": 1, "treatmentVersionMain": 1,
                 "treatmentEntityList": [self.treatment(case, t) for t in case.treatments]}]

    def history(self, case):
        return {"treatmentEntityList": [
            dict(self.treatment(case, t), adviceList=[
                {"content": "Stand-in advice", "checkTag": 1, "createDate": 20240918,
                 "userType": 2}]) for t in case.treatments]}

    def revisit(self, case):
        first = next(iter(case.treatments), 0)
        return {
            "revisitRecordEntity": dict({"revisitStage": 1, "treatmentId": first,
                                         "revisitPeriod": "4 weeks",
                                         "modelUpperUrl": self.jaw(case, True),
                                         "modelLowerUrl": self.jaw(case, False),
                                         "modelSegmentationUrl": self.model_url(case),
                                         "createDate": 20240920}, **self.photos(case)),
            "treatmentEntity": self.treatment(case, first),
            "dentalSegmentationEntity": {"dentalPath": self.model_url(case)},
            "caseImageEntity": self.photos(case),
            "caseInfoVo": {"address": "1 Stand-in Road", "patientName": case.patient,
                           "patientId": case.case_id + 5000, "doctorName": "Dr. Stand-in"},
            "diagnosisEntity": {"diagnosisFile": self.url(case, case.measure)},
        }

    def payload(self, path, body):
        """(found, data) of an endpoint for the request body."""
        if path in ("/Case/queryCaseTreatmentById", "/Treatment/doctorSubmitTreatmentPlan"):
            treatment_id = int_of(body.get("treatmentId"))
            case = next((c for c in self.state.cases.values()
                         if treatment_id in c.treatments), None)
            if case is None or path.startswith("/Treatment/"):
                return case is not None, None
            return True, {"treatmentPath": self.url(case, case.treatments[treatment_id])}
        key = "revisitRecordId" if path.startswith("/RevisitRecord/") else "caseId"
        case = self.state.cases.get(int_of(body.get(key)))
        if case is None:
            return False, None
        builders = {
            "/Case/queryCaseWebCheckData": lambda: self.web_check(case, body),
            "/Recipe/loadCaseRawData": lambda: self.raw_data(case),
            "/Case/queryCaseTreatmentTreeData": lambda: self.tree(case),
            "/Case/queryCaseTreatmentListByVersion": lambda: self.history(case),
            "/Case/queryCaseDiagnosisList":
                lambda: [{"diagnosisFile": self.url(case, case.measure)}],
            "/Case/queryCasePrepareModelLatest": lambda: {"dentalPath": self.model_url(case)},
            "/Case/queryCaseDentalPrimevalMedicineLatest":
                lambda: {"modelUpper": self.jaw(case, True), "modelLower": self.jaw(case, False)},
            "/Case/queryCaseDentalInitialLatest":
                lambda: {"modelUpper": self.jaw(case, True, "raw_") or self.jaw(case, True),
                         "modelLower": self.jaw(case, False, "raw_") or self.jaw(case, False)},
            "/RevisitRecord/queryCaseRevisitRecordData": lambda: self.revisit(case),
            # An order is accepted for a known case.
            "/Order/createProduceOrder": lambda: None,
        }
        builder = builders.get(path)
        return (True, builder()) if builder else (False, None)


def int_of(value):
    try:
        return int(str(value))
    except ValueError:
        return -1


def envelope(path, ok, data, code=200):
    style_a = {"resultCode": code if ok else (404 if code == 200 else code),
               "message": "ok" if ok else "failed", "data": data}
    if path in STYLE_A and path != "/Recipe/loadCaseRawData":
        return style_a
    style_b = {"success": ok, "data": data}
    if path == "/Recipe/loadCaseRawData":
        return dict(style_a, **style_b)
    return style_b


def wrong_types(value):
    """The same shape with every leaf of another JSON type."""
    if isinstance(value, dict):
        return {k: wrong_types(v) for k, v in value.items()}
    if isinstance(value, list):
        return [wrong_types(v) for v in value]
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return str(value)
    if isinstance(value, str):
        return 12345
    return value


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "MolvexStandIn/1"

    def log_message(self, *args):
        pass

    @property
    def state(self):
        return self.server.state

    def do_GET(self):
        self.handle_any(b"")

    def do_POST(self):
        if self.switch_of()[1] == "resetearly":
            return self.handle_any(b"")
        length = int(self.headers.get("Content-Length") or 0)
        self.handle_any(self.rfile.read(length) if length else b"")

    def do_PUT(self):
        self.do_POST()

    def switch_of(self):
        """The request's path without its switch, the switch ("" for none) and the path's canned
        reply (None for none)."""
        path, mode = self.path, ""
        if path.startswith("/mode/"):
            parts = path.split("/", 3)
            if len(parts) >= 3 and parts[2] in MODES:
                mode = parts[2]
                path = "/" + (parts[3] if len(parts) > 3 else "")
        with self.state.lock:
            canned = self.state.canned.get(path)
        if canned is not None and "mode" in canned:
            mode, canned = mode or canned["mode"], None
        return path, mode, canned

    def handle_any(self, body):
        if self.path.startswith("/__control/"):
            return self.control(self.path, body)
        path, mode, canned = self.switch_of()
        record = {"method": self.command, "path": self.path,
                  "headers": [[k, v] for k, v in self.headers.items()],
                  "body": base64.b64encode(body).decode()}
        with self.state.lock:
            self.state.requests.append(record)
        if mode in ("drop", "dropgone"):
            return self.drop(mode == "dropgone")
        if mode == "resetearly":
            return self.reset()
        if mode == "garble":
            return self.garble()
        if mode == "silent" or (canned or {}).get("silent"):
            self.close_connection = True
            self.state.stop.wait()
            return
        if mode == "held":
            while not self.state.released.wait(0.05):
                if self.state.stop.is_set():
                    return
            mode = ""
        if mode in ("endless", "trickle", "burst"):
            return self.endless(record, mode)
        if mode == "gzip":
            return self.send(200, gzip_zeros(), "application/octet-stream",
                             [("Content-Encoding", "gzip")])
        if mode == "redirect":
            return self.send(302, b"<html>moved</html>", "text/html",
                             [("Location", path)])
        if mode in ("http401", "http404", "http500"):
            return self.send(int(mode[4:]), b"error", "text/plain")
        if mode == "notjson":
            return self.send(200, b"<html>not json</html>", "text/html")
        if mode == "array":
            return self.send(200, b"[1,2,3]", "application/json")
        if canned is not None:
            content = (base64.b64decode(canned["base64"]) if "base64" in canned
                       else canned["body"].encode())
            return self.send(canned.get("status", 200), content,
                             canned.get("contentType", "application/json"), mode=mode)
        if path.startswith("/dl/"):
            return self.download(path, mode)
        if path.split("?", 1)[0] == "/workbench" and self.state.workbench:
            with open(self.state.workbench, "rb") as f:
                return self.send(200, f.read(), "text/html; charset=utf-8")
        if path.startswith(UPDATE_PREFIX) and self.state.update_folder:
            return self.update_file(path[len(UPDATE_PREFIX):], mode)
        if self.command == "PUT" and path.startswith("/store/"):
            status, text = self.check_upload(self.path, path, body)
            return self.send(status, text.encode(), "text/plain")
        if path.startswith("/objects/"):
            with self.state.lock:
                content = self.state.objects.get(urllib.parse.unquote(path[len("/objects/"):]))
            if content is None:
                return self.send(404, b"no such object", "text/plain")
            return self.send(200, content, "application/octet-stream")
        reply = self.endpoint(path, body, mode)
        if reply is None:
            return self.send(404, b"no such path", "text/plain")
        if mode == "types":
            reply = wrong_types(reply)
        self.send(200, json.dumps(reply).encode(), "application/json", mode=mode)

    def endpoint(self, path, body, mode):
        if path not in STYLE_A and path not in (
                "/Case/queryCaseDiagnosisList", "/Case/queryCasePrepareModelLatest",
                "/Case/queryCaseTreatmentById", "/Case/queryCaseDentalPrimevalMedicineLatest",
                "/Case/queryCaseDentalInitialLatest",
                "/RevisitRecord/queryCaseRevisitRecordData"):
            return None
        token = self.headers.get("Authorization")
        if self.state.token is not None and token != self.state.token:
            return envelope(path, False, None, 401)
        try:
            request = json.loads(body or b"{}")
        except ValueError:
            request = {}
        if not isinstance(request, dict):
            request = {}
        if path == "/Upload/cosTemToken":
            return envelope(path, True, self.issue_credentials(request))
        found, data = Replies(self.state, self.headers.get("Host", ""), mode).payload(
            path, request)
        return envelope(path, found, data)

    def issue_credentials(self, request):
        secret_id = "AKID" + secrets.token_hex(8)
        secret_key = secrets.token_hex(16)
        token = secrets.token_hex(24)
        patient = re.sub(r"[^A-Za-z0-9_-]", "_", str(request.get("patientId", ""))) or "_"
        with self.state.lock:
            expires = time.time() + self.state.credential_life
            self.state.credentials[secret_id] = (secret_key, token, expires)
        return {"bucketName": BUCKET, "region": REGION,
                "fileKey": f"mvp/{patient}/{secrets.token_hex(6)}.mvp",
                "expiredTime": str(int(expires)), "sessionToken": token,
                "tmpSecretId": secret_id, "tmpSecretKey": secret_key,
                "urlPrefix": f"http://{self.headers.get('Host', '')}/objects/",
                "appId": "1250000000"}

    def check_upload(self, raw_path, path, body):
        """(status, text) of a PUT to the store: the signature over method, path as sent,
        host, date, content hash and session token under the issued secret key."""
        prefix = f"/store/{BUCKET}/"
        if not path.startswith(prefix):
            return 404, "no such bucket"
        auth = re.fullmatch(r"MV-HMAC-SHA1 Credential=([^,]*), Signature=([0-9a-f]{40})",
                            self.headers.get("Authorization", ""))
        if auth is None:
            return 403, "no signature"
        with self.state.lock:
            issued = self.state.credentials.get(auth.group(1))
        if issued is None:
            return 403, "unknown credentials"
        secret_key, token, expires = issued
        if time.time() > expires:
            return 403, "expired credentials"
        date = self.headers.get("Date", "")
        try:
            sent = email.utils.parsedate_to_datetime(date).timestamp()
        except (TypeError, ValueError):
            return 403, "bad date"
        if abs(time.time() - sent) > DATE_SLACK:
            return 403, "date out of range"
        content_hash = self.headers.get("X-Content-SHA1", "")
        text = "\n".join(["PUT", raw_path, self.headers.get("Host", ""), date, content_hash,
                          self.headers.get("X-Session-Token", "")])
        expected = hmac.new(secret_key.encode(), text.encode(), hashlib.sha1).hexdigest()
        if not hmac.compare_digest(expected, auth.group(2)):
            return 403, "bad signature"
        if self.headers.get("X-Session-Token", "") != token:
            return 403, "bad session token"
        if hashlib.sha1(body).hexdigest() != content_hash:
            return 400, "content hash mismatch"
        with self.state.lock:
            self.state.objects[urllib.parse.unquote(path[len(prefix):])] = body
        return 200, "stored"

    def download(self, path, mode):
        parts = path.split("/")
        # A photo in a folder of its own: /dl/<secret>/<id>/<photo file>/image.jpg.
        if parts[-1] == PHOTO_FOLDER_NAME and len(parts) == 6 and parts[4] in PHOTO_FILES.values():
            parts.pop()
        if len(parts) != 5 or parts[2] != self.state.secret:
            return self.send(404, b"no such file", "text/plain")
        case = self.state.cases.get(int_of(parts[3]))
        content = case.file_bytes(parts[4]) if case else None
        if content is None:
            return self.send(404, b"no such file", "text/plain")
        self.send(200, content, "application/octet-stream", mode=mode)

    def update_file(self, relative, mode):
        root = os.path.realpath(self.state.update_folder)
        path = os.path.realpath(os.path.join(root, urllib.parse.unquote(relative)))
        if not path.startswith(root + os.sep) or not os.path.isfile(path):
            return self.send(404, b"no such file", "text/plain")
        with open(path, "rb") as f:
            self.send(200, f.read(), "application/octet-stream", mode=mode)

    def drop(self, gone):
        """Ends the connection without a byte of answer, the request read whole; gone: the
        server stops taking connections first."""
        if gone:
            self.server.go_away()
        self.close_connection = True
        self.connection.shutdown(socket.SHUT_RDWR)

    def reset(self):
        """Resets the connection (RST), whatever the client still sends."""
        self.close_connection = True
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.connection.close()

    def garble(self):
        """Writes bytes that are no TLS record beneath the TLS layer, then waits for the client
        to hang up, so that it meets the bytes before any close."""
        self.close_connection = True
        os.write(self.connection.fileno(), b"\x17\x03\x03\x00\x10" + b"x" * 16)
        try:
            while os.read(self.connection.fileno(), 65536):
                pass
        except OSError:
            pass

    def endless(self, record, mode):
        """A body without end, until the client hangs up or the server's bound is reached."""
        self.close_connection = True
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        trickle = mode != "endless"
        chunk = b"x" * (1 if trickle else 65536)
        frame = b"%x\r\n%s\r\n" % (len(chunk), chunk)
        pause = 0.05 if trickle else ENDLESS_CHUNK_SECONDS
        start = time.monotonic()
        sent, end, chunks = 0, start + TRICKLE_SECONDS, 0
        try:
            if mode == "burst":
                self.wfile.write(b"%x\r\n%s\r\n" % (BURST_BYTES, b"x" * BURST_BYTES))
                sent += BURST_BYTES
            while sent < ENDLESS_BYTES and not (trickle and time.monotonic() > end):
                self.wfile.write(frame)
                self.wfile.flush()
                sent += len(chunk)
                chunks += 1
                time.sleep(max(0.0, start + chunks * pause - time.monotonic()))
            ended = "server"
        except OSError:
            ended = "client"
        with self.state.lock:
            record["ended"] = ended

    def control(self, path, body):
        if path == "/__control/requests":
            with self.state.lock:
                data = json.dumps(self.state.requests).encode()
            return self.send(200, data, "application/json")
        if path == "/__control/reset":
            with self.state.lock:
                self.state.requests.clear()
                self.state.canned.clear()
                self.state.released.clear()
                self.state.credential_life = CREDENTIAL_LIFE
            return self.send(200, b"{}", "application/json")
        if path == "/__control/release":
            self.state.released.set()
            return self.send(200, b"{}", "application/json")
        if path == "/__control/credential-life":
            with self.state.lock:
                self.state.credential_life = float(json.loads(body)["seconds"])
            return self.send(200, b"{}", "application/json")
        if path == "/__control/canned":
            canned = json.loads(body)
            with self.state.lock:
                self.state.canned[canned["path"]] = canned
            return self.send(200, b"{}", "application/json")
        self.send(404, b"no such control", "text/plain")

    def send(self, status, content, content_type, extra=(), mode=""):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for name, value in extra:
            self.send_header(name, value)
        if mode == "slow":
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            step = max(1, len(content) // 8)
            for start in range(0, len(content), step):
                chunk = content[start:start + step]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.flush()
                time.sleep(0.04)
            self.wfile.write(b"0\r\n\r\n")
            return
        lengths = {"neglength": [-1], "hugelength": [1 << 62],
                   "twolengths": [len(content), len(content) + 1]}.get(mode, [len(content)])
        for length in lengths:
            self.send_header("Content-Length", str(length))
        self.end_headers()
        if mode in LENGTH_MODES:
            # The connection stays open until the client hangs up, so what the client makes
            # of the header is not mixed up with the end of the connection.
            self.wfile.write(content)
            self.wfile.flush()
            self.close_connection = True
            try:
                while self.connection.recv(65536):
                    pass
            except OSError:
                pass
            return
        if mode in ("cut", "cutlate", "stall"):
            self.wfile.write(content[:len(content) // 2])
            self.wfile.flush()
            self.close_connection = True
            if mode == "stall":
                self.state.stop.wait()
                return
            if mode == "cutlate":
                time.sleep(CUT_PAUSE_SECONDS)
            self.connection.shutdown(socket.SHUT_RDWR)
            return
        self.wfile.write(content)


class Server(ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, state, tls_context):
        self.state = state
        self.tls_context = tls_context
        self.leaving = threading.Lock()
        self.away = threading.Event()  # the listening socket is closed
        super().__init__(("127.0.0.1", port), Handler)

    def serve(self):
        """Serves until the process ends, coming back on the same port after each go_away."""
        while True:
            self.serve_forever(poll_interval=0.05)
            self.socket.close()
            self.away.set()
            time.sleep(GONE_SECONDS)
            self.listen_again()
            self.away.clear()

    def go_away(self):
        """Returns once the listening socket is closed (from a request's thread)."""
        with self.leaving:
            if not self.away.is_set():
                self.shutdown()
                self.away.wait()

    def listen_again(self):
        deadline = time.monotonic() + REBIND_SECONDS
        while True:
            self.socket = socket.socket(self.address_family, self.socket_type)
            try:
                self.server_bind()  # server_address holds the port taken at the start
                self.server_activate()
                return
            except OSError:
                self.socket.close()
                if time.monotonic() > deadline:
                    raise
                time.sleep(0.1)

    def finish_request(self, request, client_address):
        # The handshake runs on the connection's own thread, so a silent client blocks none.
        if self.tls_context is not None:
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError):
                return
        super().finish_request(request, client_address)


def tls_context(cert, key, tls11):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    if tls11:
        # An outdated peer: TLS 1.1 only, which needs the lowest security level.
        context.set_ciphers("DEFAULT:@SECLEVEL=0")
        with warnings.catch_warnings():
            warnings.simplefilter("ignore", DeprecationWarning)
            context.minimum_version = ssl.TLSVersion.TLSv1_1
            context.maximum_version = ssl.TLSVersion.TLSv1_1
    else:
        context.minimum_version = ssl.TLSVersion.TLSv1_2
    return context


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--case", action="append", default=[], metavar="ID=FOLDER")
    parser.add_argument("--token")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    parser.add_argument("--tls11", action="store_true")
    parser.add_argument("--update", metavar="FOLDER")
    parser.add_argument("--exit-on-stdin-eof", action="store_true")
    parser.add_argument("--stage", action="append", default=[], metavar="TREATMENT=N")
    parser.add_argument("--workbench", metavar="FILE")
    args = parser.parse_args()

    cases = {}
    for entry in args.case:
        case_id, _, folder = entry.partition("=")
        if not case_id.isdigit() or not os.path.isdir(folder):
            parser.error(f"--case wants ID=FOLDER with a numeric id and a folder: {entry}")
        cases[int(case_id)] = Case(int(case_id), folder)
    context = tls_context(args.tls[0], args.tls[1], args.tls11) if args.tls else None
    if args.update and not os.path.isdir(args.update):
        parser.error(f"--update wants a folder: {args.update}")
    stages = {}
    for entry in args.stage:
        treatment, _, stage = entry.partition("=")
        if not treatment.isdigit() or not stage.isdigit():
            parser.error(f"--stage wants TREATMENT=N with numbers: {entry}")
        stages[int(treatment)] = int(stage)
    if args.workbench and not os.path.isfile(args.workbench):
        parser.error(f"--workbench wants a file: {args.workbench}")
    state = State(cases, args.token, "https" if context else "http", args.update, stages,
                  args.workbench)
    server = Server(args.port, state, context)
    print(server.server_address[1], flush=True)
    if args.exit_on_stdin_eof:
        def watch():
            sys.stdin.read()
            os._exit(0)
        threading.Thread(target=watch, daemon=True).start()
    try:
        server.serve()
    except KeyboardInterrupt:
        pass
    finally:
        state.stop.set()


if __name__ == "__main__":
    main()
