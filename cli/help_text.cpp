/*
 * Builds the text of velmora-cli's general help, of one command's help and of the version line
 * from two tables. kOptions gives each option spelling its text once, and commandHelps gives each
 * command its summary, synopsis forms, description, option spellings and exit status. A command
 * names its options by the exact spelling string, and appendOption looks that string up in
 * kOptions, printing nothing when it is absent; so a spelling changed in one table must change in
 * the other too. Every block of prose goes through wrap, which fills 79 columns with a hanging
 * indent, and asksForHelp reads the same option table to step over option values.
 */
#include "cli/help_text.h"

#include <algorithm>
#include <string_view>

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must be defined by the build (the project version)"
#endif

namespace velmora::cli {

namespace {

// wrap breaks before a word that would pass this column. A word too long for an empty line is
// still placed whole, so that line runs past the limit.
constexpr std::size_t kWidth = 79;         // terminal columns the text fills
// An option head (the two-space lead plus the spelling) needs two spaces before this column. A
// spelling of more than 20 characters is therefore put on its own line instead.
constexpr std::size_t kOptionColumn = 24;  // where option texts start

// spelling is both the printed head and the key a command uses to name the option. So one flag
// with two value names, such as --keyword TEXT and --keyword K, is two separate entries, each with
// its own text.
struct OptionHelp {
    std::string_view spelling;  // "--mode CODE"
    std::string_view text;
};

// Every option of every command, once; a command names the ones it takes.
constexpr OptionHelp kOptions[] = {
    {"--mode CODE",
     "the search mode whose sites are visited: 1 online play (the default), 11 QVOD resources, "
     "12 Baidu Yingyin, 2 video download, 3 mobile films, 4 MTV"},
    {"--mode CODE|all",
     "the enabled sites of one search mode (codes as for search), or every enabled site (the default)"},
    {"--keyword TEXT",
     "the title to search for (default: a common title that every site should answer with rows)"},
    {"--offline",
     "fetch nothing: replay the saved page compiled in beside each built-in definition and say which no "
     "longer gives the rows its [test] table names (verdict rows-changed)"},
    {"--page SAVED.html", "cut this saved page instead of the one the definition's [test] table names"},
    {"--keyword K",
     "fetch the definition's search address for K from the live site (usual time-outs and size cap) "
     "and cut that page; K is taken in the --encoding"},
    {"--timeout-ms N", "the connect, receive and send time-outs in milliseconds (default 18000)"},
    {"--deadline-ms N",
     "each site's overall deadline in milliseconds (default 120000), for its fetch and parse together: a "
     "page not whole or not cut by then makes the site timed-out with the detail \"deadline\", however "
     "steadily its server sends"},
    {"--settings FILE",
     "read the hosts and site keys from FILE instead of the user site file; 'velmora-cli settings' "
     "prints the format"},
    {"--proxy URL|none|system",
     "the proxy of this command's requests, over the site file's 'proxy' key: none (direct), system "
     "(http_proxy, https_proxy and no_proxy from the environment) or http://[USER[:PASSWORD]@]HOST:PORT "
     "or socks5h://[USER[:PASSWORD]@]HOST:PORT; a site whose definition names a proxy of its own keeps "
     "it. A value that is none of these is a usage error, never a direct connection"},
    {"--ignore-suspension",
     "lift the suspension of the sites checked: a site that answered 429 or an anti-bot page is "
     "otherwise left alone for a while (1 minute, doubling up to 1 hour, ended by its next success) "
     "and reported suspended with the time left"},
    {"--format tsv|json",
     "tsv (the default): one line per row, cells separated by TAB, with backslash, TAB, CR and LF "
     "written as \\\\ \\t \\r \\n and other control bytes as \\xHH; json: one array of objects. A "
     "byte that starts no GBK character is \\xHH in gbk output (the cell's bytes come back exactly) "
     "and U+FFFD in UTF-8"},
    {"--encoding utf8|gbk",
     "the encoding of the printed cells and of the arguments: utf8 (the default) or gbk"},
    {"--help, -h", "show the help and exit 0"},
    {"--", "end of the options: what follows is an argument even when it starts with '-'"},
    {"--version", "print the version and exit 0"},
};

// options lists the kOptions spellings this command shows, in the order they are shown. Each
// synopsis form is wrapped on its own and starts a new line.
struct CommandHelp {
    std::string_view name;
    std::string_view summary;
    std::vector<std::string_view> synopsis;  // one line per form, after "velmora-cli "
    std::string_view description;
    std::vector<std::string_view> options;
    std::string_view exitStatus;
};

// In the manual page's order.
const std::vector<CommandHelp>& commandHelps() {
    // Built once, on first use. The order here is the order in which programHelp lists commands
    // and synopses.
    static const std::vector<CommandHelp> helps{
        {"search",
         "run the sites of one search mode and print the rows",
         {"search [--mode CODE] [--deadline-ms N] [--settings FILE] [--proxy URL|none|system] "
          "[--format tsv|json] [--encoding utf8|gbk] [--] KEYWORD"},
         "Visits the sites of the mode one after the other, as the desktop program's search does, and "
         "prints the rows of each site when it is done: title, link, site and extra text. One line per "
         "site goes to stderr: its status text, milliseconds, bytes, rows and its verdict (ok, no-rows, "
         "layout-changed, wrong-encoding, challenge, http-error, unreachable, cut-off, timed-out, "
         "too-large, refused, cancelled, spill-failed, pattern-limit or suspended; see check). The "
         "keyword and the run, also a stopped one, are kept in the history (see history).",
         {"--mode CODE", "--deadline-ms N", "--settings FILE", "--proxy URL|none|system", "--format tsv|json",
          "--encoding utf8|gbk", "--help, -h", "--"},
         "0 the run ended (sites that gave nothing say so on stderr); 1 stdout could not be written; 2 "
         "usage error, bad settings file or a user site definition that does not read; 130 stopped by Ctrl-C (the rows printed so far are whole "
         "rows)."},
        {"check",
         "visit each site and say whether it still answers with rows",
         {"check [--mode CODE|all] [--settings FILE] [--proxy URL|none|system] [--keyword TEXT] "
          "[--timeout-ms N] [--deadline-ms N] [--ignore-suspension] [--format tsv|json] [--encoding utf8|gbk]",
          "check --offline [--mode CODE|all] [--format tsv|json] [--encoding utf8|gbk]"},
         "Searches every enabled site of the mode for the keyword and prints one line per site in the "
         "order of 'velmora-cli sites': "
         "index, name, verdict, HTTP status (0 when none), rows, milliseconds, bytes, a detail text, "
         "attempts (requests made, 1 when none was repeated) and the host that answered (or the last "
         "tried), separated by TAB. The verdicts: ok (rows found), no-rows (status below 400, nothing "
         "matched, and the page still holds the pattern's longest fixed text), layout-changed (status "
         "below 400, "
         "nothing matched, and that text is missing, or the page is empty; the detail names the text), "
         "wrong-encoding (nothing matched and the page declares, in its Content-Type or a <meta> in its "
         "first 4 KiB, a charset other than the site's gbk or utf8), challenge (status 403, 429 or 503 "
         "with a Cloudflare \"Just a moment...\" or DDoS-Guard anti-bot page: open the site in the "
         "browser), http-error, unreachable (before any byte), cut-off (closed or reset after some bytes), "
         "timed-out, too-large, refused, cancelled, "
         "spill-failed (a page waiting for its turn could not be kept on disk), pattern-limit (nothing "
         "matched and the site's pattern reached the engine's match, depth, heap or JIT stack limit; with "
         "rows the verdict stays ok and the detail says the pattern stopped early), suspended (not asked: "
         "it answered 429 or an anti-bot page lately; the detail gives the time left, and "
         "--ignore-suspension lifts it). A proxy that cannot be reached or refuses gives unreachable with "
         "a detail starting 'proxy: '. A stuck site holds up "
         "the report no longer than its own time-out, and no site longer than its deadline. With --offline "
         "nothing is fetched: each enabled definition of the mode cuts its saved page (compiled in beside "
         "a built-in, beside the file for a user's own), and the line says ok, or rows-changed when the page "
         "no longer gives the rows its [test] table names (detail 'expected N rows, got M' or 'first row "
         "differs: ...'); the HTTP status and attempts are 0 and the host is empty.",
         {"--offline", "--mode CODE|all", "--settings FILE", "--proxy URL|none|system", "--keyword TEXT",
          "--timeout-ms N", "--deadline-ms N", "--ignore-suspension", "--format tsv|json", "--encoding utf8|gbk",
          "--help, -h", "--"},
         "0 every visited site is ok; 1 any site is not, or stdout could not be written; 2 usage error, "
         "bad settings file or a user site definition that does not read; 130 stopped by Ctrl-C."},
        {"fetch",
         "print one page as the program fetches it",
         {"fetch [--settings FILE] [--proxy URL|none|system] [--] ADDRESS"},
         "Fetches ADDRESS (http or https) with the program's own request and writes the body to stdout "
         "byte for byte as it arrives (up to its first zero byte and the 64 MiB cap, as the program "
         "reads pages), never holding it whole. A page that cannot be fetched is written as nothing.",
         {"--settings FILE", "--proxy URL|none|system", "--help, -h", "--"},
         "0 the body was written; 1 writing stdout failed; 2 usage error or bad settings file; 130 "
         "stopped by Ctrl-C (what had arrived stays written)."},
        {"sites",
         "list every site in force with its id, modes, source and search address",
         {"sites [--settings FILE]"},
         "One line per site, the built-ins first, then the sites the user added: index, id, name, modes "
         "(mode:place joined by ',', or the mode alone when no place is given), enabled (yes or no), "
         "source (built-in, or the user's definition file), keyword encoding (gbk or utf8) and the "
         "search address with the keyword shown as {keyword}.",
         {"--settings FILE", "--help, -h"},
         "0 listed; 1 stdout could not be written; 2 usage error, bad settings file or a user site "
         "definition that does not read."},
        {"stats",
         "show how each site has done over the runs kept on this computer",
         {"stats [--format tsv|json]"},
         "search and check (not check --offline) record each site's verdict, milliseconds, bytes and rows "
         "in $XDG_STATE_HOME/velmora/stats.sqlite (~/.local/state/velmora/stats.sqlite when "
         "XDG_STATE_HOME is unset), keeping the latest 200 runs of each site. stats prints one line per site "
         "in the order of 'velmora-cli sites': index, id, runs, "
         "success (the percentage of runs that were ok or no-rows, rounded down), the median and the "
         "95th percentile of the milliseconds (nearest rank: the smallest time that many percent of the "
         "runs took at most), the last verdict and the time of the last run in UTC "
         "(2026-12-13T06:18:10Z), separated by TAB; a site never run has 0 runs and the other fields "
         "empty (null in json). A damaged store is renamed stats.sqlite.corrupt and started afresh; a "
         "store that cannot be opened leaves the runs unrecorded. Either way one line on stderr says so.",
         {"--format tsv|json", "--help, -h"},
         "0 listed; 1 the store cannot be used (every site shows empty figures), or stdout could not be "
         "written; 2 usage error or a user site definition that does not read."},
        {"history",
         "list the searches kept on this computer, or print one's rows",
         {"history [--format tsv|json] [--encoding utf8|gbk]",
          "history show ID [--format tsv|json] [--encoding utf8|gbk]"},
         "search keeps its keyword (the latest 200, each once) and its run (the latest 50: the time, mode, "
         "keyword, each site's verdict and every row as printed) in the statistics store, "
         "$XDG_STATE_HOME/velmora/stats.sqlite, which the desktop program shares. history prints one line "
         "per kept run, the most recent first: id, the time the run started in UTC "
         "(2026-12-13T06:18:10Z), mode (online-play, qvod-resources, baidu-yingyin, video-download, "
         "mobile-films or mtv), keyword, rows, the sites that were ok and all the run's sites (3/13), and "
         "finished or stopped, separated by TAB. history show ID prints that run's rows as search printed "
         "them. A damaged store is renamed stats.sqlite.corrupt and started afresh; a store that cannot be "
         "opened keeps no history. Either way one line on stderr says so.",
         {"--format tsv|json", "--encoding utf8|gbk", "--help, -h"},
         "0 listed; 1 the store cannot be used, or stdout could not be written; 2 usage error or no run ID "
         "in the history."},
        {"settings",
         "print every host and site key in force",
         {"settings [--settings FILE]"},
         "Prints the effective value of every key as 'key = value' lines, in the format of the user "
         "site file, so that the output can be edited and read back.",
         {"--settings FILE", "--help, -h"},
         "0 printed; 1 stdout could not be written; 2 usage error or bad settings file."},
        {"site",
         "check site definition files and show the rows they give",
         {"site lint [--] FILE...",
          "site test [--page SAVED.html | --keyword K] [--format tsv|json] [--encoding utf8|gbk] [--] FILE"},
         "Reads each site definition FILE (TOML, described in velmora-sites(5)) as both programs read "
         "definitions, and replays the saved page that its [test] table names (a path beside the file): "
         "the page must give the rows the table says. Each fault is one line on stderr, "
         "FILE:LINE:COLUMN: MESSAGE; a sound file is one line 'FILE: ok' on stdout. The built-in "
         "definitions are installed in share/velmora/sites/ to copy from. test reads FILE as lint does "
         "and prints the search address it asks for on one line, then the rows it cuts, in the formats "
         "of search (with --format json, one object: {\"address\": ..., \"rows\": [...]}): from the "
         "saved page and keyword of its [test] table, from --page, or from the live "
         "site with --keyword. One line on stderr says how the page came: 'page PATH', or 'fetch VERDICT' "
         "(the verdicts of search) with the HTTP status; then bytes, rows and any detail.",
         {"--page SAVED.html", "--keyword K", "--format tsv|json", "--encoding utf8|gbk", "--help, -h", "--"},
         "lint: 0 every file is sound; 1 stdout could not be written; 2 a file has a fault, or a usage "
         "error. test: 0 rows came; 1 no rows, or stdout could not be written; 2 the file has a fault, "
         "its page cannot be read, or a usage error; 130 stopped by Ctrl-C."},
        {"dj",
         "browse the DJ catalogue or look up a track's media address",
         {"dj [--settings FILE] [--proxy URL|none|system] [--format tsv|json] [--encoding utf8|gbk] "
          "list CATEGORY PAGE",
          "dj [--settings FILE] [--proxy URL|none|system] [--encoding utf8|gbk] track CELL"},
         "list prints the tracks of one list page (name, author, date added, link) and, on stderr, the "
         "page's address with its row count. CATEGORY is a name of the DJ window's tree, its place 1-5, "
         "or one of Kushiyaki, chinese, foreign, remix, recommend; PAGE is a whole number from 0 on. "
         "track prints the media address behind a track's link cell.",
         {"--settings FILE", "--proxy URL|none|system", "--format tsv|json", "--encoding utf8|gbk",
          "--help, -h", "--"},
         "0 done (a page that cannot be loaded lists no rows); 1 track: no media address found, or "
         "stdout could not be written; 2 usage error or bad settings file."},
        {"help",
         "show the help of one command",
         {"help [COMMAND]"},
         "Without COMMAND, the same as --help.",
         {},
         "0 shown; 1 stdout could not be written; 2 unknown command."},
    };
    return helps;
}

// Printed at the end of the general help, and at the end of a command's help when its options
// include "--settings FILE". It is always wrapped as a single paragraph.
constexpr std::string_view kSiteFile =
    "Both velmora and velmora-cli read $XDG_CONFIG_HOME/velmora/sites.conf "
    "(~/.config/velmora/sites.conf when XDG_CONFIG_HOME is unset) when it exists; --settings FILE "
    "replaces it. Lines are 'key = value' in UTF-8; '#' starts a comment. Keys: site.N (the host of "
    "site N, 0-22, as name[:port]), site.N.path, site.N.suffix, site.N.pattern (must compile and have "
    "the groups the site's rows read), site.1.film-host, site.8.video-host, dj, home, feedback, "
    "sponsor, proxy (none, the default; system; or an http:// or socks5h:// address, as --proxy "
    "takes it), proxy.user and proxy.password (the desktop program's 网络设置 writes them and keeps "
    "the file readable by its owner alone). A bad line is an error that names the file and the line (exit code 2); a value that is "
    "not UTF-8 or holds a character with no GBK form is refused, never altered, and the error also "
    "names the column (1-based, in characters). Site definitions of the user's own go in "
    "$XDG_CONFIG_HOME/velmora/sites.d/*.toml (velmora-sites(5)), read in file-name order: one with a "
    "built-in's id replaces it, a new id adds a site, 'enabled = false' switches one off. A file "
    "that does not read is one FILE:LINE:COLUMN error (exit code 2).";

// Linear search by exact name. It returns null for a name the table lacks; commandHelp then gives
// no help, and programHelp lists the name bare.
const CommandHelp* findHelp(std::string_view name) {
    for (const CommandHelp& help : commandHelps())
        if (help.name == name) return &help;
    return nullptr;
}

// The words of `text`; a bracketed group such as "[--mode CODE]" is one
// word, so a synopsis never breaks inside an option.
std::vector<std::string_view> words(std::string_view text) {
    // A '[' raises the nesting depth and a ']' lowers it, and only a space at depth 0 ends a word.
    // A ']' with no open '[' is ignored, and an unclosed '[' keeps the rest of the text as one
    // word. Example: "check [--mode CODE|all] x" gives "check", "[--mode CODE|all]" and "x".
    std::vector<std::string_view> found;
    std::size_t start = 0;
    int depth = 0;
    // Running i up to text.size() itself lets the end of the text close the last word, just as a
    // space would.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || (text[i] == ' ' && depth == 0)) {
            // The i > start test drops empty words, so leading or repeated spaces add none: "a  b"
            // yields just "a" and "b".
            if (i > start) found.push_back(text.substr(start, i - start));
            start = i + 1;
        } else if (text[i] == '[') {
            ++depth;
        } else if (text[i] == ']' && depth > 0) {
            --depth;
        }
    }
    return found;
}

