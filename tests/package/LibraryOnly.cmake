# cmake -P script: configures and builds the source tree as a library-only
# build (every optional part off, the tool's packages hidden from CMake),
# then installs it and builds the consumer against the installed package.
set(build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
endfunction()

set(launcher "")
if(LAUNCHER)
  set(launcher -DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER} -DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER})
endif()
run_step("configure" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${build} -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} ${launcher}
  -DORVEX_BUILD_TOOL=OFF -DORVEX_BUILD_TESTS=OFF -DORVEX_BUILD_BENCHMARKS=OFF
  -DCMAKE_DISABLE_FIND_PACKAGE_ParaView=ON -DCMAKE_DISABLE_FIND_PACKAGE_pybind11=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_CLI11=ON -DCMAKE_DISABLE_FIND_PACKAGE_nlohmann_json=ON
  -DCMAKE_DISABLE_FIND_PACKAGE_Freetype=ON -DCMAKE_DISABLE_FIND_PACKAGE_Fontconfig=ON)
run_step("build" ${CMAKE_COMMAND} --build ${build} -j4)
if(EXISTS ${build}/bin/orvex)
  message(FATAL_ERROR "a library-only build built the tool")
endif()
run_step("consumer" ${CMAKE_COMMAND} -DORVEX_BUILD_DIR=${build} -DCONSUMER_SOURCE_DIR=${CONSUMER_SOURCE_DIR}
  -DWORK_DIR=${WORK_DIR}/consumer -DCONSUMER_C_COMPILER=${C_COMPILER} -DCONSUMER_CXX_COMPILER=${CXX_COMPILER}
  -P ${RUN_CONSUMER})
