/*
 * Parses and formats proxy settings and picks the proxy for one request. A setting has one of
 * three modes: none, system (proxy variables copied from the environment when system() runs) or
 * one server read by parseProxyServer. proxyFor does the per-request work. In system mode it
 * checks no_proxy through noProxyCovers first, then parses the scheme's variable as a server
 * address. A bad variable therefore shows up as ProxyChoice::error when a request is made, not
 * when the setting is made. The anonymous helpers write parse failures into an optional error
 * string.
 */
#include "core/web/proxy.h"

#include <algorithm>
#include <cstdlib>

#include "core/text/ascii.h"

namespace velmora {

namespace {

// Characters allowed in an unbracketed proxy host; ':' is not among them, so an IPv6 address must
// be written in brackets.
bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == '_';
}

// An unset variable and one set to empty both come back empty, which is what lets system() fall
// back to the upper-case name.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// User and password are written percent-encoded in an address; a "%"
// that starts no escape stays as written.
std::string percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs two bytes after the '%': "%41" becomes "A", while a trailing "%4" or
        // "%zz" is copied unchanged.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hexDigitValue(text[i + 1]);
            const int low = hexDigitValue(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

// Always returns false; callers ignore the result and return nothing themselves, and `error` may
// be null when the caller wants no text.
bool fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

}  // namespace

std::string ProxyServer::address() const {
    const bool bracketed = host.find(':') != std::string::npos;
    return std::string(kind == Kind::Socks5h ? "socks5h://" : "http://") + (bracketed ? "[" : "") + host +
           (bracketed ? "]" : "") + ":" + std::to_string(port);
}

ProxySetting ProxySetting::system() {
    ProxySetting setting;
    setting.mode = Mode::System;
    // curl reads only the lower-case http_proxy: an upper-case one may be
    // set by a CGI-style caller and is not trusted.
    setting.httpProxy = environment("http_proxy");
    // The https and no_proxy variables fall back to their upper-case names only when the
    // lower-case one is empty or unset.
    setting.httpsProxy = environment("https_proxy");
    if (setting.httpsProxy.empty()) setting.httpsProxy = environment("HTTPS_PROXY");
    setting.noProxy = environment("no_proxy");
    if (setting.noProxy.empty()) setting.noProxy = environment("NO_PROXY");
    return setting;
}

ProxySetting ProxySetting::through(ProxyServer server) {
    ProxySetting setting;
    setting.mode = Mode::Server;
    setting.server = std::move(server);
    return setting;
}

std::optional<ProxyServer> parseProxyServer(std::string_view text, std::string* error) {
    ProxyServer server;
    std::string_view rest;
    if (startsWithIgnoreCaseAscii(text, "http://")) {
        server.kind = ProxyServer::Kind::Http;
        rest = text.substr(7);
    } else if (startsWithIgnoreCaseAscii(text, "socks5h://")) {
        server.kind = ProxyServer::Kind::Socks5h;
        rest = text.substr(10);
    } else {
        fail(error, "a proxy address starts with http:// or socks5h://");
        return std::nullopt;
    }
    // Only one trailing slash is removed; any other text after the port later fails the digit
    // check.
    if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
    if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) {
        const std::string_view credentials = rest.substr(0, at);
        const std::size_t colon = credentials.find(':');
        server.user = percentDecoded(credentials.substr(0, colon));
        if (colon != std::string_view::npos) server.password = percentDecoded(credentials.substr(colon + 1));
        rest = rest.substr(at + 1);
        if (server.user.empty()) {
            fail(error, "the proxy address names a password without a user");
            return std::nullopt;
        }
    }
    std::string_view port;
    if (!rest.empty() && rest.front() == '[') {
        const std::size_t close = rest.find(']');
        // A bracketed host must be followed directly by ":port"; "[::1]" alone or "[::1]x" is
        // rejected.
        if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':') {
            fail(error, "the proxy address needs a port, as in http://[::1]:3128");
            return std::nullopt;
        }
        server.host = std::string(rest.substr(1, close - 1));
        port = rest.substr(close + 2);
        // Inside brackets only hex digits, ':' and '.' are accepted, and the brackets themselves
        // are not kept in `host`.
        const bool ipv6 = !server.host.empty() && std::all_of(server.host.begin(), server.host.end(), [](char c) {
            return c == ':' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        });
        if (!ipv6) {
            fail(error, "the proxy address has an invalid host");
            return std::nullopt;
        }
    } else {
        // Without brackets the last ':' starts the port, so "::1:3128" leaves host "::1", which
        // isHostChar then rejects.
        const std::size_t colon = rest.rfind(':');
        if (colon == std::string_view::npos) {
            fail(error, "the proxy address needs a port, as in http://127.0.0.1:3128");
            return std::nullopt;
        }
        server.host = std::string(rest.substr(0, colon));
        port = rest.substr(colon + 1);
        if (server.host.empty() || !std::all_of(server.host.begin(), server.host.end(), isHostChar)) {
            fail(error, "the proxy address has an invalid host");
            return std::nullopt;
        }
    }
    // Allowing at most five digits keeps stoi within int range before the 1..65535 check; "00080"
    // passes and is stored as 80.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
        std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535) {
        fail(error, "the proxy port must be a number from 1 to 65535");
        return std::nullopt;
    }
    server.port = std::stoi(std::string(port));
    return server;
}

