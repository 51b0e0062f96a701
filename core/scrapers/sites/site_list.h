// The descriptor each site file defines, in table order.
#pragma once

#include "core/scrapers/site_descriptor.h"

namespace velmora::sites {

// Namespace-scope const objects have internal linkage unless declared extern, so each site file
// has to include this header for its constinit definition to be reachable here; constinit also
// makes every descriptor initialised before any dynamic initialisation runs.
extern const SiteDescriptor xunbo;
// Among the descriptors in these files, only shuangshi sets filmSite.
extern const SiteDescriptor shuangshi;
extern const SiteDescriptor pps;
extern const SiteDescriptor wole;
extern const SiteDescriptor qiyi;
extern const SiteDescriptor tudou;
extern const SiteDescriptor sohu;
extern const SiteDescriptor letv;
extern const SiteDescriptor youku;
extern const SiteDescriptor kankan;
extern const SiteDescriptor ku6;
extern const SiteDescriptor pptv;
extern const SiteDescriptor m1905;
extern const SiteDescriptor kuaibo3444;
extern const SiteDescriptor kuaiboSearch;
extern const SiteDescriptor diemin;
extern const SiteDescriptor dytt;
extern const SiteDescriptor piaohua;
extern const SiteDescriptor fangfang;
extern const SiteDescriptor shenghuo3g;
extern const SiteDescriptor mobile7060;
extern const SiteDescriptor zhuzhu;
extern const SiteDescriptor mtvHd;

}  // namespace velmora::sites
