# The one rule for a target's sources: every .cpp and .h file of the given
# folders (relative to the calling CMakeLists.txt), found again whenever a
# file is added or removed. Test programs are the exception: several share
# a folder, so each names its own files.
function(velmora_glob_sources out)
  set(found)
  foreach(dir ${ARGN})
    file(GLOB_RECURSE files CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND found ${files})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
