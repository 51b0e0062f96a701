/*
 * Supplies, for each of the two film sites, the markers that bound the player stretch of a play
 * page, the replacements that make its site-relative addresses absolute or strip advertising, and
 * the head written above the stretch. filmSiteBaseAddress reads the host from the current host
 * settings. filmSiteTable then builds a fresh table with that base spliced into the addresses, on
 * every call.
 */
#include "core/playerpage/film_site.h"

#include <initializer_list>

#include "core/settings/host_settings.h"
#include "core/text/codepage.h"

namespace velmora {

namespace {

// The system identifier and namespace name that W3C publishes for
// XHTML 1.0 Transitional.
constexpr const char* kXhtmlDoctype =
    "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Transitional//EN\" "
    "\"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">";
// Used as the xmlns attribute of the html element in both heads.
constexpr const char* kXhtmlNamespace = "http://www.w3.org/1999/xhtml";

// Lines joined by CR LF, with no line end after the last, so the cut
// stretch follows the head directly.
Text joinLines(std::initializer_list<Text> lines) {
    Text out;
    bool first = true;
    for (const Text& line : lines) {
        // The separator goes before every line but the first, e.g. a, b and c give a CR LF b CR LF
        // c.
        if (!first) out += "\r\n";
        out += line;
        first = false;
    }
    return out;
}

FilmSiteTable xunboTable(const Text& base) {
    FilmSiteTable t;
    // The stretch begins at this element and ends just before the first getVideoHit script found
    // from the start marker on.
    t.startMarker = "<div class=\"rightsideBar fl\">";
    t.endMarker = "<script>getVideoHit";
    // The first three pairs prefix site-relative play links, scripts and an image with base; the
    // fourth deletes an embedded advertising frame. cutPlayerStretch applies them in this order.
    t.fixUps = {
        {"href='/play", "href='" + base + "/play"},
        {"/js/", base + "/js/"},
        {"/pl.gif", base + "/pl.gif"},
        {"<iframe src=\"/baiduad/468-60.html\" marginheight=\"0\" marginwidth=\"0\" frameborder=\"0\" "
         "scrolling=\"no\" style=\"width:468px;height:60px;\"></iframe>",
         ""},
    };
    // The head declares gb2312, matching the GBK title built with gbk(). It ends inside an opened
    // topnav div, so the stretch continues within it.
    t.pageHead = joinLines({
        kXhtmlDoctype,
        Text("<html xmlns=\"") + kXhtmlNamespace + "\" >",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />",
        "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=7\" />",
        gbk("<title>迅播影院</title>"),
        "<link rel=\"stylesheet\" href=\"" + base +
            "/template/xunbocc2013nocdn/images/css/xunbo.css\" media=\"screen\" type=\"text/css\" />",
        "<link rel=\"stylesheet\" href=\"" + base +
            "/template/xunbocc2013nocdn/images/css/xstyle.css\" media=\"screen\" type=\"text/css\" />",
        "<script>var sitePath='';</script>",
        "<script src=\"" + base + "/js/common.js\"></script>",
        "<script src=\"" + base + "/js/function.js\"></script>",
        "<script type=\"text/javascript\" src=\"" + base + "/js/function-1.0.2.js\"></script>",
        "</head>",
        "<body>",
        "<div class=\"topnav cb wrap bSd\">",
    });
    return t;
}

FilmSiteTable shuangshiTable(const Text& base) {
    FilmSiteTable t;
    // The stretch runs from the biaoti div up to, but not including, the first </center> after it;
    // the head ends with an open center element.
    t.startMarker = "<div class=\"biaoti\">";
    t.endMarker = "</center>";
    t.fixUps = {
        {"/video/", base + "/video/"},
        // The tail of the address of the advertising script the pages load.
        {"ui/c.js", "123.js"},
    };
    t.pageHead = joinLines({
        kXhtmlDoctype,
        Text("<html xmlns=\"") + kXhtmlNamespace + "\">",
        "<head>",
        "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\" />",
        "<meta http-equiv=\"X-UA-Compatible\" content=\"IE=EmulateIE7\" />",
        gbk("<title>双视影院</title>"),
        "<link href=\"" + base + "/css/specials.css\" rel=\"stylesheet\" type=\"text/css\" />",
        "<script type=\"text/javascript\" src=\"" + base + "/js/common.js\"></script>",
        "</head>",
        "<body>",
        "<center>",
    });
    return t;
}

}  // namespace

Text filmSiteBaseAddress(FilmSite site) {
    HostSettings settings = hostSettings();
    // Xunbo takes the first entry of the site hosts and Shuangshi its own host setting; the
    // settings are read afresh on each call.
    return baseAddress(site == FilmSite::Xunbo ? settings.site[0] : settings.shuangshiFilmHost);
}

FilmSiteTable filmSiteTable(FilmSite site, const Text& base) {
    // Any value other than Xunbo gets the Shuangshi table.
    return site == FilmSite::Xunbo ? xunboTable(base) : shuangshiTable(base);
}


}  // namespace velmora
