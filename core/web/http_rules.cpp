/*
 * Applies the HTTP rules that need no connection: it splits and trims caller header text, checks
 * hosts, ports and request targets, reads values out of a response header block, resolves a
 * Location value against the hop that answered it, and rewrites method and headers after a
 * redirect. Every function is pure, with no shared state. resolveLocation sends absolute and
 * scheme-relative values through its takeAuthority helper and relative ones through path joining,
 * then drops any fragment and checks the result. requestAfterRedirect filters the caller's headers
 * with headerLines and headerName.
 */
#include "core/web/http_rules.h"

#include <algorithm>

#include "core/text/ascii.h"

namespace velmora {

namespace {

bool isHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

// A port in a redirect: 1 to 65535, digits only.
bool isValidPort(std::string_view port) {
    // The length cap keeps std::stol within range; "0" passes the digit test but fails the range,
    // and "65536" has five digits but exceeds 65535.
    if (port.empty() || port.size() > 5 ||
        !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    long value = std::stol(std::string(port));
    return value >= 1 && value <= 65535;
}

// For example refuse("port 70000") gives "redirect to port 70000 refused".
Resolved refuse(std::string why) {
    return {std::nullopt, "redirect to " + std::move(why) + " refused"};
}

}  // namespace

bool isValidHost(std::string_view host) {
    return !host.empty() && std::all_of(host.begin(), host.end(), isHostChar);
}

bool isSendableTarget(std::string_view target) {
    return !target.empty() && target.front() == '/' && !hasAsciiControl(target);
}

Text trimmedHeaderText(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() &&
           (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return Text(text);
}

std::vector<Text> headerLines(std::string_view text) {
    std::vector<Text> lines;
    std::size_t start = 0;
    // Running to i == size flushes a last line without a terminator; in "a\r\nb" the empty piece
    // between CR and LF is skipped because i == start there.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\r' || text[i] == '\n') {
            if (i > start) lines.emplace_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return lines;
}

Text headerName(std::string_view line) {
    std::size_t colon = line.find(':');
    // A line without a colon has an empty name, so hasHeader never matches it.
    return colon == std::string_view::npos ? Text() : trimmedHeaderText(line.substr(0, colon));
}

bool hasHeader(const std::vector<Text>& lines, std::string_view name) {
    return std::any_of(lines.begin(), lines.end(), [&](const Text& line) {
        Text lineName = headerName(line);
        // Equal sizes plus a case-insensitive prefix make this an exact match ignoring case.
        return lineName.size() == name.size() && startsWithIgnoreCaseAscii(lineName, name);
    });
}

Resolved resolveLocation(const Hop& current, std::string_view location) {
    Text where = trimmedHeaderText(location);
    // No hop and no refusal: there is nowhere to go, which is not a rule broken.
    if (where.empty()) return {};
    Hop next = current;

    // Returns an empty string on success, having filled next; otherwise the reason for the
    // refusal. The authority ends at the first "/", "?" or "#", and "host:" gives an empty,
    // invalid port.
    auto takeAuthority = [&](std::string_view rest, bool tls) -> std::string {
        std::size_t end = rest.find_first_of("/?#");
        std::string_view authority = rest.substr(0, end);
        std::size_t colon = authority.find(':');
        std::string_view host = authority.substr(0, colon);
        if (!isValidHost(host)) return "an invalid host";
        if (colon != std::string_view::npos) {
            std::string_view port = authority.substr(colon + 1);
            if (!isValidPort(port)) {
                // Up to ten digits are named in the refusal ("port 70000"); anything else is just
                // "an invalid port".
                bool digits =
                    !port.empty() && port.size() <= 10 &&
                    std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; });
                return digits ? "port " + std::string(port) : std::string("an invalid port");
            }
        }
        next.tls = tls;
        next.origin = Text(tls ? "https://" : "http://") + Text(authority);
        Text target = end == std::string_view::npos ? Text() : Text(rest.substr(end));
        next.target = (target.empty() || target.front() != '/') ? "/" + target : target;
        return {};
    };

