// velmora-cli sites: every site in force, one line per site in catalogue
// order (the built-ins, then the sites the user added):
//   index TAB id TAB name TAB modes TAB enabled TAB source TAB encoding TAB address
// The modes are "mode:place" joined by ","; a mode named without a place
// has no ":place". The source is "built-in" or the user file's path; for a
// site a user file only switched off, that file's path. The
// address is the search address with the keyword shown as {keyword}.
#include <sstream>

#include "cli/checked_output.h"
#include "cli/cli_options.h"
#include "cli/command.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_catalogue.h"
#include "core/text/codepage.h"

namespace velmora::cli {

namespace {

std::string modesOf(const SiteDefinition& site) {
    std::string modes;
    for (const SiteModePlace& in : site.modes) {
        if (!modes.empty()) modes += ',';
        modes += siteModeName(in.mode);
        if (in.place != 0) modes += ':' + std::to_string(in.place);
    }
    return modes;
}

int runSites(const std::vector<std::string>& arguments) {
    std::vector<std::string> args = arguments;
    if (std::optional<std::string> error = applySettingsOption(args)) return usageError(*error);
    if (!args.empty()) return usageError("sites takes no arguments besides --settings FILE");
    const std::shared_ptr<const SiteCatalogue> catalogue = loadCommandSites();
    if (!catalogue) return kExitUsage;

    const HostSettings settings = hostSettings();
    std::ostringstream out;
    for (std::size_t i = 0; i < catalogue->sites().size(); ++i) {
        const CatalogueSite& site = catalogue->sites()[i];
        const SiteInForce inForce = siteInForce(site, settings);
        const SiteDefinition& definition = inForce.definition;
        const std::string& source = site.switchedOffBy.empty() ? site.source : site.switchedOffBy;
        out << i << '\t' << definition.id << '\t' << gbkToUtf8(definition.name) << '\t' << modesOf(definition)
            << '\t' << (definition.enabled ? "yes" : "no") << '\t' << oneLineMessage(source) << '\t'
            << (definition.encoding == KeywordEncoding::Gbk ? "gbk" : "utf8") << '\t'
            << gbkToUtf8(baseAddress(inForce.values.host) + definition.path) << "{keyword}"
            << gbkToUtf8(definition.suffix) << '\n';
    }
    writeOutput(stdout, out.str());
    return kExitOk;
}

CommandRegistrar registrar{{"sites", "sites [--settings FILE]", &runSites}};

}  // namespace

}  // namespace velmora::cli
