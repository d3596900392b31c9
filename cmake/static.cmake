# WENDLOW_STATIC: every executable linked fully static (glibc, libstdc++,
# libgcc, RE2, simdjson), so it runs in an image that holds nothing but itself.
option(WENDLOW_STATIC "Link the executables fully static" OFF)
set(WENDLOW_SIMDJSON_SOURCE "" CACHE PATH
    "Folder with simdjson.cpp and simdjson.h, compiled in for a static build")
if(WENDLOW_STATIC)
  if(WENDLOW_SANITIZE)
    message(FATAL_ERROR "WENDLOW_STATIC and WENDLOW_SANITIZE cannot be combined")
  endif()
  # Static archives wherever a library is looked up by name.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  set(PKG_CONFIG_USE_STATIC_LIBS ON)
  add_link_options(-static)
  # Debian ships simdjson as a shared object only: its source is compiled in,
  # under the name its package's CMake files would give, which then stand aside.
  if(NOT WENDLOW_SIMDJSON_SOURCE)
    message(FATAL_ERROR "WENDLOW_STATIC needs WENDLOW_SIMDJSON_SOURCE (scripts/fetch_static_sources.sh)")
  endif()
  # An imported target, as the package's own is, so that the exported
  # targets name it and not the archive built here.
  add_library(wendlow_simdjson STATIC ${WENDLOW_SIMDJSON_SOURCE}/simdjson.cpp)
  target_include_directories(wendlow_simdjson SYSTEM PRIVATE ${WENDLOW_SIMDJSON_SOURCE})
  target_compile_options(wendlow_simdjson PRIVATE -w)
  set_target_properties(wendlow_simdjson PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simdjson)
  add_library(simdjson::simdjson STATIC IMPORTED GLOBAL)
  set_target_properties(simdjson::simdjson PROPERTIES
    IMPORTED_LOCATION ${CMAKE_BINARY_DIR}/simdjson/libwendlow_simdjson.a
    INTERFACE_INCLUDE_DIRECTORIES ${WENDLOW_SIMDJSON_SOURCE})
  add_dependencies(simdjson::simdjson wendlow_simdjson)
endif()
