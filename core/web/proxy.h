// Which proxy a request goes through: none (direct), the system's (the
// http_proxy / https_proxy / no_proxy variables, read once when the
// setting is made, as desktop programs and curl read them), or one named
// address, an HTTP proxy ("http://") or a SOCKS5 proxy that resolves host
// names itself ("socks5h://"), with an optional user and password.
//
// A setting is written "none", "system" or the address; a bad address is
// an error, never a silent direct connection.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// One proxy server.
struct ProxyServer {
    enum class Kind { Http, Socks5h };
    Kind kind = Kind::Http;
    std::string host;  // a name, an IPv4 address, or an IPv6 one without brackets
    int port = 0;      // 1..65535
    std::string user;  // empty: none
    std::string password;

    // "http://host:port" or "socks5h://host:port", without user and password
    // (what a log or a message may show).
    std::string address() const;
    bool operator==(const ProxyServer&) const = default;
};

struct ProxySetting {
    enum class Mode { None, System, Server };
    Mode mode = Mode::None;
    ProxyServer server;  // Mode::Server
    // Mode::System: the environment as it was when the setting was made.
    std::string httpProxy;   // http_proxy
    std::string httpsProxy;  // https_proxy, else HTTPS_PROXY
    std::string noProxy;     // no_proxy, else NO_PROXY
    // Plain-http requests only; https ones go direct (the classic proxy
    // parameter of fetchPage).
    bool plainHttpOnly = false;

    static ProxySetting none() { return {}; }
    // Reads the environment now.
    static ProxySetting system();
    static ProxySetting through(ProxyServer server);

    bool operator==(const ProxySetting&) const = default;
};

// "http://[user[:password]@]host:port" or "socks5h://…" (scheme in any
// letter case, user and password percent-decoded, port required, nothing
// after the port but an optional "/"). Nothing, with `error` saying why,
// for anything else.
std::optional<ProxyServer> parseProxyServer(std::string_view text, std::string* error);

// "none", "system" or a server address as parseProxyServer reads it.
std::optional<ProxySetting> parseProxySetting(std::string_view text, std::string* error);

// The setting as parseProxySetting reads it; a server's user and password
// are left out (they are kept apart from the address).
std::string formatProxySetting(const ProxySetting& setting);

// The server a request for `host` (no port) over TLS or not goes
// through under `setting`: none means direct. A system setting whose
// no_proxy covers the host, or that has no variable for the scheme, is
// direct; one whose variable is not a proxy address is an error (the
// request is not made), never a direct connection.
struct ProxyChoice {
    std::optional<ProxyServer> server;
    std::string error;  // set: no request may be made
};
ProxyChoice proxyFor(const ProxySetting& setting, bool tls, std::string_view host);

// Whether `noProxy` (comma- or space-separated host names, "*" for all, a
// leading "." optional, ports ignored) covers `host`: the name itself or
// any name below it.
bool noProxyCovers(std::string_view noProxy, std::string_view host);

}  // namespace velmora
