# The client half of the library: magic effects draw particle systems, and its tests draw on the
# graphics tests' recording renderer and the Direct3D 9 renderer for pixels.
target_link_libraries(SerkalaSimulation PUBLIC ZylParticleSystem)

if(ZYL_BUILD_TESTS)
  file(GLOB clientsim_support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/clientsupport/*.cpp)
  add_library(SerkalaClientTestSupport STATIC ${clientsim_support})
  target_include_directories(SerkalaClientTestSupport PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/tests/clientsupport)
  if(TARGET SerkalaSimulationTestSupport)
    # The recording renderer and service environment of the graphics tests come from there.
    target_link_libraries(SerkalaClientTestSupport PUBLIC SerkalaSimulationTestSupport)
  else()
    file(GLOB clientsim_graphics_support CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/graphics/tests/support/*.cpp)
    target_sources(SerkalaClientTestSupport PRIVATE ${clientsim_graphics_support})
    target_include_directories(SerkalaClientTestSupport PUBLIC ${CMAKE_SOURCE_DIR}/graphics/tests/support
                               ${CMAKE_SOURCE_DIR}/graphics/tests)
  endif()
  target_link_libraries(SerkalaClientTestSupport PUBLIC SerkalaSimulation ZylParticleSystem ZylGraphics GTest::gtest)
  target_compile_definitions(SerkalaClientTestSupport PUBLIC ZYL_TEST_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                                             ZYL_TEST_BINARY_DIR="${CMAKE_BINARY_DIR}")
  # Client tests are the files named Client*_test.cpp.
  file(GLOB clientsim_tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/Client*_test.cpp)
  foreach(source ${clientsim_tests})
    get_filename_component(name ${source} NAME_WE)
    if(TARGET SerkalaSimulation_${name})
      target_link_libraries(SerkalaSimulation_${name} PRIVATE SerkalaClientTestSupport)
    endif()
  endforeach()
endif()

# Pixel tests draw through the Direct3D 9 renderer, whose folder is read before this one only in
# part: they are linked once every folder has been read.
function(serkala_clientsim_link_pixel_tests)
  # The tests load the generated sprite and magic particle systems (written by tools/).
  file(GLOB clientsim_tests CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/simulation/tests/Client*_test.cpp)
  foreach(source ${clientsim_tests})
    get_filename_component(name ${source} NAME_WE)
    if(TARGET SerkalaSimulation_${name} AND TARGET SerkalaMagicMedia)
      add_dependencies(SerkalaSimulation_${name} SerkalaMagicMedia)
    endif()
  endforeach()
  if(TARGET ZylD3D9Renderer AND TARGET SerkalaSimulation_ClientMagicPixels_test)
    target_sources(SerkalaSimulation_ClientMagicPixels_test PRIVATE
                   ${CMAKE_SOURCE_DIR}/renderers/d3d9/tests/support/RendererEnvironment.cpp)
    target_include_directories(SerkalaSimulation_ClientMagicPixels_test PRIVATE
                               ${CMAKE_SOURCE_DIR}/renderers/d3d9/tests/support)
    target_link_libraries(SerkalaSimulation_ClientMagicPixels_test PRIVATE ZylD3D9Renderer)
    target_compile_definitions(SerkalaSimulation_ClientMagicPixels_test PRIVATE ZYL_HAVE_D3D9_RENDERER=1)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL serkala_clientsim_link_pixel_tests)

# The loopback test runs a scripted simulation server as a child process and talks to it through
# the networking library's connection service.
if(ZYL_BUILD_TESTS AND TARGET ZylNetworking AND TARGET SerkalaSimulation_ClientLoopback_test)
  add_executable(SerkalaSimulationTestServer ${CMAKE_CURRENT_SOURCE_DIR}/tests/clientserver/SimulationTestServer.cpp)
  target_include_directories(SerkalaSimulationTestServer PRIVATE ${CMAKE_SOURCE_DIR}/networking/tests)
  target_link_libraries(SerkalaSimulationTestServer PRIVATE ZylNetworking SerkalaSimulation)
  target_sources(SerkalaSimulation_ClientLoopback_test PRIVATE
                 ${CMAKE_SOURCE_DIR}/networking/tests/support/NetTestSupport.cpp)
  target_include_directories(SerkalaSimulation_ClientLoopback_test PRIVATE ${CMAKE_SOURCE_DIR}/networking/tests)
  target_link_libraries(SerkalaSimulation_ClientLoopback_test PRIVATE ZylNetworking)
  add_dependencies(SerkalaSimulation_ClientLoopback_test SerkalaSimulationTestServer)
endif()
