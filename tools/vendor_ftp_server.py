#!/usr/bin/python3
"""Stand-in for the vendor's FTP server, for tests, the demo and the benchmarks.

Serves one folder tree to one account on loopback only, the way the vendor's server behaves:
MS-DOS-style LIST ("<DIR>" before folder names), SIZE in binary mode, NLST of a folder (files and
sub-folders, as real servers list them) or of a mask (550 when a plain name is not there), and
names resolved without regard to case. The first line on standard output is
"PORT <number>" once the server listens. It stops by itself after --timeout seconds and as
soon as its standard input closes, so a test that dies never leaves it behind.

The password comes from the environment (VENDOR_FTP_PASSWORD) so that it does not show in the
process list; --password exists for manual use.

Faults for tests (--fault, repeatable):
  refuse-login[=N]              every login (or only the first N) is answered with 530
  no-size                       SIZE is answered with 502
  refuse-retr[=NAME]            RETR (of NAME only, any case) is answered with 550
  refuse-stor                   STOR is answered with 553
  trickle-list                  NLST and LIST send one byte a second
  stall-after-bytes=N           RETR sends N bytes, then sends nothing more and keeps the line open
  drop-connection-after-bytes=N RETR sends N bytes, then closes the data and control connections
  mute=CMD                      the command CMD is never answered
  hostile-name=NAME             the same as --extra-name NAME

Switches that make it behave like a broken or hostile server:
  --nlst-file-550       NLST of anything but a folder is 550, even when the file exists (pure-ftpd)
  --refuse-pasv         PASV and EPSV are answered with 502
  --die-after-retr N    the process exits once the Nth RETR is complete (a server that drops out)
  --endless-nlst        NLST and LIST send 1 MB lines without end
  --extra-name NAME     every listing (whatever its mask) also shows NAME, and SIZE and RETR of a
                        path ending in NAME serve a few bytes
  --oversize-retr BYTES RETR sends that many bytes more than SIZE announces
  --trickle             RETR sends one byte a second
  --no-greeting         connections are accepted and never greeted
  --host ADDRESS        loopback address to listen on: 127.0.0.1 (default) or ::1
"""

import argparse
import fnmatch
import os
import socket
import stat
import sys
import threading
import time

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FileProducer, FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

HOSTILE_CONTENT = b"hostile\r\n"


class Options:
    faults = {}
    nlst_file_550 = False
    refuse_pasv = False
    die_after_retr = 0
    retr_completed = 0
    dying = False
    endless_nlst = False
    extra_name = None
    oversize_retr = 0
    trickle = False
    no_greeting = False
    list_style = "dos"
    log_file = None
    log_lock = threading.Lock()
    session_counter = 0
    logins_refused = 0


def log_line(text):
    if Options.log_file is None:
        return
    with Options.log_lock:
        Options.log_file.write(text + "\n")
        Options.log_file.flush()


class CaseInsensitiveFS(AbstractedFS):
    """Resolves every path component exactly first, then without regard to case."""

    def ftp2fs(self, ftppath):
        real = AbstractedFS.ftp2fs(self, ftppath)
        root = os.path.normpath(self.root)
        if real == root or not real.startswith(root + os.sep):
            return real
        current = root
        for part in real[len(root) + 1:].split(os.sep):
            candidate = os.path.join(current, part)
            if not os.path.lexists(candidate) and os.path.isdir(current):
                for entry in os.listdir(current):
                    if entry.lower() == part.lower():
                        candidate = os.path.join(current, entry)
                        break
            current = candidate
        return current

    def format_list(self, basedir, listing, ignore_err=True):
        if Options.list_style == "unix":
            yield from AbstractedFS.format_list(self, basedir, listing, ignore_err)
            return
        for name in listing:
            path = os.path.join(basedir, name)
            try:
                st = self.lstat(path)
                stamp = time.strftime("%m-%d-%y  %I:%M%p", time.localtime(st.st_mtime))
                if stat.S_ISDIR(st.st_mode):
                    line = "%s       <DIR>          %s\r\n" % (stamp, name)
                else:
                    line = "%s %20d %s\r\n" % (stamp, st.st_size, name)
            except OSError:
                if ignore_err:
                    continue
                raise
            yield line.encode("utf8", self.cmd_channel.unicode_errors)

    def listdir(self, path):
        names = AbstractedFS.listdir(self, path)
        if Options.extra_name:
            names = list(names) + [Options.extra_name]
        return names

    def lstat(self, path):
        hostile = Options.extra_name
        if hostile and path.endswith(hostile) and not os.path.lexists(path):
            return os.stat_result((stat.S_IFREG | 0o644, 0, 0, 1, 0, 0, len(HOSTILE_CONTENT), 0, 0, 0))
        return AbstractedFS.lstat(self, path)