// `text` filled into lines of at most kWidth columns: the first line goes
// on from `used` columns, the others start at `indent`. Ends with "\n".
std::string wrap(std::string_view text, std::size_t used, std::size_t indent) {
    std::string out;
    // column tracks where the next character will go. The caller has already filled the first
    // `used` columns, so wrap writes no lead of its own on the first line.
    std::size_t column = used;
    bool lineEmpty = true;
    for (std::string_view word : words(text)) {
        // A word moves to a new line at `indent` when it and its separating space would pass
        // kWidth. At column 75 a three-letter word ends at 79 and stays; at column 76 it would
        // reach 80, so it moves. The first word is never moved, even when `used` plus its length
        // passes kWidth.
        if (!lineEmpty && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    // Empty text gives just "\n", so an empty summary still ends its line.
    return out + "\n";
}

// A spelling missing from kOptions adds nothing at all, not even the head.
void appendOption(std::string& out, std::string_view spelling) {
    auto it = std::find_if(std::begin(kOptions), std::end(kOptions),
                           [&](const OptionHelp& option) { return option.spelling == spelling; });
    if (it == std::end(kOptions)) return;
    std::string head = "  " + std::string(spelling);
    // At least two columns must separate head and text. "  --ignore-suspension" is 21 long and 23
    // fits, so 3 spaces pad it to column 24. "  --proxy URL|none|system" is 25 long, so it stands
    // alone and the text starts on the next line at column 24.
    if (head.size() + 2 > kOptionColumn) {
        out += head + "\n" + std::string(kOptionColumn, ' ');
    } else {
        out += head + std::string(kOptionColumn - head.size(), ' ');
    }
    // The text's first line continues from column 24, where the padding or the fresh indent left
    // the cursor, and later lines are indented to the same column.
    out += wrap(it->text, kOptionColumn, kOptionColumn);
}

void appendSynopsis(std::string& out, const CommandHelp& help) {
    for (std::string_view form : help.synopsis) {
        // The head is 14 columns wide. A form too long for one line continues at column 18, four
        // columns right of where the form began, so wrapped bracket groups stand apart from new
        // forms.
        std::string head = "  velmora-cli ";
        out += head + wrap(form, head.size(), head.size() + 4);
    }
}

std::string paragraph(std::string_view text) {
    // Every line of a paragraph, the first included, is indented two columns.
    return "  " + wrap(text, 2, 2);
}

}  // namespace

std::string versionText() {
    // The #error above makes the build define VELMORA_VERSION. It is appended to a std::string, so
    // it must expand to a string literal or a char pointer.
    return std::string("velmora-cli ") + VELMORA_VERSION;
}

std::string programHelp(const std::vector<std::string>& registered) {
    // Commands are described only when registered, except 'help', which is shown without being
    // looked up in `registered`.
    std::vector<const CommandHelp*> shown;
    for (const CommandHelp& help : commandHelps())
        if (help.name == "help" ||
            std::find(registered.begin(), registered.end(), help.name) != registered.end())
            shown.push_back(&help);

    std::string out =
        "Usage: velmora-cli COMMAND [OPTION...] [ARGUMENT...]\n"
        "       velmora-cli help [COMMAND]\n"
        "       velmora-cli --help | --version\n"
        "\n"
        "The search core of the Velmora desktop program on the command line.\n"
        "\n"
        "Commands:\n";
    for (const CommandHelp* help : shown) {
        std::string name = "  " + std::string(help->name);
        // Names are padded to column 12, and the summary wraps with continuation lines at column
        // 12; "  check" is 7 long and gets 5 spaces.
        out += name + std::string(12 - name.size(), ' ') + wrap(help->summary, 12, 12);
    }
    // A command the texts here do not describe still shows up by name.
    for (const std::string& name : registered)
        if (!findHelp(name)) out += "  " + name + "\n";

    out += "\nSynopsis:\n";
    for (const CommandHelp* help : shown) appendSynopsis(out, *help);

    out += "\nOptions:\n";
    for (const OptionHelp& option : kOptions) {
        // --version is in no command's list, so it is forced in. Every other option appears once,
        // in kOptions order, when at least one shown command lists its exact spelling. So --mode
        // CODE and --mode CODE|all can both show, each with its own text.
        bool taken = option.spelling == "--version";
        for (const CommandHelp* help : shown)
            taken = taken || std::find(help->options.begin(), help->options.end(), option.spelling) !=
                                 help->options.end();
        if (taken) appendOption(out, option.spelling);
    }

    // This block is fixed text with its own line breaks, laid out by hand rather than passed
    // through wrap.
    out +=
        "\nExit status:\n"
        "  0    success\n"
        "  1    stdout could not be written ('velmora-cli: write error: REASON' on\n"
        "       stderr), by any command; check: a site is not ok; dj track: no media\n"
        "       address; site test: no rows; stats, history: the statistics store\n"
        "       cannot be used\n"
        "  2    usage error, unknown command or option, bad settings file, a site\n"
        "       definition with a fault (site lint, site test; a user's own in sites.d\n"
        "       for every command that uses the sites); history show: no such run\n"
        "  130  stopped by Ctrl-C (search, check, fetch, site test)\n"
        "\nSite file:\n" +
        paragraph(kSiteFile) + "\nRun 'velmora-cli help COMMAND' for one command's options and exit codes.\n";
    return out;
}

std::optional<std::string> commandHelp(const std::string& name) {
    // An unknown name gives nothing rather than text, leaving the caller to report it.
    const CommandHelp* help = findHelp(name);
    if (!help) return std::nullopt;
    std::string out = "Usage:\n";
    appendSynopsis(out, *help);
    out += "\n" + paragraph(help->description);
    if (!help->options.empty()) {
        out += "\nOptions:\n";
        // Options print in the command's own list order, not in kOptions order.
        for (std::string_view spelling : help->options) appendOption(out, spelling);
    }
    out += "\nExit status:\n" + paragraph(help->exitStatus);
    // The site file paragraph follows only when the command lists exactly "--settings FILE".
    // search, check, fetch, sites, settings and dj get it; stats, history, site and help do not.
    if (std::find(help->options.begin(), help->options.end(), "--settings FILE") != help->options.end())
        out += "\nSite file:\n" + paragraph(kSiteFile);
    return out;
}

bool asksForHelp(const std::vector<std::string>& args) {
    // The scan looks only for --help or -h, and "--" stops it. So in {"--", "-h"}, -h is an
    // argument, not a request for help.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") return false;
        if (arg == "--help" || arg == "-h") return true;
        // The value of an option is never an option of its own.
        for (const OptionHelp& option : kOptions) {
            // Any kOptions spelling containing a space takes a value, whichever command the option
            // belongs to; its flag is the text before the space. So {"--keyword", "-h"} skips "-h"
            // as the keyword and returns false, while {"--offline", "-h"} returns true.
            std::size_t space = option.spelling.find(' ');
            if (space != std::string_view::npos && option.spelling.substr(0, space) == arg) {
                ++i;
                // One match is enough. --mode CODE and --mode CODE|all both start with --mode, and
                // the break keeps the value from being skipped twice.
                break;
            }
        }
    }
    return false;
}

}  // namespace velmora::cli
