# molvex_batch_tests(<target> <batch_cases> "<alone patterns>")
# Gives ctest one test per case of the GoogleTest program <target> and one batch test per
# <batch_cases> of them (tests/common/gtest_batches.py). The cases are listed when ctest starts
# (as gtest_discover_tests' PRE_TEST mode does), again only when the program or the runner
# changed, or when the last listing failed. Listing starts the program (and, for widget tests,
# an X server): under the sanitizers on a loaded machine that takes far longer than a few
# seconds. MOLVEX_TEST_ORDER (listed, shuffled, alone) picks the order when ctest starts.

set(MOLVEX_BATCH_RUNNER ${CMAKE_CURRENT_LIST_DIR}/../tests/common/gtest_batches.py)
# A case fails when it runs this long, counted from the end of the case before it; the batch
# goes on with the cases after it. The program is told, and its own deadline comes first.
set(MOLVEX_CASE_LIMIT 300)

function(molvex_batch_tests target batch_cases alone)
  set(script ${MOLVEX_BATCH_RUNNER})
  set(ctest_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_cases.cmake)
  set(include_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
  set(results ${CMAKE_BINARY_DIR}/Testing/Batches/${target})
  get_target_property(emulator ${target} CROSSCOMPILING_EMULATOR)
  if(NOT emulator)
    set(emulator "")
  endif()
  set(arguments discover --name ${target} --exe $<TARGET_FILE:${target}> --out ${ctest_file}
      --results ${results} --workdir ${CMAKE_CURRENT_SOURCE_DIR} --batch-cases ${batch_cases}
      --case-limit ${MOLVEX_CASE_LIMIT} --discovery-timeout 120
      "--fixtures=$<TARGET_PROPERTY:${target},MOLVEX_TEST_FIXTURES>")
  foreach(pattern ${alone})
    list(APPEND arguments --alone ${pattern})
  endforeach()
  list(APPEND arguments -- ${emulator})
  set(quoted "")
  foreach(argument ${arguments})
    string(APPEND quoted " [==[${argument}]==]")
  endforeach()
  # A failed listing leaves "<ctest file>.failed": the next ctest run lists the cases again.
  file(GENERATE OUTPUT ${include_file} CONTENT
"if(NOT EXISTS [==[${ctest_file}]==] OR EXISTS [==[${ctest_file}.failed]==]
   OR [==[$<TARGET_FILE:${target}>]==] IS_NEWER_THAN [==[${ctest_file}]==]
   OR [==[${script}]==] IS_NEWER_THAN [==[${ctest_file}]==]
   OR [==[${include_file}]==] IS_NEWER_THAN [==[${ctest_file}]==])
  execute_process(COMMAND [==[${MOLVEX_PYTHON}]==] [==[${script}]==]${quoted})
endif()
include([==[${ctest_file}]==])
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include_file})
endfunction()
