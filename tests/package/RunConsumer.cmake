# cmake -P script: install, configure and build the consumer, run it on two
# generated scans and check what it prints.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}\n${err}")
  endif()
  set(step_output "${out}" PARENT_SCOPE)
endfunction()

run_step("install" ${CMAKE_COMMAND} --install ${ORVEX_BUILD_DIR} --prefix ${prefix})
set(expected_files lib/cmake/Orvex/OrvexConfig.cmake lib/cmake/Orvex/OrvexTargets.cmake
  include/orvex/ebsd/TSL/AngReader.h include/orvex/ebsd/HKL/CtfReader.h include/orvex/H5Support)
if(ORVEX_TOOL)
  list(APPEND expected_files bin/orvex)
endif()
foreach(f IN LISTS expected_files)
  if(NOT EXISTS ${prefix}/${f})
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# Only the public headers: the library's internal ones stay in the tree.
foreach(f ebsd/EbsdValueScanner.h ebsd/H5SliceReading.h ebsd/H5SliceWriting.h ebsd/H5EbsdVolumeLoading.h
          ebsd/TSL/HKLFamilyH5.h)
  if(EXISTS ${prefix}/include/orvex/${f})
    message(FATAL_ERROR "an internal header is installed: ${f}")
  endif()
endforeach()

run_step("configure" ${CMAKE_COMMAND} -S ${CONSUMER_SOURCE_DIR} -B ${WORK_DIR}/build
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release
  -DCMAKE_C_COMPILER=${CONSUMER_C_COMPILER} -DCMAKE_CXX_COMPILER=${CONSUMER_CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
run_step("build" ${CMAKE_COMMAND} --build ${WORK_DIR}/build)

if(NOT ORVEX_TOOL)
  message(STATUS "consumer built against the library alone")
  return()
endif()
run_step("generate .ang" ${ORVEX_TOOL} generate --format ang --cols 7 --rows 5 --phases 2 ${WORK_DIR}/scan.ang)
run_step("generate .ctf" ${ORVEX_TOOL} generate --format ctf --cols 4 --rows 9 ${WORK_DIR}/scan.ctf)
run_step("consumer" ${WORK_DIR}/build/scan_dims ${WORK_DIR}/scan.ang ${WORK_DIR}/scan.ctf)
foreach(expected "scan.ang: 7 x 5 points, 2 phases" "scan.ctf: 4 x 9 points, 1 phases")
  string(FIND "${step_output}" "${expected}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "consumer output lacks '${expected}':\n${step_output}")
  endif()
endforeach()
message(STATUS "consumer output:\n${step_output}")

# The installed Python module, from the prefix alone.
if(PYTHON)
  run_step("python" ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/${PYTHON_DIR} ${PYTHON} -c
    "import orvex\ns = orvex.read('${WORK_DIR}/scan.ang')\nprint(orvex.__file__, s.shape)")
  string(FIND "${step_output}" "${prefix}/${PYTHON_DIR}/orvex" found_module)
  string(FIND "${step_output}" "(5, 7)" found_shape)
  if(found_module EQUAL -1 OR found_shape EQUAL -1 OR NOT EXISTS ${prefix}/${PYTHON_DIR}/orvex.pyi)
    message(FATAL_ERROR "the installed Python module is not used or reads wrongly:\n${step_output}")
  endif()
  message(STATUS "installed Python module: ${step_output}")
endif()