    auto isSchemeChar = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
               c == '-' || c == '.';
    };
    std::size_t schemeEnd = 0;
    while (schemeEnd < where.size() && isSchemeChar(where[schemeEnd])) ++schemeEnd;
    // A scheme must start with a letter and end at a colon, so "foo:bar" counts as one and is
    // refused.
    bool hasScheme = schemeEnd > 0 && schemeEnd < where.size() && where[schemeEnd] == ':' &&
                     ((where[0] >= 'a' && where[0] <= 'z') || (where[0] >= 'A' && where[0] <= 'Z'));
    std::string broken;
    if (hasScheme) {
        if (startsWithIgnoreCaseAscii(where, "http://")) {
            broken = takeAuthority(std::string_view(where).substr(7), false);
        } else if (startsWithIgnoreCaseAscii(where, "https://")) {
            broken = takeAuthority(std::string_view(where).substr(8), true);
        } else {
            // Named as written ("file://", "javascript:"), kept short.
            Text scheme = toLowerAscii(where.substr(0, std::min<std::size_t>(schemeEnd, 16)));
            return refuse(scheme + (where.compare(schemeEnd, 3, "://") == 0 ? "://" : ":"));
        }
    } else if (where.rfind("//", 0) == 0) {
        broken = takeAuthority(std::string_view(where).substr(2), current.tls);
    } else if (where.front() == '/') {
        next.target = where;
    } else {
        // Relative forms join onto the current path without its query: "?q" replaces the query,
        // "#f" keeps the target, and "c" against "/a/b?x" gives "/a/c".
        std::string_view path = current.target;
        path = path.substr(0, path.find('?'));
        if (where.front() == '?') {
            next.target = Text(path) + where;
        } else if (where.front() == '#') {
            next.target = current.target;
        } else {
            next.target = Text(path.substr(0, path.rfind('/') + 1)) + where;
        }
    }
    if (!broken.empty()) return refuse(broken);
    // A fragment names a place inside the page; it is never sent.
    if (std::size_t hash = next.target.find('#'); hash != Text::npos) next.target.erase(hash);
    if (!isSendableTarget(next.target)) return refuse("a target with control bytes");
    return {next, {}};
}

bool isRedirectStatus(int status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

Text headerValueIn(std::string_view block, std::string_view name) {
    // The status line comes first; every line after it ends in CRLF.
    std::size_t lineStart = block.find("\r\n");
    while (lineStart != std::string_view::npos) {
        lineStart += 2;
        const std::size_t lineEnd = block.find("\r\n", lineStart);
        const std::string_view line =
            block.substr(lineStart, lineEnd == std::string_view::npos ? std::string_view::npos : lineEnd - lineStart);
        const std::size_t colon = line.find(':');
        if (colon == name.size() && equalsIgnoreCaseAscii(line.substr(0, colon), name)) {
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
            return Text(value);
        }
        lineStart = lineEnd;
    }
    return {};
}

RedirectedRequest requestAfterRedirect(int status, const Text& method, const Text& headers) {
    // The method is compared case-sensitively, so "post" answered by 301 becomes GET, and 307 or
    // 308 always keeps method and body.
    const bool toGet = status == 303 || ((status == 301 || status == 302) && method != "GET");
    if (!toGet || method == "GET") return {method, headers, false};
    // The body is dropped, and with it the lines that describe it.
    Text kept;
    // Rebuilding through headerLines leaves each kept line ending in exactly one CRLF; a POST
    // answered by 302 loses Content-Length and Content-Type.
    for (const Text& line : headerLines(headers)) {
        const Text name = headerName(line);
        if (!equalsIgnoreCaseAscii(name, "Content-Length") && !equalsIgnoreCaseAscii(name, "Content-Type"))
            kept += line + "\r\n";
    }
    return {"GET", kept, true};
}

}  // namespace velmora