class EndlessProducer:
    """An endless listing of 1 MB lines."""

    def __init__(self, handler):
        self.handler = handler

    def more(self):
        if self.handler._closed:
            return b""
        return b"x" * (1024 * 1024 - 2) + b"\r\n"


class TrickleProducer:
    """Sends a listing one byte a second."""

    def __init__(self, data, handler):
        self.data = data
        self.handler = handler

    def more(self):
        for _ in range(20):
            if self.handler._closed:
                return b""
            time.sleep(0.05)
        chunk, self.data = self.data[:1], self.data[1:]
        return chunk


class FaultProducer(FileProducer):
    """Feeds RETR and applies the byte-count faults."""

    def __init__(self, file, type, handler):
        FileProducer.__init__(self, file, type)
        self.handler = handler
        self.sent = 0
        self.extra_left = Options.oversize_retr

    def more(self):
        if Options.trickle:
            # One byte a second; the wait ends early when the session goes.
            for _ in range(20):
                if self.handler._closed:
                    return b""
                time.sleep(0.05)
            data = self.file.read(1)
            if not data and self.extra_left > 0:
                self.extra_left -= 1
                data = b"+"
            self.sent += len(data)
            return data
        stall = Options.faults.get("stall-after-bytes")
        drop = Options.faults.get("drop-connection-after-bytes")
        limit = int(stall if stall is not None else drop if drop is not None else -1)
        if limit >= 0 and self.sent >= limit:
            if stall is not None:
                # This session's thread stops here: no data, no reply, the line stays open.
                while not self.handler._closed:
                    time.sleep(0.05)
                return b""
            for channel in (self.handler.data_channel, self.handler):
                try:
                    channel.socket.shutdown(socket.SHUT_RDWR)
                except (OSError, AttributeError):
                    pass
            return b""
        data = FileProducer.more(self)
        if not data and self.extra_left > 0:
            data = b"+" * min(self.extra_left, 65536)
            self.extra_left -= len(data)
        if limit >= 0:
            data = data[: limit - self.sent]
        self.sent += len(data)
        return data


