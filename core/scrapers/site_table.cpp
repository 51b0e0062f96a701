/*
 * Holds the 23 site descriptors in a fixed array whose position is the site index, and serves them
 * by index with a range check. The built-in patterns are all compiled together, from their UTF-8
 * source converted to GBK, on the first call to builtInSitePattern. After that first call, every
 * later call shares the same compiled objects.
 */
#include "core/scrapers/site_table.h"

#include <array>
#include <stdexcept>
#include <string>

#include "core/scrapers/sites/site_list.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// Position N is site N and must match each scraper's own index, e.g. kankan at 9, kuaibo3444 at
// 13, diemin at 15, fangfang at 18.
const std::array<const SiteDescriptor*, kSiteCount> kTable = {
    &sites::xunbo,      &sites::shuangshi, &sites::pps,          &sites::wole,     &sites::qiyi,
    &sites::tudou,      &sites::sohu,      &sites::letv,         &sites::youku,    &sites::kankan,
    &sites::ku6,        &sites::pptv,      &sites::m1905,        &sites::kuaibo3444, &sites::kuaiboSearch,
    &sites::diemin,     &sites::dytt,      &sites::piaohua,      &sites::fangfang, &sites::shenghuo3g,
    &sites::mobile7060, &sites::zhuzhu,    &sites::mtvHd,
};

}  // namespace

int siteCount() {
    return kSiteCount;
}

const SiteDescriptor& siteDescriptor(int index) {
    // Negative and too-large indices throw std::out_of_range naming the index, e.g. "no site 23".
    if (index < 0 || index >= kSiteCount) throw std::out_of_range("no site " + std::to_string(index));
    return *kTable[static_cast<std::size_t>(index)];
}

std::shared_ptr<const CompiledPattern> builtInSitePattern(int index) {
    // A function-local static, built once on the first call; if a compile throws, the static stays
    // unbuilt and the next call tries again.
    static const auto compiled = [] {
        std::array<std::shared_ptr<const CompiledPattern>, kSiteCount> all;
        for (int i = 0; i < kSiteCount; ++i)
            all[static_cast<std::size_t>(i)] = CompiledPattern::compile(gbk(kTable[static_cast<std::size_t>(i)]->patternUtf8));
        return all;
    }();
    // at() throws std::out_of_range for an index outside 0 to 22.
    return compiled.at(static_cast<std::size_t>(index));
}

}  // namespace velmora
