# A GoogleTest executable of the GPU module that runs on the emulated driver.
#
#   gpu_test_suite(<target> PREFIX <test name prefix> SOURCES <files...>
#                  [INCLUDES <dirs...>] [LIBRARIES <libs...>] [DEPENDS <targets...>]
#                  [OWN_MAIN] [DISCOVERY_TIMEOUT <seconds>])
#
# The executable links gpu_static and GoogleTest (with its main unless OWN_MAIN: the sources bring
# their own), finds the shared test helpers of tests/unit/gpu after its INCLUDES, is built after
# the emulated driver and the staged kernel folder, and its cases are registered with
# QUIVEX_CUDA_DRIVER naming the emulated driver (the setting is also gpu_test_driver_env, for
# tests registered otherwise).
# Callers check first that gpu_static, cudaemu_driver and GoogleTest exist.
include(GoogleTest)

set(gpu_test_driver_env "QUIVEX_CUDA_DRIVER=$<TARGET_FILE:cudaemu_driver>")

function(gpu_test_suite target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "OWN_MAIN" "PREFIX;DISCOVERY_TIMEOUT"
                        "SOURCES;INCLUDES;LIBRARIES;DEPENDS")
  if(NOT arg_PREFIX OR NOT arg_SOURCES)
    message(FATAL_ERROR "gpu_test_suite(${target}): PREFIX and SOURCES are required")
  endif()
  add_executable(${target} ${arg_SOURCES})
  target_include_directories(${target} PRIVATE ${arg_INCLUDES} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/gpu)
  if(arg_OWN_MAIN)
    set(gtest_library GTest::gtest)
  else()
    set(gtest_library GTest::gtest_main)
  endif()
  target_link_libraries(${target} PRIVATE gpu_static ${arg_LIBRARIES} ${gtest_library})
  add_dependencies(${target} cudaemu_driver ${arg_DEPENDS})
  if(TARGET kernel_folder)
    add_dependencies(${target} kernel_folder)
  endif()
  set(discovery)
  if(arg_DISCOVERY_TIMEOUT)
    set(discovery DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
  endif()
  gtest_discover_tests(${target} TEST_PREFIX ${arg_PREFIX}
    PROPERTIES ENVIRONMENT "${gpu_test_driver_env}" ${discovery})
endfunction()

#   gpu_test_suite_per_file(<prefix> [INCLUDES <dirs...>] [LIBRARIES <libs...>]
#                           [DISCOVERY_TIMEOUT <seconds>])
#
# One gpu_test_suite <prefix>_<name>_test for each <name>_test.cpp of the calling folder, with
# that folder among its include directories and its cases named <prefix>.<case>.
function(gpu_test_suite_per_file prefix)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT" "INCLUDES;LIBRARIES")
  set(discovery)
  if(arg_DISCOVERY_TIMEOUT)
    set(discovery DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  foreach(src ${sources})
    get_filename_component(suite ${src} NAME_WE)
    gpu_test_suite(${prefix}_${suite} PREFIX ${prefix}. SOURCES ${src}
      INCLUDES ${CMAKE_CURRENT_SOURCE_DIR} ${arg_INCLUDES}
      LIBRARIES ${arg_LIBRARIES} ${discovery})
  endforeach()
endfunction()
