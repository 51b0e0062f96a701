// velmora-cli site lint FILE...: reads each site definition file as both
// programs would and replays the saved page its [test] table names. Each
// fault is one "file:line:column: message" line on stderr; a sound file
// gets one "file: ok" line on stdout.
//
// velmora-cli site test FILE [--page SAVED.html | --keyword K]: the search
// address the definition asks for, then the rows it cuts from its own
// saved page, from another saved page, or from the live site; how the page
// came is one line on stderr.
#include <iostream>
#include <optional>

#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "cli/interrupt_watcher.h"
#include "cli/row_output.h"
#include "core/export/row_export.h"
#include "core/run/mode_run.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_check.h"
#include "core/sites/site_engine.h"
#include "core/sites/site_loader.h"
#include "core/text/codepage.h"
#include "core/web/fetch.h"

namespace velmora::cli {

namespace {

int runLint(const std::vector<std::string>& args) {
    std::vector<std::string> files;
    bool optionsEnded = false;
    for (const std::string& arg : args) {
        if (!optionsEnded && arg == "--") {
            optionsEnded = true;
        } else if (!optionsEnded && arg.size() > 1 && arg[0] == '-') {
            return usageError("unknown option '" + arg + "' for site lint");
        } else {
            files.push_back(arg);
        }
    }
    if (files.empty()) return usageError("site lint needs at least one FILE");

    bool allSound = true;
    for (const std::string& file : files) {
        SiteLoadResult result = loadSiteDefinitionFile(file);
        std::optional<SiteDefinitionError> error;
        if (!result.definition)
            error = result.error;
        else
            error = checkSiteTest(*result.definition, file);
        if (error) {
            std::cerr << error->text() << '\n';
            allSound = false;
        } else {
            const SiteDefinition& site = *result.definition;
            writeOutput(stdout, file + ": ok" +
                                    (site.onlySwitchesOff ? " (switches the site '" + site.id + "' off)"
                                     : site.test          ? ""
                                                          : " (no [test] table)") +
                                    "\n");
        }
    }
    return allSound ? kExitOk : kExitUsage;
}

struct SiteTestOptions : RowOutputOptions {
    std::string file;
    std::optional<std::string> page;     // a saved page to cut instead of the test's own
    std::optional<std::string> keyword;  // a live search for this keyword, as given
};

std::optional<std::string> parseSiteTestOptions(const std::vector<std::string>& args,
                                                SiteTestOptions& options) {
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        }
        std::string error;
        if (takeRowOutputOption(args, i, options, error)) {
            if (!error.empty()) return error;
        } else if (arg == "--page" || arg == "--keyword") {
            if (i + 1 >= args.size()) return arg + " needs a value";
            const std::string& value = args[++i];
            if (value.empty()) return arg == "--page" ? "the page path is empty" : "the keyword is empty";
            (arg == "--page" ? options.page : options.keyword) = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option '" + arg + "' for site test";
        } else {
            operands.push_back(arg);
        }
    }
    if (operands.size() != 1) return "site test needs exactly one FILE";
    if (options.page && options.keyword)
        return "site test takes --page or --keyword, not both (a saved page or the live site)";
    options.file = operands[0];
    return std::nullopt;
}

// Prints the address, then each row as the engine cuts it, in the formats
// of search. In JSON the two are one object, so that the whole output
// stays one JSON value: {"address": ..., "rows": [...]}.
class RowWriter {
public:
    explicit RowWriter(const RowOutputOptions& options) : options_(options), json_(stdout) {}
    // Printed before a live fetch, so the address shows while it runs.
    void address(const Text& address) {
        if (options_.format == OutputFormat::Tsv)
            writeOutput(stdout, escapeTsvCell(address, options_.encoding) + "\n");
        else
            writeOutput(stdout, "{\"address\": " + jsonString(gbkToUtf8Marking(address)) + ", \"rows\": ");
        flushOutput(stdout);
    }
    void begin() {
        if (options_.format == OutputFormat::Json) json_.begin();
    }
    void add(const SiteRow& cut) {
        ResultRow row{cut.title, cut.link, cut.site, cut.extra.value_or(Text()), std::nullopt};
        if (options_.format == OutputFormat::Tsv)
            writeOutput(stdout, tsvLine(row, options_.encoding));
        else
            json_.add(jsonObject(namedCells(row)));
    }
    void end() {
        if (options_.format == OutputFormat::Json) {
            json_.end();
            writeOutput(stdout, "}\n");
        }
        flushOutput(stdout);
    }

private:
    const RowOutputOptions& options_;
    JsonArrayStream json_;
};

