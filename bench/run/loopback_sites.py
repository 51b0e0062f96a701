#!/usr/bin/env python3
"""Loopback sites for the run benchmarks: the saved page of each
online-play site (and of the one MTV site) at the target its scraper asks
for with the keyword "abc". Prints its port, then serves until killed.

  loopback_sites.py PAGES_DIR delay MS     each answer waits MS first
  loopback_sites.py PAGES_DIR size BYTES   each page is its entries repeated
                                            to BYTES, streamed as it goes
"""
import http.server
import sys
import time

PAGES_DIR, KIND, AMOUNT = sys.argv[1], sys.argv[2], int(sys.argv[3])
TARGETS = {
    "/search.asp?searchword=abc": 0, "/sso.asp?keyword=abc": 1, "/search?q=abc": 2, "/video/abc/": 3,
    "/so/q_abc": 4, "/nisearch/abc": 5, "/mts?wd=abc": 6, "/s?wd=abc": 7, "/search_video/q_abc": 8,
    "/search.php?keyword=abc/": 9, "/jc/qabc": 10, "/s_video/q_+abc": 11, "/search/?type=&q=abc": 12,
    "/search?searchType=mv&keyword=abc": 22,
}
PAGES = {}
for target, index in TARGETS.items():
    with open(f"{PAGES_DIR}/site{index:02d}.html", "rb") as f:
        PAGES[target] = f.read()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_GET(self):
        page = PAGES.get(self.path)
        if page is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if KIND == "delay":
            time.sleep(AMOUNT / 1000)
            self.send_response(200)
            self.send_header("Content-Type", "text/html")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)
            return
        # Whole entries only, so every repeat is a row; about 1 MiB per write.
        repeats = AMOUNT // len(page)
        chunk_repeats = max(1, (1 << 20) // len(page))
        chunk = page * chunk_repeats
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(repeats * len(page)))
        self.end_headers()
        try:
            left = repeats
            while left >= chunk_repeats:
                self.wfile.write(chunk)
                left -= chunk_repeats
            self.wfile.write(page * left)
        except (BrokenPipeError, ConnectionResetError):
            pass

    def log_message(self, *args):
        pass


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True
    request_queue_size = 64


server = Server(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
