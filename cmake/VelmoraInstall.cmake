# What `cmake --install` puts where (GNU directories under the prefix):
#   bin/velmora, bin/velmora-cli
#   lib/velmora/velmora-web.so: the desktop program's web and media windows,
#     which it opens after its first frame
#   share/applications/io.velmora.Velmora.desktop
#   share/metainfo/io.velmora.Velmora.metainfo.xml
#   share/icons/hicolor/{16x16..256x256,scalable}/apps/velmora.{png,svg}
#   share/man/man1/velmora.1.gz, velmora-cli.1.gz
#   share/man/man5/velmora-sites.5.gz
#   share/velmora/sites/<id>.toml, <id>.html: the built-in site definitions
#     (compiled into both programs) and their saved pages, to copy from
#   share/doc/velmora/copyright, changelog.Debian.gz
# Nothing else is read back by the programs at run time: the window icon
# is compiled into velmora_gui_base from the same pictures, the site definitions
# into velmora_core.
include(GNUInstallDirs)

# Directories created by an install are 0755 whatever the umask, as a
# package wants them.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

set(VELMORA_DATA_DIR ${PROJECT_SOURCE_DIR}/data)
set(VELMORA_APP_ID io.velmora.Velmora)
set(VELMORA_ICON_SIZES 16 22 24 32 48 64 128 256)

# Manual pages and the Debian changelog go out compressed, reproducibly
# (-n: no name or time stamp in the header).
find_program(VELMORA_GZIP gzip REQUIRED)
function(velmora_gzip_file source output)
  get_filename_component(plain ${output} NAME_WLE)
  get_filename_component(dir ${output} DIRECTORY)
  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${dir}/${plain}
    COMMAND ${VELMORA_GZIP} -9nf ${dir}/${plain}
    DEPENDS ${source}
    VERBATIM)
endfunction()

set(VELMORA_MAN_PAGES velmora-cli)
if(VELMORA_BUILD_GUI)
  list(APPEND VELMORA_MAN_PAGES velmora)
endif()
set(compressed)
foreach(page ${VELMORA_MAN_PAGES})
  velmora_gzip_file(${VELMORA_DATA_DIR}/man/${page}.1 ${PROJECT_BINARY_DIR}/data/man/${page}.1.gz)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/data/man/${page}.1.gz)
endforeach()
velmora_gzip_file(${VELMORA_DATA_DIR}/man/velmora-sites.5 ${PROJECT_BINARY_DIR}/data/man/velmora-sites.5.gz)
velmora_gzip_file(${VELMORA_DATA_DIR}/debian/changelog ${PROJECT_BINARY_DIR}/data/doc/changelog.Debian.gz)
add_custom_target(velmora_install_data ALL DEPENDS ${compressed} ${PROJECT_BINARY_DIR}/data/man/velmora-sites.5.gz
  ${PROJECT_BINARY_DIR}/data/doc/changelog.Debian.gz)

install(TARGETS velmora-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_BINARY_DIR}/data/man/velmora-sites.5.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man5)
install(DIRECTORY ${VELMORA_DATA_DIR}/sites/ DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/velmora/sites
  FILES_MATCHING PATTERN *.toml PATTERN *.html)
install(FILES ${VELMORA_DATA_DIR}/debian/copyright ${PROJECT_BINARY_DIR}/data/doc/changelog.Debian.gz
  DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/velmora)

if(VELMORA_BUILD_GUI)
  install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A private module, opened by the program alone: not executable, as
  # shared objects go in a package.
  install(TARGETS velmora_web LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}/velmora
    PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  install(FILES ${VELMORA_DATA_DIR}/${VELMORA_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications)
  install(FILES ${VELMORA_DATA_DIR}/${VELMORA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/metainfo)
  install(DIRECTORY ${VELMORA_DATA_DIR}/icons/hicolor DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons
    FILES_MATCHING PATTERN velmora.png PATTERN velmora.svg)

  # The windows' icon: the theme's PNGs, compiled in as
  # :/velmora/icons/<N>x<N>/apps/velmora.png.
  set(icon_files)
  foreach(size ${VELMORA_ICON_SIZES})
    list(APPEND icon_files ${VELMORA_DATA_DIR}/icons/hicolor/${size}x${size}/apps/velmora.png)
  endforeach()
  qt_add_resources(velmora_gui_base velmora_program_icon
    PREFIX /velmora/icons BASE ${VELMORA_DATA_DIR}/icons/hicolor FILES ${icon_files})
endif()
