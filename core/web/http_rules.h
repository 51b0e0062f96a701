// The rules of the HTTP layer that need no connection: header lines as
// the caller writes them, which hosts and request targets may be sent,
// and where a redirect leads and what it does to the request. The
// transfer code (http_request.cpp) only applies them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/text/text.h"

namespace velmora {

inline constexpr int kMaxRedirects = 10;

// Without the blanks, CR and LF at either end.
Text trimmedHeaderText(std::string_view text);

// Splits a header text into its lines; CR and LF both end a line so that
// no line can smuggle another one in, and empty lines are dropped because
// one would end the header block early.
std::vector<Text> headerLines(std::string_view text);
// The name before the colon, trimmed; empty for a line without one.
Text headerName(std::string_view line);
bool hasHeader(const std::vector<Text>& lines, std::string_view name);
// The value of the first line named `name` (letter case ignored) in a
// response's header block (status line first, lines ending in CRLF),
// without the blanks around it; empty when there is none.
Text headerValueIn(std::string_view block, std::string_view name);

// Letters, digits, ".", "-" and "_"; not empty.
bool isValidHost(std::string_view host);
// A request target travels in the request line as it is: it starts with
// "/" and holds no control byte that would let it break out of that line.
bool isSendableTarget(std::string_view target);

bool isRedirectStatus(int status);

// One request of a chain of redirects: where it goes and what it sends.
struct Hop {
    bool tls = false;
    Text origin;  // "http://host[:port]"
    Text target;  // "/path?query", sent as written
};

// Where a Location value leads, or why it is not followed.
struct Resolved {
    std::optional<Hop> hop;
    std::string refusal;  // set when the redirect breaks a rule; empty when there is nowhere to go
};

// Resolves a Location value against the hop that answered it. Only http
// and https are followed, to a valid host and port; a fragment is dropped.
Resolved resolveLocation(const Hop& current, std::string_view location);

// What a redirect with `status` does to the request that follows it:
// a 303, or a 301 or 302 after anything but GET, becomes a GET without
// the body and without the header lines that describe it.
struct RedirectedRequest {
    Text method;
    Text headers;
    bool dropBody = false;
};
RedirectedRequest requestAfterRedirect(int status, const Text& method, const Text& headers);

}  // namespace velmora
