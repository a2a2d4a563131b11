# The gRPC stack (gRPC, protobuf, abseil, re2, c-ares, upb) as one link item, `korvane_grpc`,
# and OpenSSL, which gRPC's TLS and our own code both call, as another, `korvane_openssl`.
#
# Shared by default. A program whose KORVANE_STATIC_DEPS property is ON links the static
# archives instead (Debian's -dev packages ship them): their shared libraries then cost no
# loading, relocation and symbol binding at each start, which matters for the app (a test or
# a benchmark links the shared ones, which keeps them small); libcrypto alone binds over three
# thousand symbols at load. zlib and the C library stay shared. Without every archive of the
# stack it is linked shared everywhere; OpenSSL is static only with the stack, in its group.
#
# Qt Network opens its own TLS backend, with the shared OpenSSL, only for an HTTPS request;
# that copy keeps its own state and never sees the program's, which exports no symbols.

find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto SSL)
find_file(KORVANE_ARCHIVE_ssl NAMES libssl.a PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
          NO_DEFAULT_PATH)
find_file(KORVANE_ARCHIVE_crypto NAMES libcrypto.a PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}
          NO_DEFAULT_PATH)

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
    elseif(lib MATCHES "^(ssl|crypto)$" AND KORVANE_ARCHIVE_ssl AND KORVANE_ARCHIVE_crypto)
      list(APPEND _archives ${KORVANE_ARCHIVE_${lib}})
    else()
      list(APPEND _others ${lib})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES _archives)
  list(REMOVE_DUPLICATES _others)
  if(_archives AND NOT _missing)
    set(KORVANE_GRPC_STATIC_AVAILABLE ON)
    # The licence list names what they contain (cmake/Licenses.cmake).
    set(KORVANE_GRPC_ARCHIVES ${_archives})
    find_package(Threads REQUIRED)
    add_library(korvane_grpc_static INTERFACE)
    # One group: abseil's archives refer to each other in both directions.
    string(JOIN "," _group ${_archives})
    target_link_libraries(korvane_grpc_static INTERFACE
      "$<LINK_GROUP:RESCAN,${_group}>" ${_others} ${CMAKE_DL_LIBS} Threads::Threads)
  else()
    message(STATUS "gRPC is linked shared: no static archive for ${_missing}")
  endif()
endif()

add_library(korvane_grpc INTERFACE)
if(KORVANE_GRPC_STATIC_AVAILABLE)
  # Compiling always sees the shared targets' usage (headers, definitions); only the link of
  # a program that asks for it takes the archives.
  target_link_libraries(korvane_grpc INTERFACE
    "$<IF:$<BOOL:$<TARGET_PROPERTY:KORVANE_STATIC_DEPS>>,korvane_grpc_static,korvane_grpc_shared>")
else()
  target_link_libraries(korvane_grpc INTERFACE korvane_grpc_shared)
endif()

# Our own calls into OpenSSL link the same copy as gRPC's: the group above where the program
# links the stack statically with OpenSSL in it, the shared libraries otherwise.
add_library(korvane_openssl INTERFACE)
target_link_libraries(korvane_openssl INTERFACE OpenSSL::Crypto OpenSSL::SSL)
if(KORVANE_GRPC_STATIC_AVAILABLE AND KORVANE_ARCHIVE_ssl AND KORVANE_ARCHIVE_crypto)
  set(_static "$<BOOL:$<TARGET_PROPERTY:KORVANE_STATIC_DEPS>>")
  set_target_properties(korvane_openssl PROPERTIES INTERFACE_LINK_LIBRARIES
    "$<${_static}:korvane_grpc_static>;$<$<NOT:${_static}>:OpenSSL::Crypto>;$<$<NOT:${_static}>:OpenSSL::SSL>")
  # Compiling still sees the headers.
  target_include_directories(korvane_openssl INTERFACE ${OPENSSL_INCLUDE_DIR})
endif()