std::optional<ProxySetting> parseProxySetting(std::string_view text, std::string* error) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // Surrounding spaces and tabs are ignored and the keywords match in any letter case; anything
    // else must be a server address.
    if (equalsIgnoreCaseAscii(text, "none")) return ProxySetting::none();
    if (equalsIgnoreCaseAscii(text, "system")) return ProxySetting::system();
    std::string why;
    std::optional<ProxyServer> server = parseProxyServer(text, &why);
    if (!server) {
        if (error) *error = why + " (or write none or system)";
        return std::nullopt;
    }
    return ProxySetting::through(std::move(*server));
}

std::string formatProxySetting(const ProxySetting& setting) {
    switch (setting.mode) {
        case ProxySetting::Mode::None: return "none";
        case ProxySetting::Mode::System: return "system";
        case ProxySetting::Mode::Server: return setting.server.address();
    }
    return "none";
}

bool noProxyCovers(std::string_view noProxy, std::string_view host) {
    std::size_t start = 0;
    // Using <= lets the last entry end exactly at the string's end, after which `start` becomes
    // size + 1 and the loop stops; empty entries from repeated separators are skipped.
    while (start <= noProxy.size()) {
        std::size_t end = noProxy.find_first_of(", \t", start);
        if (end == std::string_view::npos) end = noProxy.size();
        std::string_view entry = noProxy.substr(start, end - start);
        start = end + 1;
        if (entry.empty()) continue;
        if (entry == "*") return true;
        // A port written after a name is not compared.
        if (const std::size_t colon = entry.rfind(':');
            colon != std::string_view::npos && entry.find(':') == colon)
            entry = entry.substr(0, colon);
        // The port is cut only when the entry holds exactly one ':', so an IPv6 entry such as
        // "::1" is compared whole; dropping a leading '.' makes ".example.com" and "example.com"
        // equal.
        if (!entry.empty() && entry.front() == '.') entry.remove_prefix(1);
        if (entry.empty()) continue;
        if (equalsIgnoreCaseAscii(host, entry)) return true;
        if (host.size() > entry.size() && host[host.size() - entry.size() - 1] == '.' &&
            equalsIgnoreCaseAscii(host.substr(host.size() - entry.size()), entry))
            return true;
    }
    return false;
}

ProxyChoice proxyFor(const ProxySetting& setting, bool tls, std::string_view host) {
    switch (setting.mode) {
        case ProxySetting::Mode::None: return {};
        case ProxySetting::Mode::Server:
            // A server setting ignores no_proxy; with plainHttpOnly, a TLS request goes direct.
            if (tls && setting.plainHttpOnly) return {};
            return {setting.server, {}};
        case ProxySetting::Mode::System: {
            // no_proxy is checked before the variable is read, so a covered host goes direct even
            // when the variable is malformed.
            if (noProxyCovers(setting.noProxy, host)) return {};
            std::string value = tls ? setting.httpsProxy : setting.httpProxy;
            if (value.empty()) return {};
            // Written without a scheme, as the variables often are, it is an HTTP proxy.
            if (value.find("://") == std::string::npos) value = "http://" + value;
            std::string why;
            std::optional<ProxyServer> server = parseProxyServer(value, &why);
            // The error names the variable that was consulted, as in "http_proxy: the proxy port
            // must be a number from 1 to 65535".
            if (!server) return {std::nullopt, std::string(tls ? "https_proxy" : "http_proxy") + ": " + why};
            return {std::move(server), {}};
        }
    }
    return {};
}

}  // namespace velmora
