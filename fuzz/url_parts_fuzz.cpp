// The URL parts: any bytes give a host, a port and a path that fit the
// address, and an address put together from known parts gives them back.
#include <string>

#include "core/text/text.h"
#include "core/web/url_parts.h"
#include "fuzz/fuzz_support.h"

using namespace velmora;
using velmora::fuzz::require;

namespace {

bool startsWithHttpScheme(std::string_view address) {
    return address.size() >= 7 && toLowerAscii(address.substr(0, 7)) == "http://";
}

void checkAnyAddress(std::string_view address) {
    Text host = urlHost(address);
    int port = urlPort(address);
    Text path = urlObjectPath(address);

    require(host.find_first_of("/:") == Text::npos, "the host holds no '/' or ':'", address);
    require(toLowerAscii(host) == host, "the host is lower-cased", address);
    require(port >= 0, "the port is not negative", address);
    // The path is everything from the first "/" after the scheme.
    std::size_t slash = address.find('/', startsWithHttpScheme(address) ? 7 : 0);
    Text expected = slash == std::string_view::npos ? "/" : Text(address.substr(slash));
    require(path == expected, "the path starts at the first '/' after the scheme", address);
}

// A host name of the letters host settings accept, built from fuzz bytes.
std::string hostNameFrom(std::string_view bytes) {
    static constexpr std::string_view kAlphabet =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-_";
    std::string name;
    for (unsigned char c : bytes) name.push_back(kAlphabet[c % kAlphabet.size()]);
    return name;
}

void checkBuiltAddress(std::string_view hostBytes, std::string_view portBytes, std::string_view path) {
    std::string name = hostNameFrom(hostBytes);
    if (name.empty()) return;
    int port = 0;
    for (unsigned char c : portBytes) port = (port * 256 + c) % 65536;
    bool withPort = !portBytes.empty();
    // With or without the scheme, and in any letter case.
    std::size_t form = hostBytes.size() % 3;
    std::string scheme = form == 0 ? "" : form == 1 ? "http://" : "HtTp://";
    std::string objectPath = "/" + std::string(path);
    std::string address = scheme + name + (withPort ? ":" + std::to_string(port) : "") + objectPath;

    require(urlHost(address) == toLowerAscii(name), "the host comes back lower-cased", address);
    require(urlPort(address) == (withPort ? port : 80), "the port comes back (80 when none)", address);
    require(urlObjectPath(address) == objectPath, "the path comes back", address);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view whole(reinterpret_cast<const char*>(data), size);
    checkAnyAddress(whole);
    auto parts = velmora::fuzz::splitInput(data, size, 3);
    checkBuiltAddress(parts[0], parts[1], parts[2]);
    return 0;
}
