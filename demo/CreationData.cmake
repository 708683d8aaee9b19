# The creation pages' shared parts, apart from the program's own window and state: the character
# texts (name header, glyph column, effect lines, template tags, sorted choice lists), the
# character statistics (sums of the choices' effects and their panel) and the random names.
set(SERKALA_CREATION_DATA_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/src/creation/CharacterTexts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/creation/CharacterStatistics.cpp
    ${CMAKE_CURRENT_LIST_DIR}/src/creation/RandomNameGenerator.cpp)
add_library(SerkalaCreationData STATIC ${SERKALA_CREATION_DATA_SOURCES})
target_include_directories(SerkalaCreationData PUBLIC ${CMAKE_CURRENT_LIST_DIR}/include)
target_link_libraries(SerkalaCreationData PUBLIC SerkalaCore SerkalaSimulation ZylGraphics ZylGUI ZylEngine)

if(ZYL_BUILD_TESTS)
  # The creation data tests run on the GUI tests' environment (recording renderer, theme with
  # DejaVu fonts) with fixture constants written by the engine's writer into a temp folder.
  set(creation_tests CharacterTexts CharacterStatistics RandomNameGenerator CreationMedia)
  foreach(name ${creation_tests})
    set(source ${CMAKE_CURRENT_LIST_DIR}/tests/${name}_test.cpp)
    if(NOT EXISTS ${source})
      continue()
    endif()
    set(target SerkalaCreationData_${name}_test)
    add_executable(${target} ${source} ${CMAKE_CURRENT_LIST_DIR}/tests/support/CreationFixtures.cpp
                   ${CMAKE_SOURCE_DIR}/platform/gui/tests/support/GuiTestSupport.cpp)
    target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/support
                               ${CMAKE_SOURCE_DIR}/platform/gui/tests/support)
    target_link_libraries(${target} PRIVATE SerkalaCreationData ZylGUITestSupport GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE ZYL_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                 ZYL_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
    add_test(NAME ${target} COMMAND ${target} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
    set_tests_properties(${target} PROPERTIES LABELS SerkalaCharacterDemo TIMEOUT 600)
    set_property(GLOBAL APPEND PROPERTY SERKALA_CREATION_DATA_TESTS ${target})
  endforeach()
endif()

# The GUI environment of the tests reads the theme's fonts from the generated media, written by
# tools/, which is read after this folder.
function(serkala_creation_data_test_media)
  get_property(tests GLOBAL PROPERTY SERKALA_CREATION_DATA_TESTS)
  foreach(test ${tests})
    foreach(media ZylGuiMedia SerkalaSimulationMediaFiles)
      if(TARGET ${media})
        add_dependencies(${test} ${media})
      endif()
    endforeach()
  endforeach()
endfunction()
if(ZYL_BUILD_TESTS)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL serkala_creation_data_test_media)
endif()