class VendorHandler(FTPHandler):
    auth_failed_timeout = 0.05
    banner = "Vendor FTP stand-in ready."

    def handle(self):
        if Options.no_greeting:
            self.on_connect()  # the line stays open and silent until the client goes
            return
        FTPHandler.handle(self)

    def on_connect(self):
        if Options.dying:
            os._exit(0)
        with Options.log_lock:
            Options.session_counter += 1
            self.session_id = Options.session_counter
        log_line("%d CONNECT" % self.session_id)

    def on_file_sent(self, file):
        if not Options.die_after_retr:
            return
        with Options.log_lock:
            Options.retr_completed += 1
            if Options.retr_completed < Options.die_after_retr:
                return
            Options.dying = True
        # The 226 of this RETR still goes out; the process ends just after it.
        timer = threading.Timer(0.2, lambda: os._exit(0))
        timer.daemon = True
        timer.start()

    def pre_process_command(self, line, cmd, arg):
        if Options.dying:
            os._exit(0)
        shown = "PASS ****" if cmd == "PASS" else line
        log_line("%d %s" % (self.session_id, shown))
        if Options.faults.get("mute", "").upper() == cmd:
            return
        if Options.refuse_pasv and cmd in ("PASV", "EPSV"):
            self.respond("502 Passive mode not allowed.")
            return
        FTPHandler.pre_process_command(self, line, cmd, arg)

    def push_dtp_data(self, data, isproducer=False, file=None, cmd=None):
        if "trickle-list" in Options.faults and cmd in ("LIST", "NLST"):
            if isproducer:
                data = b"".join(iter(data.more, b""))
            return FTPHandler.push_dtp_data(self, TrickleProducer(data, self), isproducer=True, cmd=cmd)
        return FTPHandler.push_dtp_data(self, data, isproducer, file, cmd)

    def ftp_LIST(self, path):
        if Options.endless_nlst:
            self.push_dtp_data(EndlessProducer(self), isproducer=True, cmd="LIST")
            return path
        return FTPHandler.ftp_LIST(self, path)

    def ftp_NLST(self, path):
        # A folder lists its files and sub-folders; anything else is a folder and a mask (or a
        # plain name), matched without regard to case. A plain name that is not there is a 550.
        if Options.endless_nlst:
            self.push_dtp_data(EndlessProducer(self), isproducer=True, cmd="NLST")
            return path
        if self.fs.isdir(path):
            folder, mask = path, "*"
        elif Options.nlst_file_550:
            self.respond("550 No such file or directory.")
            return None
        else:
            folder, mask = os.path.split(path)
        try:
            entries = self.run_as_current_user(self.fs.listdir, folder)
        except OSError as err:
            self.respond("550 %s." % os.strerror(err.errno or 0))
            return None
        names = [n for n in entries if n != Options.extra_name and fnmatch.fnmatch(n.lower(), mask.lower())]
        if not names and not any(c in mask for c in "*?["):
            self.respond("550 No such file or directory.")
            return None
        if Options.extra_name:
            names.append(Options.extra_name)
        data = "".join(n + "\r\n" for n in names).encode("utf8", self.unicode_errors)
        self.push_dtp_data(data, cmd="NLST")
        return path

    def ftp_SIZE(self, path):
        if "no-size" in Options.faults:
            self.respond("502 Command not implemented.")
            return None
        hostile = Options.extra_name
        if hostile and path.endswith(hostile):
            self.respond("213 %d" % len(HOSTILE_CONTENT))
            return None
        return FTPHandler.ftp_SIZE(self, path)

    def ftp_STOR(self, file, mode="w"):
        if "refuse-stor" in Options.faults:
            self.respond("553 Could not create file.")
            return None
        return FTPHandler.ftp_STOR(self, file, mode)

    def ftp_RETR(self, file):
        if "refuse-retr" in Options.faults:
            only = Options.faults["refuse-retr"]
            if not only or os.path.basename(file).lower() == only.lower():
                self.respond("550 Access is denied.")
                return None
        hostile = Options.extra_name
        if hostile and file.endswith(hostile):
            self.push_dtp_data(HOSTILE_CONTENT, cmd="RETR")
            return file
        if "stall-after-bytes" not in Options.faults and \
                "drop-connection-after-bytes" not in Options.faults and \
                not Options.oversize_retr and not Options.trickle:
            return FTPHandler.ftp_RETR(self, file)
        try:
            fd = self.run_as_current_user(self.fs.open, file, "rb")
        except OSError as err:
            self.respond("550 %s." % os.strerror(err.errno or 0))
            return None
        self.use_sendfile = False  # the producer has to see every chunk
        self.push_dtp_data(FaultProducer(fd, self._current_type, self), isproducer=True,
                           file=fd, cmd="RETR")
        return file


