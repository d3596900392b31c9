# Installs the build tree BUILD_DIR into a fresh prefix under WORK_DIR, then
# builds tests/install/consumer against it twice, once with find_package and
# once with pkg-config, and runs both programs.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE_DIR=... -DCXX=... [-DWITH_CLI=1]
#         -P install_test.cmake

foreach(var BUILD_DIR WORK_DIR SOURCE_DIR CXX)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} is not set")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

function(expect_consumer_output label text)
  foreach(piece
      "xml: <mxfile><diagram name=\"Installed\"><mxGraphModel "
      "</root></mxGraphModel></diagram></mxfile>\n"
      "\nrefused: "
      "\ntable: missing\n")
    string(FIND "${text}" "${piece}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "${label}: the output lacks \"${piece}\":\n${text}")
    endif()
  endforeach()
  message(STATUS "${label}: ran")
endfunction()

set(prefix ${WORK_DIR}/prefix)
file(REMOVE_RECURSE ${WORK_DIR})
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The public header and what it includes, nothing more of the sources.
file(GLOB_RECURSE headers RELATIVE ${prefix}/include ${prefix}/include/*)
list(SORT headers)
if(NOT headers STREQUAL "wendlow/base/error.h;wendlow/wendlow.h")
  message(FATAL_ERROR "installed headers: ${headers}")
endif()
set(programs bin/wendlow-server)
if(WITH_CLI)
  list(APPEND programs bin/wendlow)
endif()
foreach(file ${programs})
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "not installed: ${file}")
  endif()
endforeach()
if(EXISTS ${SOURCE_DIR}/data/gliffyTranslation.properties)
  file(GLOB_RECURSE table ${prefix}/share/wendlow/gliffyTranslation.properties)
  if(NOT table)
    message(FATAL_ERROR "the shipped translation table is not installed")
  endif()
endif()

# find_package, from a build of its own.
set(consumer ${SOURCE_DIR}/tests/install/consumer)
run(${CMAKE_COMMAND} -S ${consumer} -B ${WORK_DIR}/with-cmake -G Ninja
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_COMPILER=${CXX} -DCMAKE_PREFIX_PATH=${prefix})
run(${CMAKE_COMMAND} --build ${WORK_DIR}/with-cmake)
run(${WORK_DIR}/with-cmake/consumer)
expect_consumer_output("find_package(wendlow)" "${run_output}")

# pkg-config, with the compiler called by hand.
set(ENV{PKG_CONFIG_PATH} "")
file(GLOB_RECURSE pc_file ${prefix}/*/wendlow.pc)
if(NOT pc_file)
  message(FATAL_ERROR "no wendlow.pc installed")
endif()
get_filename_component(pc_dir ${pc_file} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
run(pkg-config --cflags --libs wendlow)
string(STRIP "${run_output}" flags)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(${CXX} -std=c++23 ${consumer}/main.cpp -o ${WORK_DIR}/with-pkg-config ${flags})
run(${WORK_DIR}/with-pkg-config)
expect_consumer_output("pkg-config wendlow" "${run_output}")
