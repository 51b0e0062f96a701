// velmora-cli sites: what each site searches, one line per site of the
// site table: index, site label, mode code, status text, keyword encoding
// and the search address with the keyword shown as {keyword}.
#include <sstream>

#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "core/scrapers/site_table.h"
#include "core/settings/host_settings.h"
#include "core/text/codepage.h"

namespace velmora::cli {

namespace {

int runSites(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    if (std::optional<std::string> error = applySettingsOption(args)) return usageError(*error);
    if (!args.empty()) return usageError("sites takes no arguments besides --settings FILE");

    const HostSettings settings = hostSettings();
    std::ostringstream out;
    for (int i = 0; i < siteCount(); ++i) {
        const SiteDescriptor& site = siteDescriptor(i);
        // 快播搜索站 has no fixed label (each row names its source); its
        // name stands in.
        const char* label = site.labelUtf8 ? site.labelUtf8 : site.nameUtf8;
        out << i << '\t' << label << '\t' << (site.modes.empty() ? 0 : site.modes.front().mode) << '\t'
            << site.statusTextUtf8 << '\t' << (site.encoding == KeywordEncoding::Gbk ? "gbk" : "utf8") << '\t'
            << gbkToUtf8(baseAddress(settings.site[static_cast<std::size_t>(i)]) + sitePath(settings, i))
            << "{keyword}" << gbkToUtf8(siteSuffix(settings, i)) << '\n';
    }
    writeOutput(stdout, out.str());
    return kExitOk;
}

CommandRegistrar registrar{{"sites", "sites [--settings FILE]", &runSites}};

}  // namespace

}  // namespace velmora::cli