int runTest(const std::vector<std::string>& args) {
    SiteTestOptions options;
    if (std::optional<std::string> error = parseSiteTestOptions(args, options)) return usageError(*error);

    SiteLoadResult loaded = loadSiteDefinitionFile(options.file);
    if (!loaded.definition) {
        std::cerr << loaded.error.text() << '\n';
        return kExitUsage;
    }
    const SiteDefinition& site = *loaded.definition;
    if (site.onlySwitchesOff)
        return usageError(options.file + " only switches the site '" + site.id + "' off; it has nothing to test");
    if (!options.page && !options.keyword && !site.test)
        return usageError(options.file + " has no [test] table: give --page SAVED.html or --keyword K");

    // The keyword arrives in the terminal's encoding, as dj's arguments do.
    Text keyword;
    if (options.keyword)
        keyword = options.encoding == CellEncoding::Gbk ? *options.keyword : utf8ToGbk(*options.keyword);
    else if (site.test)
        keyword = site.test->keyword;
    const SiteValues values = defaultSiteValues(site);
    const Text address = siteSearchAddress(site, keyword, values);

    // The page, read before anything is printed so that a missing one is
    // a clean usage error.
    Text page;
    std::string source;  // the first words of the stderr line
    std::optional<FetchResult> fetched;
    FetchedPageSignals pageSignals;  // of a live page, read before its preparation
    InterruptWatcher interrupt;
    if (!options.keyword) {
        const std::string path = options.page ? *options.page : siteTestPagePath(site, options.file);
        std::string why;
        std::optional<std::string> read = readSiteFile(path, kSitePageBytes, &why);
        if (!read) {
            if (options.page) return usageError("site test: the page '" + oneLineMessage(path) + "': " + why);
            std::cerr << SiteDefinitionError{options.file, site.test->pageLine, site.test->pageColumn,
                                             "the test page '" + oneLineMessage(path) + "': " + why}
                             .text()
                      << '\n';
            return kExitUsage;
        }
        page = std::move(*read);
        source = "page " + oneLineMessage(path);
    }

    RowWriter writer(options);
    writer.address(address);

    if (options.keyword) {
        FetchRequest request;
        request.address = address;
        request.stop = interrupt.token();
        request.proxy = site.proxy.value_or(hostSettings().proxy);
        fetched = fetch(request);
        if (interrupt.interrupted()) return kExitInterrupted;
        pageSignals = readFetchedPage(*fetched);
        page = std::move(fetched->body);
    }
    const std::size_t pageBytes = page.size();

    writer.begin();
    const SitePageCut cut = cutSitePage(
        site, page, values,
        [&](SiteRow&& row) {
            writer.add(row);
            return true;
        },
        interrupt.token());
    const int rows = cut.rows;
    writer.end();
    if (interrupt.interrupted()) return kExitInterrupted;

    // A live page is judged as a run judges a site's page, with the
    // definition's own encoding, pattern and no-results text.
    std::string detail;
    if (fetched) {
        SitePageRules rules;
        rules.encoding =
            site.encoding == KeywordEncoding::Utf8 ? KeywordEncoding::Utf8 : KeywordEncoding::Gbk;
        rules.pattern = site.pattern;
        rules.noResults = site.noResults;
        const SiteJudgement judged = judgeSitePage(*fetched, pageSignals, cut.prepared, rows, false, rules);
        source = std::string("fetch ") + verdictName(judged.verdict) + "\tHTTP " +
                 std::to_string(fetched->httpStatus);
        // An HTTP error's detail only repeats the status.
        if (judged.verdict != SiteVerdict::HttpError) detail = judged.detail;
    }
    std::string report =
        source + "\t" + std::to_string(pageBytes) + " bytes\t" + std::to_string(rows) + " rows";
    if (!detail.empty()) report += "\t" + oneLineMessage(detail);
    if (rows == 0 && siteSaysNoResults(site, cut.prepared)) report += "\tthe page says it found nothing";
    std::cerr << report << std::endl;
    return rows > 0 ? kExitOk : kExitFailure;
}

int runSite(const std::vector<std::string>& args) {
    if (args.empty()) return usageError("site needs a subcommand: lint FILE... or test FILE");
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "lint") return runLint(rest);
    if (args[0] == "test") return runTest(rest);
    return usageError("unknown site subcommand '" + args[0] + "'; see 'velmora-cli help site'");
}

CommandRegistrar registrar{
    {"site",
     "site lint [--] FILE... | test [--page SAVED.html | --keyword K] [--format tsv|json] "
     "[--encoding utf8|gbk] [--] FILE",
     &runSite}};

}  // namespace

}  // namespace velmora::cli
