// The user's changes to the catalogue, kept as files of the user's site
// folder: switching a site on or off, a copy or a repair of a definition
// with the page that proves it, and taking a user's file away. Every file
// is written whole or not at all; the next catalogue load sees the change.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/sites/site_catalogue.h"

namespace velmora {

// The TOML text that defines `site`: the built-in file as shipped, or the
// user's file; nothing (and `why`) when that file cannot be read.
std::optional<std::string> siteDefinitionText(const CatalogueSite& site, std::string* why = nullptr);

// The page the definition's test names, as saved: the built-in's compiled
// page, or the file beside the user's definition; empty when there is none.
std::string siteSavedPage(const CatalogueSite& site);

// `text` with its top-level "enabled" set to `enabled`, written in place of
// the line that sets it, or as a new first key; comments and every other
// line stay as they are.
std::string withEnabled(std::string_view text, bool enabled);

// Switches `site` on or off in `folder` (the user's site folder): a
// built-in without a file of the user's gets, or loses, a file that says
// only "enabled = false"; a user's definition has its "enabled" key set.
// False, with `error`, when a file could not be written or removed, or
// when `folder` holds a file of that name that is not the site's.
bool switchSite(const std::string& folder, const CatalogueSite& site, bool on, std::string* error);

// Removes the user's file of `site` and the saved page beside it that
// carries its id. A built-in is never removed (false, with `error`): it
// can be switched off instead.
bool removeUserSite(const CatalogueSite& site, std::string* error);

// An id for a copy of `base` that no site of `catalogue` and no file of
// `folder` has: "youku-2", "youku-3", ...
std::string freeSiteId(const SiteCatalogue& catalogue, const std::string& folder, std::string_view base);

// What a definition's test records: the keyword its page was fetched
// for, the page, and the rows the definition gives on it (GBK).
struct SiteSample {
    Text keyword;
    std::string page;
    std::vector<SiteRow> rows;
};

// `text` (a definition) with its [test] table naming `pageFile` (a name
// beside the definition), the sample's keyword, its row count and first
// row; nothing, with `error`, when `text` is not TOML. Comments of the
// text do not survive: it is written anew.
std::optional<std::string> withSiteTest(std::string_view text, const SiteSample& sample,
                                        const std::string& pageFile, std::string* error);

// Writes `text` as `folder`/<id>.toml, and, when `sample` is given, its
// page as <id>.html beside it with the [test] table naming it, after
// checking that the result reads as a definition. False, with `error`
// ("file:line:column: ..." for a definition that does not read), when
// nothing was written.
bool saveUserSite(const std::string& folder, const std::string& id, std::string_view text,
                  const SiteSample* sample, std::string* error);

}  // namespace velmora
