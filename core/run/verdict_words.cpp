/*
 * Turns run verdicts and English run details into Chinese for the window. Verdicts are looked up
 * in one table that pairs each with a script token and a Chinese word. A detail is split on "; ",
 * and each part is matched against the English phrase patterns in table order. The first phrase
 * that matches the whole part has its placeholder pieces captured and set into the Chinese pattern
 * at the numbered places. A {s} piece is put into words by the same lookup, so inWords,
 * matchPhrase, fill and shown call one another recursively.
 */
#include "core/run/verdict_words.h"

#include <cctype>
#include <optional>
#include <vector>

namespace velmora {
namespace {

struct VerdictWord {
    SiteVerdict verdict;
    const char* token;
    const char* word;
};

// The one table of the verdicts: token for scripts, word for the window.
constexpr VerdictWord kVerdicts[] = {
    {SiteVerdict::Ok, "ok", "正常"},
    {SiteVerdict::NoRows, "no-rows", "无结果"},
    {SiteVerdict::LayoutChanged, "layout-changed", "版面已变"},
    {SiteVerdict::WrongEncoding, "wrong-encoding", "编码不符"},
    {SiteVerdict::Challenge, "challenge", "需人机验证"},
    {SiteVerdict::HttpError, "http-error", "HTTP 错误"},
    {SiteVerdict::Unreachable, "unreachable", "无法连接"},
    {SiteVerdict::CutOff, "cut-off", "连接中断"},
    {SiteVerdict::TimedOut, "timed-out", "超时"},
    {SiteVerdict::TooLarge, "too-large", "页面过大"},
    {SiteVerdict::Refused, "refused", "已拒绝"},
    {SiteVerdict::Cancelled, "cancelled", "已取消"},
    {SiteVerdict::PatternLimit, "pattern-limit", "匹配超限"},
    {SiteVerdict::SpillFailed, "spill-failed", "无法暂存"},
    {SiteVerdict::Suspended, "suspended", "已暂停"},
};

// Linear search over the table; a verdict not in it reads as the first entry, "ok"/"正常".
const VerdictWord& entry(SiteVerdict verdict) {
    for (const VerdictWord& v : kVerdicts)
        if (v.verdict == verdict) return v;
    return kVerdicts[0];
}

// The phrases a detail is made of. In the English side, {n} stands for a
// number, {q} for a quoted page text ('...'), {v} for a text kept as it is
// and {s} for a phrase put into words in turn; the Chinese side takes them
// as {1}, {2}, ... in the order they stand.
struct Phrase {
    const char* english;
    const char* chinese;
};

// Order matters: inWords takes the first phrase that matches a part whole, so a general pattern
// placed earlier would take parts meant for a later one.
constexpr Phrase kPhrases[] = {
    {"HTTP {n}", "服务器答以 HTTP {1}"},
    {"stopped", "已停止"},
    {"deadline", "超过了站点的总时限"},
    {"host name not found", "找不到主机名"},
    {"proxy host name not found", "找不到代理服务器的主机名"},
    {"connection refused", "连接被拒绝"},
    {"network unreachable", "网络不通"},
    {"host unreachable", "主机不可达"},
    {"connection reset while connecting", "连接时被对方重置"},
    {"connect not permitted", "不允许建立连接"},
    {"connect failed (errno {n})", "连接失败（错误号 {1}）"},
    {"invalid host name", "主机名无效"},
    {"port {n} out of range", "端口 {1} 超出范围"},
    {"connect time-out after {n} ms", "{1} 毫秒内未能连接"},
    {"closed without an answer", "连接已关闭，没有应答"},
    {"closed after {n} of {n} body bytes", "收到 {2} 字节中的 {1} 字节后连接关闭"},
    {"connection reset before any byte", "尚未收到任何字节，连接就被重置"},
    {"connection reset after {n} bytes", "收到 {1} 字节后连接被重置"},
    {"transfer could not be resumed", "传输无法继续"},
    {"transfer failed", "传输失败"},
    {"no progress for {n} ms", "{1} 毫秒没有任何进展"},
    {"a request target with control bytes", "请求地址含有控制字节"},
    {"a target with control bytes", "含有控制字节的地址"},
    {"out of memory", "内存不足"},
    {"the request could not be made", "无法发出请求"},
    {"no answer", "没有应答"},
    {"more than {n} redirects", "转向超过 {1} 次"},
    {"redirect to {s} refused", "拒绝转向{1}"},
    {"an invalid host", "无效的主机"},
    {"an invalid port", "无效的端口"},
    {"port {n}", "端口 {1}"},
    {"page could not be kept on disk: {v}", "页面无法暂存到磁盘：{1}"},
    {"page could not be read back from disk: {v}", "无法从磁盘读回页面：{1}"},
    {"body cut at {n} bytes", "页面在 {1} 字节处被截断"},
    {"{s}: {v} anti-bot check instead of the page", "{1}：网站给出了 {2} 的人机验证页，而不是结果页"},
    {"open the site in the browser", "请在浏览器中打开该网站"},
    {"page declares charset {q} ({v}), the site is read as {v}", "页面声明的字符集是{1}（{2}），而本站点按 {3} 读取"},
    {"empty page", "页面是空的"},
    {"nothing left of the page after its preparation", "页面经预处理后什么也不剩"},
    {"neither a row nor {q} in the page", "页面中既没有结果，也没有{1}"},
    {"{q} not in the page", "页面中没有{1}"},
    {"pattern reached the match limit", "匹配达到了尝试次数的上限"},
    {"pattern reached the depth limit", "匹配达到了回溯深度的上限"},
    {"pattern reached the heap limit", "匹配达到了内存的上限"},
    {"pattern reached the JIT stack limit", "匹配达到了 JIT 栈的上限"},
    {"pattern matching failed (out of memory)", "匹配失败（内存不足）"},
    {"{s} after {n} row(s)", "{1}，此前已得到 {2} 行"},
    {"later rows may be missing", "后面的结果可能缺失"},
    {"the page source failed", "页面来源出错"},
    {"suspended for {n} min {n} s more", "暂停访问，还剩 {1} 分 {2} 秒"},
    {"suspended for {n} s more", "暂停访问，还剩 {1} 秒"},
};

// Declared ahead because shown puts a {s} piece into words, and inWords reaches shown through
// fill.
std::string inWords(std::string_view part);

// What a placeholder stood for: its kind and the text as written.
struct Taken {
    // The placeholder letter: n, q, v or s.
    char kind;
    // A view into the part being matched, so it lives only as long as that text.
    std::string_view text;
};

// Matches `text` against `pattern` from their starts, collecting what the
// placeholders stand for; the first way that matches whole wins (the
// shortest piece for each placeholder).
bool matchPhrase(std::string_view pattern, std::string_view text, std::vector<Taken>& taken) {
    // A match needs the text used up together with the pattern, so each phrase must cover a part
    // whole.
    if (pattern.empty()) return text.empty();
    if (pattern.size() >= 3 && pattern[0] == '{' && pattern[2] == '}') {
        const char kind = pattern[1];
        const std::string_view rest = pattern.substr(3);
        std::size_t end = 1;
        // {n} takes every leading digit at once and never gives any back, because the loop below
        // stops after that one try; "port 8080" against "port {n}" takes "8080".
        if (kind == 'n') {
            end = 0;
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
            if (end == 0) return false;
        } else if (kind == 'q' && (text.empty() || text[0] != '\'')) {
            return false;
        }
        // {v} and {s} start at one byte and grow, so the shortest non-empty piece after which the
        // rest matches wins; in "redirect to an invalid host refused", {s} grows until it is "an
        // invalid host".
        for (; end <= text.size(); ++end) {
            // A quoted text runs from a quote to a later quote.
            if (kind == 'q' && (end < 2 || text[end - 1] != '\'')) continue;
            taken.push_back({kind, text.substr(0, end)});
            if (matchPhrase(rest, text.substr(end), taken)) return true;
            // The capture is undone before a longer piece is tried, so on success taken holds one
            // entry per placeholder, in pattern order.
            taken.pop_back();
            if (kind == 'n') return false;
        }
        return false;
    }
    if (text.empty() || pattern[0] != text[0]) return false;
    return matchPhrase(pattern.substr(1), text.substr(1), taken);
}

std::string shown(const Taken& taken) {
    if (taken.kind == 's') return inWords(taken.text);
    if (taken.kind != 'q') return std::string(taken.text);
    // 'abc' or 'abc...' becomes “abc” or “abc…”.
    std::string_view inner = taken.text.substr(1, taken.text.size() - 2);
    const bool cut = inner.ends_with("...");
    if (cut) inner.remove_suffix(3);
    return "“" + std::string(inner) + (cut ? "…" : "") + "”";
}

std::string fill(std::string_view chinese, const std::vector<Taken>& taken) {
    std::string out;
    for (std::size_t i = 0; i < chinese.size(); ++i) {
        // Only {1} to {9}: a single digit picks the capture, counted from 1.
        if (chinese[i] == '{' && i + 2 < chinese.size() && chinese[i + 2] == '}' && chinese[i + 1] >= '1' &&
            chinese[i + 1] <= '9') {
            const std::size_t n = static_cast<std::size_t>(chinese[i + 1] - '1');
            // A number with no capture behind it adds nothing. With taken [12, 300], {2} gives
            // 300, so "closed after 12 of 300 body bytes" becomes "收到 300 字节中的 12 字节后连接关闭".
            if (n < taken.size()) out += shown(taken[n]);
            i += 2;
        } else {
            // Other bytes, the UTF-8 Chinese included, are copied one at a time; no byte of a
            // multi-byte UTF-8 character equals '{'.
            out += chinese[i];
        }
    }
    return out;
}

std::string inWords(std::string_view part) {
    for (const Phrase& phrase : kPhrases) {
        std::vector<Taken> taken;
        if (matchPhrase(phrase.english, part, taken)) return fill(phrase.chinese, taken);
    }
    // A part no phrase matches, the empty part included, stays in English.
    return std::string(part);
}

}  // namespace

const char* verdictName(SiteVerdict verdict) { return entry(verdict).token; }

const char* verdictWord(SiteVerdict verdict) { return entry(verdict).word; }

std::string detailInWords(std::string_view detail) {
    // Parts joined by "; " are sentences of their own.
    std::string out;
    while (!detail.empty()) {
        // "HTTP 503; later rows may be missing" gives "服务器答以 HTTP 503；后面的结果可能缺失".
        const std::size_t cut = detail.find("; ");
        const std::string_view part = detail.substr(0, cut);
        // Keyed on out being empty: no separator goes before the first part, nor before any part
        // while every earlier part came out empty.
        if (!out.empty()) out += "；";
        out += inWords(part);
        // A trailing "; " empties the view once the prefix is removed, so the loop ends without an
        // empty last part.
        if (cut == std::string_view::npos) break;
        detail.remove_prefix(cut + 2);
    }
    return out;
}

}  // namespace velmora