class OneAccount(DummyAuthorizer):
    def validate_authentication(self, username, password, handler):
        if "refuse-login" in Options.faults:
            limit = Options.faults["refuse-login"]
            with Options.log_lock:
                refuse = not limit or Options.logins_refused < int(limit)
                if refuse:
                    Options.logins_refused += 1
            if refuse:
                raise AuthenticationFailed("Authentication failed.")
        DummyAuthorizer.validate_authentication(self, username, password, handler)


def parse_faults(items):
    faults = {}
    for item in items:
        key, _, value = item.partition("=")
        faults[key.strip().lower()] = value.strip()
    for key in ("stall-after-bytes", "drop-connection-after-bytes"):
        if key in faults:
            faults[key] = int(faults[key])
    return faults


def stop_when_stdin_closes():
    try:
        while sys.stdin.buffer.read(4096):
            pass
    except (OSError, ValueError):
        pass
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description="Vendor FTP server stand-in (loopback only).")
    parser.add_argument("--root", required=True, help="folder served as /")
    parser.add_argument("--user", default=os.environ.get("VENDOR_FTP_USER", "admin"))
    parser.add_argument("--password", default=os.environ.get("VENDOR_FTP_PASSWORD"))
    parser.add_argument("--port", type=int, default=0, help="0 = a free port")
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds until it stops")
    parser.add_argument("--log", help="file that records every command received")
    parser.add_argument("--list-style", choices=("dos", "unix"), default="dos")
    parser.add_argument("--fault", action="append", default=[], help="see the module text")
    parser.add_argument("--host", choices=("127.0.0.1", "::1"), default="127.0.0.1",
                        help="loopback address to listen on")
    parser.add_argument("--nlst-file-550", action="store_true",
                        help="NLST of anything but a folder is 550 even when the file exists")
    parser.add_argument("--refuse-pasv", action="store_true", help="PASV and EPSV are answered with 502")
    parser.add_argument("--die-after-retr", type=int, default=0, metavar="N",
                        help="the process exits once the Nth RETR is complete")
    parser.add_argument("--endless-nlst", action="store_true", help="listings send 1 MB lines without end")
    parser.add_argument("--extra-name", metavar="NAME", help="every listing also shows NAME")
    parser.add_argument("--oversize-retr", type=int, default=0, metavar="BYTES",
                        help="RETR sends BYTES more than SIZE announces")
    parser.add_argument("--trickle", action="store_true", help="RETR sends one byte a second")
    parser.add_argument("--no-greeting", action="store_true", help="connections are never greeted")
    args = parser.parse_args()
    if not args.password:
        parser.error("no password: set VENDOR_FTP_PASSWORD or give --password")

    Options.faults = parse_faults(args.fault)
    Options.list_style = args.list_style
    Options.nlst_file_550 = args.nlst_file_550
    Options.refuse_pasv = args.refuse_pasv
    Options.die_after_retr = args.die_after_retr
    Options.endless_nlst = args.endless_nlst
    Options.extra_name = args.extra_name or Options.faults.get("hostile-name") or None
    Options.oversize_retr = args.oversize_retr
    Options.trickle = args.trickle
    Options.no_greeting = args.no_greeting
    if args.log:
        Options.log_file = open(args.log, "a", encoding="utf-8")

    authorizer = OneAccount()
    authorizer.add_user(args.user, args.password, os.path.abspath(args.root), perm="elradfmwMT")
    VendorHandler.authorizer = authorizer
    VendorHandler.abstracted_fs = CaseInsensitiveFS
    VendorHandler.dtp_handler = DTPHandler
    VendorHandler.use_sendfile = True
    VendorHandler.permit_privileged_ports = False

    server = ThreadedFTPServer((args.host, args.port), VendorHandler)
    server.max_cons = 64
    print("PORT %d" % server.address[1], flush=True)

    threading.Thread(target=stop_when_stdin_closes, daemon=True).start()
    timer = threading.Timer(args.timeout, lambda: os._exit(0))
    timer.daemon = True
    timer.start()

    import logging
    logging.basicConfig(level=logging.CRITICAL)
    server.serve_forever(handle_exit=False)


if __name__ == "__main__":
    main()
