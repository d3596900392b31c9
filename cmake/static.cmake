# WENDLOW_STATIC: every executable linked fully static (glibc, libstdc++,
# libgcc, RE2), so it runs in an image that holds nothing but itself.
option(WENDLOW_STATIC "Link the executables fully static" OFF)
if(WENDLOW_STATIC)
  if(WENDLOW_SANITIZE)
    message(FATAL_ERROR "WENDLOW_STATIC and WENDLOW_SANITIZE cannot be combined")
  endif()
  # Static archives wherever a library is looked up by name.
  set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
  set(PKG_CONFIG_USE_STATIC_LIBS ON)
  add_link_options(-static)
endif()
