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
include(${CMAKE_CURRENT_LIST_DIR}/MolvexBatches.cmake)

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

