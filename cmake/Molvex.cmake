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

# molvex_add_test(test_<folder>_<topic> SOURCES ... LINKS ...)
# One GoogleTest executable; each test case becomes one ctest entry, named by its case name
# (parameterised suites give theirs through a name generator) rather than by its value.
function(molvex_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LINKS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LINKS} GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(MOLVEX_SANITIZE)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/common/SanitizerDefaults.cpp)
  endif()
  # A hung test fails after five minutes instead of holding the whole run. Listing the cases
  # starts the program (and, for widget tests, an X server): under the sanitizers on a loaded
  # machine that takes far longer than CMake's 5 s default, and a listing cut short runs nothing.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                       NO_PRETTY_VALUES NO_PRETTY_TYPES
                       WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                       PROPERTIES TIMEOUT 300)
endfunction()
