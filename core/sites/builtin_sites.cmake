# The built-in site definitions (data/sites/<id>.toml), in the site table's
# order, compiled into velmora_core as byte arrays with the saved page each
# one's test replays (under 1 KB each): no file is read at run time, and
# "velmora-cli check --offline" needs nothing beside the binary.
set(VELMORA_BUILTIN_SITES
  xunbo shuangshi pps wole qiyi tudou sohu letv youku kankan ku6 pptv m1905
  kuaibo3444 kuaibo-search diemin dytt piaohua fangfang shenghuo3g mobile7060 zhuzhu mtv-hd)

set(site_files)
foreach(id ${VELMORA_BUILTIN_SITES})
  list(APPEND site_files ${PROJECT_SOURCE_DIR}/data/sites/${id}.toml ${PROJECT_SOURCE_DIR}/data/sites/${id}.html)
endforeach()
string(JOIN "," site_ids ${VELMORA_BUILTIN_SITES})
set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated/builtin_site_files.cpp)
add_custom_command(OUTPUT ${generated}
  COMMAND ${CMAKE_COMMAND} -DOUTPUT=${generated} -DDIR=${PROJECT_SOURCE_DIR}/data/sites -DIDS=${site_ids}
    -P ${CMAKE_CURRENT_SOURCE_DIR}/sites/embed_site_files.cmake
  DEPENDS ${site_files} ${CMAKE_CURRENT_SOURCE_DIR}/sites/embed_site_files.cmake
  COMMENT "Compiling in the built-in site definitions"
  VERBATIM)
target_sources(velmora_core PRIVATE ${generated})

# toml++ is used header-only, so the programs need no library of it.
find_path(VELMORA_TOMLPP_INCLUDE toml++/toml.h REQUIRED)
target_include_directories(velmora_core PRIVATE ${VELMORA_TOMLPP_INCLUDE})
