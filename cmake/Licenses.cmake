# The licence list the app shows, share/korvane/licenses.json, written by scripts/gen-licenses
# from what the program contains: the libraries the app, the browser-engine and keychain
# modules and the caption library need (readelf -d), libmpv and the QR encoder (opened at run
# time), the static archives the app links (cmake/GrpcLink.cmake, cmake/SqliteLink.cmake) and
# the bundled fonts. A file that belongs to no installed package fails the build.

find_file(KORVANE_LICENSE_MPV NAMES libmpv.so.2 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
          NO_DEFAULT_PATH)
find_file(KORVANE_LICENSE_QRENCODE NAMES libqrencode.so.4 PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
          NO_DEFAULT_PATH)
find_file(KORVANE_LICENSE_SQLITECPP NAMES libSQLiteCpp.a libSQLiteCpp.so
          PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH)
set(_licence_args
  --binary $<TARGET_FILE:korvane>
  --binary $<TARGET_FILE:korvane_web_engine>
  --binary $<TARGET_FILE:korvane_keychain>
  --binary $<TARGET_FILE:vosketa>
  --package fonts-vlgothic)
set(_licence_files ${KORVANE_LICENSE_MPV} ${KORVANE_LICENSE_QRENCODE} ${KORVANE_LICENSE_SQLITECPP} ${KORVANE_GRPC_ARCHIVES}
    ${KORVANE_ARCHIVE_sqlite3} ${KORVANE_ARCHIVE_ssl} ${KORVANE_ARCHIVE_crypto})
list(REMOVE_DUPLICATES _licence_files)
foreach(f IN LISTS _licence_files)
  if(f)
    list(APPEND _licence_args --file ${f})
  endif()
endforeach()
set(KORVANE_LICENSES_JSON ${CMAKE_BINARY_DIR}/share/korvane/licenses.json)
add_custom_command(
  OUTPUT ${KORVANE_LICENSES_JSON}
  COMMAND python3 ${CMAKE_SOURCE_DIR}/scripts/gen-licenses --out ${KORVANE_LICENSES_JSON}
          ${_licence_args}
  DEPENDS korvane korvane_web_engine korvane_keychain vosketa ${CMAKE_SOURCE_DIR}/scripts/gen-licenses
  COMMENT "Writing the licence list"
  VERBATIM)
add_custom_target(korvane_licenses ALL DEPENDS ${KORVANE_LICENSES_JSON})
