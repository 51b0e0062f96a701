# The Debian package: `cpack -G DEB` in the build folder writes
# velmora_<version>-<release>_<arch>.deb from the install set.
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "search film, video and music sites for a title")
# One quoted text: CMake would read a ";" in it as a list separator.
set(CPACK_PACKAGE_DESCRIPTION "Velmora searches Chinese video, film and music websites for a title that
the user types and lists what it finds, site by site, while the search
runs. Rows of two film sites open in an advert-free player window, and a
DJ window browses and plays a dance-music catalogue.

The package holds the desktop program velmora and the command-line tool
velmora-cli, which searches, checks that the sites still answer, and
fetches pages for scripts.")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <maintainers@velmora.example>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION video)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE https://www.velmora.example/)
# Libraries from dpkg-shlibdeps; what is loaded at run time and so escapes
# it is named by hand: libcurl, which both programs open on their first
# request, and the GStreamer elements behind Qt Multimedia's player (http
# sources are in -good).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libcurl4")
if(VELMORA_BUILD_GUI)
  string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", gstreamer1.0-plugins-base, gstreamer1.0-plugins-good")
  # Chinese text needs a CJK font; rows open in the browser through xdg-open.
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-wqy-microhei | fonts-noto-cjk, xdg-utils")
endif()

include(CPack)
