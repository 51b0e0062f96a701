// A user's site definition for the tests: a clips site at `host` that cuts
// "<li><a href=...>...</a></li>" rows, with UTF-8 keywords.
#pragma once

#include <string>

namespace velmora::test {

// `modes` is the TOML value of the modes key ("[\"mtv\"]", "{ mtv = 1 }");
// `tail` is appended as written (a [test] table, say).
inline std::string clipsSiteDefinition(const std::string& host, const std::string& modes,
                                       const std::string& tail = "") {
    return R"toml(name = "短片站"
label = "短片站"
status = "正在挖掘短片站"
modes = )toml" + modes + R"toml(

[request]
host = ")toml" + host + R"toml("
path = "/clips?q="
encoding = "utf8"

[match]
pattern = '<li><a href="(.*?)">(.*?)</a></li>'

[row]
title = "{2}"
link = { template = "{1}", filters = ["prefix_host"] }
)toml" + tail;
}

}  // namespace velmora::test
