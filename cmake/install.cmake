# `cmake --install`: the public headers, the static library with a CMake
# package (find_package(wendlow) gives wendlow::wendlow) and a pkg-config
# file, the programs, and the shipped translation table.
include(CMakePackageConfigHelpers)

set(WENDLOW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/wendlow)

# Only what wendlow/wendlow.h includes; the rest stays inside the library.
install(FILES ${CMAKE_SOURCE_DIR}/wendlow/wendlow.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wendlow)
install(FILES ${CMAKE_SOURCE_DIR}/wendlow/base/error.h
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/wendlow/base)

install(TARGETS wendlow EXPORT wendlowTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT wendlowTargets NAMESPACE wendlow:: DESTINATION ${WENDLOW_CMAKE_DIR})
configure_package_config_file(${CMAKE_SOURCE_DIR}/cmake/wendlowConfig.cmake.in
                              ${CMAKE_BINARY_DIR}/wendlowConfig.cmake
                              INSTALL_DESTINATION ${WENDLOW_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/wendlowConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_BINARY_DIR}/wendlowConfig.cmake ${CMAKE_BINARY_DIR}/wendlowConfigVersion.cmake
        DESTINATION ${WENDLOW_CMAKE_DIR})

# The .pc file finds the prefix from its own place, so the tree can move.
file(RELATIVE_PATH WENDLOW_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" WENDLOW_PC_TO_PREFIX "${WENDLOW_PC_TO_PREFIX}")
configure_file(${CMAKE_SOURCE_DIR}/cmake/wendlow.pc.in ${CMAKE_BINARY_DIR}/wendlow.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/wendlow.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS wendlow-server RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET wendlow-cli)
  install(PROGRAMS $<TARGET_FILE:wendlow-cli> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME wendlow)
endif()

set(WENDLOW_SHIPPED_TABLE ${CMAKE_SOURCE_DIR}/data/gliffyTranslation.properties)
if(EXISTS ${WENDLOW_SHIPPED_TABLE})
  install(FILES ${WENDLOW_SHIPPED_TABLE} DESTINATION ${CMAKE_INSTALL_DATADIR}/wendlow)
endif()
