# molvex_add_library(<target> SOURCES ... [PUBLIC_LINKS ...] [PRIVATE_LINKS ...])
# Builds one shared deliverable with hidden visibility; the repository root is its
# public include root, so headers are included by folder path ("math/mVPoint.h"). The
# sources see <TARGET>_BUILDING (upper case), which their export macro keys on.
function(molvex_add_library target)
  cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LINKS;PRIVATE_LINKS" ${ARGN})
  add_library(${target} SHARED ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}>)
  string(TOUPPER ${target} upper)
  target_compile_definitions(${target} PRIVATE ${upper}_BUILDING)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_PRIVATE_LINKS})
endfunction()

# Debian's interpreter, whose modules scripts/install-deps installs: a version manager's shim
# that comes first on PATH can take seconds to start and lacks them.
find_program(MOLVEX_PYTHON NAMES python3 HINTS /usr/bin REQUIRED)

# molvex_use_standin(<target>)
# The target starts the local stand-in of the case server (tools/casestandin) with that
# interpreter (tests/common/StandInProcess.h).
function(molvex_use_standin target)
  target_compile_definitions(${target} PRIVATE
    MOLVEX_TEST_STANDIN="${PROJECT_SOURCE_DIR}/tools/casestandin/mvcasestandin.py"
    MOLVEX_TEST_PYTHON="${MOLVEX_PYTHON}")
endfunction()

# molvex_add_test(test_<folder>_<topic> SOURCES ... LINKS ... [BATCH_CASES N] [ALONE REGEX...])
# One GoogleTest executable whose cases run in batches of at most N (default 20) cases to a
# process, so that what they share (an X server, the QApplication, the web engine, a stand-in,
# a suite's set-up) is paid once a batch. ctest still lists, runs and reports each case under
# its own name (tests/common/gtest_batches.py). Cases matching an ALONE pattern run in a
# process of their own: what cannot be reset (a crash, a close, a global) stays alone.
function(molvex_add_test name)
  cmake_parse_arguments(ARG "" "BATCH_CASES" "SOURCES;LINKS;ALONE" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/tests/common/CaseEnvironment.cpp)
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(MOLVEX_SANITIZE)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/SanitizerDefaults.cpp)
  endif()
  if(NOT ARG_BATCH_CASES)
    set(ARG_BATCH_CASES 20)
  endif()
  molvex_batch_tests(${name} ${ARG_BATCH_CASES} "${ARG_ALONE}")
endfunction()

# The cases are listed when ctest starts (as gtest_discover_tests' PRE_TEST mode does), again
# only when the program or the runner changed. Listing starts the program (and, for widget
# tests, an X server): under the sanitizers on a loaded machine that takes far longer than a few
# seconds. A case fails when it runs 300 s; the batch goes on with the cases after it.
function(molvex_batch_tests target batch_cases alone)
  set(script ${PROJECT_SOURCE_DIR}/tests/common/gtest_batches.py)
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_cases.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  set(results ${CMAKE_BINARY_DIR}/Testing/Batches/${target})
  get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()
  set(arguments discover --name ${target} --exe $<TARGET_FILE:${target}> --out ${ctest_file}
      --results ${results} --workdir ${CMAKE_CURRENT_SOURCE_DIR} --batch-cases ${batch_cases}
      --case-limit 300 --discovery-timeout 120
      "--fixtures=$<TARGET_PROPERTY:${target},MOLVEX_TEST_FIXTURES>")
  foreach(pattern ${alone})
    list(APPEND arguments --alone ${pattern})
  endforeach()
  list(APPEND arguments -- ${emulator})
  set(quoted "")
  foreach(argument ${arguments})
    string(APPEND quoted " [==[${argument}]==]")
  endforeach()
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(NOT EXISTS [==[${ctest_file}]==] OR [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${ctest_file}]==]
   OR [==[${script}]==] IS_NEWER_THAN [==[${ctest_file}]==]
   OR [==[${include_file}]==] IS_NEWER_THAN [==[${ctest_file}]==])
  execute_process(COMMAND [==[${MOLVEX_PYTHON}]==] [==[${script}]==]${quoted})
endif()
include([==[${ctest_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
