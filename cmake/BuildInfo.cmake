# Version, build number and source revision, regenerated on every build so the
# binary always names the commit it was built from.
set(KORVANE_BUILD_INFO_H ${CMAKE_BINARY_DIR}/generated/build_info.h)
add_custom_target(korvane_build_info_gen
  COMMAND ${CMAKE_COMMAND}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DOUTPUT=${KORVANE_BUILD_INFO_H}
    -DVERSION=${PROJECT_VERSION}
    -P ${CMAKE_SOURCE_DIR}/cmake/WriteBuildInfo.cmake
  BYPRODUCTS ${KORVANE_BUILD_INFO_H}
  COMMENT "Writing build information")
add_library(korvane_build_info INTERFACE)
add_dependencies(korvane_build_info korvane_build_info_gen)
target_include_directories(korvane_build_info INTERFACE ${CMAKE_BINARY_DIR}/generated)
