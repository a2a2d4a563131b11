# The gRPC stack (gRPC, protobuf, abseil, re2, c-ares, upb) as one link item, `korvane_grpc`.
#
# Shared by default. A program whose KORVANE_STATIC_GRPC property is ON links the stack's
# static archives instead (Debian's -dev packages ship them): its fifty-odd shared libraries
# then cost no loading, relocation and symbol binding at each start, which matters for the
# app (a test or a benchmark links the shared stack, which keeps them small). OpenSSL, zlib
# and the C library stay shared. Without every archive the stack is linked shared everywhere.

add_library(korvane_grpc_shared INTERFACE)
target_link_libraries(korvane_grpc_shared INTERFACE protobuf::libprotobuf gRPC::grpc++)
set(KORVANE_GRPC_STATIC_AVAILABLE OFF)
pkg_check_modules(KORVANE_GRPC_PC QUIET grpc++ protobuf)
if(KORVANE_GRPC_PC_FOUND)
  set(_archives "")
  set(_others "")
  set(_missing "")
  foreach(lib IN LISTS KORVANE_GRPC_PC_STATIC_LIBRARIES)
    if(lib MATCHES "^(grpc\\+\\+|grpc|gpr|upb|address_sorting|re2|cares|protobuf|absl_.*)$")
      set(_var "KORVANE_ARCHIVE_${lib}")
      string(MAKE_C_IDENTIFIER "${_var}" _var)
      find_file(${_var} NAMES lib${lib}.a PATHS ${KORVANE_GRPC_PC_STATIC_LIBRARY_DIRS}
                /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH)
      if(${_var})
        list(APPEND _archives ${${_var}})
      else()
        list(APPEND _missing lib${lib}.a)
      endif()
    else()
      list(APPEND _others ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _archives)
  list(REMOVE_DUPLICATES _others)
  if(_archives AND NOT _missing)
    set(KORVANE_GRPC_STATIC_AVAILABLE ON)
    find_package(Threads REQUIRED)
    add_library(korvane_grpc_static INTERFACE)
    # One group: abseil's archives refer to each other in both directions.
    string(JOIN "," _group ${_archives})
    target_link_libraries(korvane_grpc_static INTERFACE
      "$<LINK_GROUP:RESCAN,${_group}>" ${_others} Threads::Threads)
  else()
    message(STATUS "gRPC is linked shared: no static archive for ${_missing}")
  endif()
endif()

add_library(korvane_grpc INTERFACE)
if(KORVANE_GRPC_STATIC_AVAILABLE)
  # Compiling always sees the shared targets' usage (headers, definitions); only the link of
  # a program that asks for it takes the archives.
  target_link_libraries(korvane_grpc INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:KORVANE_STATIC_GRPC>>,korvane_grpc_static,korvane_grpc_shared>")
else()
  target_link_libraries(korvane_grpc INTERFACE korvane_grpc_shared)
endif()
