/*
 * Handles the options that several commands share, and loads the sites those commands use.
 * applySettingsOption and applyProxyOption remove their option and its value from the argument
 * vector in place, so a command's own parser never sees them. The proxy is laid over whatever
 * hostSettings() already holds, so it must be applied after the settings. loadCommandSites prints
 * each definition error and then returns null. The two number parsers limit the digit count before
 * converting, so std::stol and std::stoi only ever get digits that fit.
 */
#include "cli/cli_options.h"

#include <filesystem>

#include "cli/command.h"
#include "core/scrapers/search_modes.h"
#include "core/settings/host_settings.h"
#include "core/sites/site_catalogue.h"

namespace velmora::cli {

namespace {

// When loading fails, the settings in force stay as they were and the loader's own message is
// passed back.
std::optional<std::string> applySettingsFile(const std::string& path) {
    std::string error;
    std::optional<HostSettings> settings = loadHostSettingsFile(path, &error);
    if (!settings) return error;
    setHostSettings(*settings);
    return std::nullopt;
}

}  // namespace

std::optional<std::string> applySettingsOption(std::vector<std::string>& args) {
    bool given = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;  // what follows is an operand, not an option
        if (args[i] != "--settings") continue;
        if (i + 1 >= args.size()) return "--settings needs a file";
        if (std::optional<std::string> error = applySettingsFile(args[i + 1])) return error;
        given = true;
        // Removing the pair and stepping i back lets the loop's ++i land on whatever moved into
        // place. For {"--settings","a.conf","-h"} at i = 0, i wraps to the largest size_t and ++i
        // brings it back to 0, which is now "-h". Each further --settings is applied in argument
        // order.
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    if (given) return std::nullopt;
    // The file the user keeps, unless a --settings file stands in for it.
    const std::string userFile = userSiteFilePath();
    std::error_code ignored;
    // An error while checking the path counts as no file, not as a failure.
    if (userFile.empty() || !std::filesystem::exists(userFile, ignored)) return std::nullopt;
    return applySettingsFile(userFile);
}

std::optional<std::string> applyProxyOption(std::vector<std::string>& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--") break;
        if (args[i] != "--proxy") continue;
        if (i + 1 >= args.size()) return "--proxy needs none, system or an address";
        std::string why;
        std::optional<ProxySetting> proxy = parseProxySetting(args[i + 1], &why);
        if (!proxy) return "--proxy: " + why;
        // Only the proxy field is replaced, so the hosts from the settings file are kept; if
        // --proxy is given more than once, the last one wins.
        HostSettings settings = hostSettings();
        settings.proxy = std::move(*proxy);
        setHostSettings(settings);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i),
                   args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        --i;
    }
    return std::nullopt;
}

std::shared_ptr<const SiteCatalogue> loadCommandSites() {
    CatalogueLoad load = loadSiteCatalogue(userSiteFolder());
    // A single error discards the whole catalogue, after every error has been printed.
    if (load.errors.empty()) return std::move(load.catalogue);
    for (const SiteDefinitionError& error : load.errors) usageError(error.text());
    return nullptr;
}

std::optional<long> parseMilliseconds(const std::string& text) {
    // At most nine digits caps the value at 999999999, well within long; "0" and "000" pass the
    // digit test and are refused below.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const long ms = std::stol(text);
    if (ms <= 0) return std::nullopt;
    return ms;
}

std::optional<std::int32_t> parseModeCode(const std::string& text) {
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const std::int32_t code = std::stoi(text);
    if (!isSearchMode(code)) return std::nullopt;
    return code;
}

}  // namespace velmora::cli
