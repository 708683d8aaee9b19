# zyl_add_tests(<library> <folder>)
# Every <folder>/*_test.cpp becomes one test program linked with the library and GoogleTest,
# registered with CTest under the label of the library.
function(zyl_add_tests library folder)
  if(NOT ZYL_BUILD_TESTS)
    return()
  endif()
  file(GLOB test_sources CONFIGURE_DEPENDS ${folder}/*_test.cpp)
  file(GLOB support_sources CONFIGURE_DEPENDS ${folder}/support/*.cpp)
  foreach(source ${test_sources})
    get_filename_component(name ${source} NAME_WE)
    set(target ${library}_${name})
    add_executable(${target} ${source} ${support_sources})
    target_link_libraries(${target} PRIVATE ${library} GTest::gtest GTest::gtest_main ${ARGN})
    target_include_directories(${target} PRIVATE ${folder})
    target_compile_definitions(${target} PRIVATE ZYL_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 ZYL_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES LABELS ${library} TIMEOUT 600)
  endforeach()
endfunction()

# zyl_add_benchmark(<name> <sources...> LIBS <libs...>)
function(zyl_add_benchmark name)
  if(NOT ZYL_BUILD_BENCH)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  # A benchmark whose source is not in this checkout yet is left out instead of failing the build.
  foreach(source ${B_SOURCES})
    if(NOT IS_ABSOLUTE ${source})
      set(source ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endif()
    if(NOT EXISTS ${source})
      message(STATUS "Benchmark ${name} skipped: ${source} is missing")
      return()
    endif()
  endforeach()
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
endfunction()

# Media written by our own tools at build time, packed into the archive with media/.
set(ZYL_GENERATED_MEDIA_DIR ${CMAKE_BINARY_DIR}/generated-media)

# zyl_add_generated_media(<target> <stamp>): the target writes under ZYL_GENERATED_MEDIA_DIR and
# produces the stamp file; the archive is packed after it.
function(zyl_add_generated_media target stamp)
  set_property(GLOBAL APPEND PROPERTY ZYL_GENERATED_MEDIA_TARGETS ${target})
  set_property(GLOBAL APPEND PROPERTY ZYL_GENERATED_MEDIA_STAMPS ${stamp})
endfunction()

# Makes target depend on those of the listed targets that exist once every folder has been read:
# generated media and plug-ins are often made in folders read after the target's own.
function(zyl_add_late_dependencies target)
  cmake_language(EVAL CODE "cmake_language(DEFER DIRECTORY [[${CMAKE_SOURCE_DIR}]] CALL _zyl_add_existing_dependencies [[${target}]] ${ARGN})")
endfunction()
function(_zyl_add_existing_dependencies target)
  foreach(dependency ${ARGN})
    if(TARGET ${dependency})
      add_dependencies(${target} ${dependency})
    endif()
  endforeach()
endfunction()
