// What became of one fetch, in words that both the HTTP layer and the
// fetch routine use.
#pragma once

namespace velmora {

enum class FetchOutcome {
    Ok,                 // a whole response with a status below 400
    HttpError,          // a whole response with a status of 400 or more
    DnsFailure,         // the host name did not resolve
    ConnectionRefused,  // nothing listens on the port
    ConnectionFailed,   // closed, reset or otherwise failed (the detail says whether any byte came)
    TlsFailure,         // the TLS handshake or the certificate check failed
    TimedOut,           // no progress for the time-out, or the deadline passed
    TooLarge,           // the body was cut at the size cap
    Refused,            // the address or a redirect broke the scheme, host or port rules
    Cancelled,          // the calling thread's stop token asked for a stop
    SpillFailed,        // the body could not be kept on disk (disk full, no temporary folder)
};

// "ok", "http-error", "dns-failure", "connection-refused", ..., "spill-failed"
const char* fetchOutcomeName(FetchOutcome outcome);

}  // namespace velmora
