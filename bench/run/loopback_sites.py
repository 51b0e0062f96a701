#!/usr/bin/env python3
"""Loopback sites for the run benchmarks: the saved page of each
online-play site (and of the one MTV site) at the target its definition asks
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
    "/search.asp?searchword=abc": "xunbo", "/sso.asp?keyword=abc": "shuangshi", "/search?q=abc": "pps",
    "/video/abc/": "wole", "/so/q_abc": "qiyi", "/nisearch/abc": "tudou", "/mts?wd=abc": "sohu",
    "/s?wd=abc": "letv", "/search_video/q_abc": "youku", "/search.php?keyword=abc/": "kankan",
    "/jc/qabc": "ku6", "/s_video/q_+abc": "pptv", "/search/?type=&q=abc": "m1905",
    "/search?searchType=mv&keyword=abc": "mtv-hd",
}
PAGES = {}
for target, site in TARGETS.items():
    with open(f"{PAGES_DIR}/{site}.html", "rb") as f:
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
