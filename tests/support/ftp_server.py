#!/usr/bin/env python3
"""A small FTP server for tests, on pyftpdlib (Debian: python3-pyftpdlib).

  ftp_server.py ROOT [--mode MODE] [--user NAME:PASSWORD]...

Listens on 127.0.0.1 on a free port, prints "PORT n" and "READY", and serves
ROOT to every user given (full rights), in active mode only (PASV and EPSV
are refused), until it is ended (SIGTERM). MODE:
  normal       stores what it is sent
  refuse-stor  users may log in and list, but every STOR is refused (550)
  mute         takes the whole file, then never confirms it (no 226 reply)
  stall        reads the first 64 KiB of a stored file, then stops reading and
               never answers again (a server that hangs mid-transfer)
  slow         reads a stored file at 4 KiB a second (a link that crawls)
  stor-silent  creates the file on STOR, then never answers the STOR
  stor-late    creates the file on STOR and answers it 6 s later
"""
import argparse
import logging
import socket
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import ActiveDTP, DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.ioloop import AsyncChat
from pyftpdlib.servers import FTPServer


class SmallWindowActiveDTP(ActiveDTP):
    """Opens its data connections with a small receive buffer, so a stalled
    reader fills the window quickly."""

    def create_socket(self, family, type):
        ActiveDTP.create_socket(self, family, type)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)


class StallingDTP(DTPHandler):
    limit = 65536

    def handle_read_event(self):
        DTPHandler.handle_read(self)
        if self.tot_bytes_received >= self.limit:
            self.modify_ioloop_events(0)

    def readable(self):
        return self.tot_bytes_received < self.limit and DTPHandler.readable(self)


class SlowDTP(ThrottledDTPHandler):
    read_limit = 4096


class MuteDTP(DTPHandler):
    def handle_close(self):
        if not self._closed:
            AsyncChat.close(self)
            if self.file_obj is not None and not self.file_obj.closed:
                self.file_obj.close()


class LateStorHandler(FTPHandler):
    """Creates the file at once on STOR and goes on with it only after
    `delay` seconds (never when None), on a connection still open."""

    delay = None

    def ftp_STOR(self, file, mode="w"):
        open(file, "wb").close()
        if self.delay is not None:
            self.ioloop.call_later(self.delay, self._late_stor, file, mode)

    def _late_stor(self, file, mode):
        if not self._closed:
            FTPHandler.ftp_STOR(self, file, mode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--mode", default="normal", choices=["normal", "refuse-stor", "mute", "stall", "slow",
                                                     "stor-silent", "stor-late"])
    parser.add_argument("--user", action="append", default=[])
    args = parser.parse_args()

    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    rights = "elr" if args.mode == "refuse-stor" else "elradfmwMT"
    for entry in args.user:
        name, _, password = entry.partition(":")
        authorizer.add_user(name, password, args.root, perm=rights)

    handler = LateStorHandler if args.mode in ("stor-silent", "stor-late") else FTPHandler
    if args.mode == "stor-late":
        handler.delay = 6.0
    handler.authorizer = authorizer
    handler.permit_privileged_ports = True
    handler.auth_failed_timeout = 0   # refuse a bad login at once
    # Active mode only, as the meter's server: PASV and EPSV are unknown.
    handler.proto_cmds = {k: v for k, v in FTPHandler.proto_cmds.items() if k not in ("PASV", "EPSV")}
    if args.mode == "stall":
        handler.dtp_handler = StallingDTP
        handler.active_dtp = SmallWindowActiveDTP

    if args.mode == "slow":
        handler.dtp_handler = SlowDTP
        handler.active_dtp = SmallWindowActiveDTP
    if args.mode == "mute":
        handler.dtp_handler = MuteDTP
    server = FTPServer(("127.0.0.1", 0), handler)
    print("PORT %d" % server.socket.getsockname()[1], flush=True)
    print("READY", flush=True)
    server.serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
