# SQLite as one link item, `korvane_sqlite`, for SQLiteCpp and our own calls alike.
#
# A program whose KORVANE_STATIC_DEPS property is ON (cmake/GrpcLink.cmake) links Debian's
# static archive: one shared library fewer to load and bind at each start. Tests, tools and
# benchmarks link the shared library; so does everything when the archive is missing.

find_package(Threads REQUIRED)
find_file(KORVANE_ARCHIVE_sqlite3 NAMES libsqlite3.a
          PATHS ${SQLITE3_LIBRARY_DIRS} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH)
add_library(korvane_sqlite INTERFACE)
if(KORVANE_ARCHIVE_sqlite3)
  set(_static "$<BOOL:$<TARGET_PROPERTY:KORVANE_STATIC_DEPS>>")
  target_include_directories(korvane_sqlite INTERFACE ${SQLITE3_INCLUDE_DIRS})
  target_link_libraries(korvane_sqlite INTERFACE
    "$<${_static}:${KORVANE_ARCHIVE_sqlite3}>" "$<$<NOT:${_static}>:PkgConfig::SQLITE3>"
    m ${CMAKE_DL_LIBS} Threads::Threads)
else()
  message(STATUS "SQLite is linked shared: no libsqlite3.a")
  target_link_libraries(korvane_sqlite INTERFACE PkgConfig::SQLITE3)
endif()
# SQLiteCpp's package names the shared library itself; it links ours instead.
set_property(TARGET SQLiteCpp PROPERTY INTERFACE_LINK_LIBRARIES
             korvane_sqlite Threads::Threads ${CMAKE_DL_LIBS})
