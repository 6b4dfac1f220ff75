# ltr_library(NAME DIR [DEPS...]): a static library of every .cpp in DIR.
# A folder with no sources yet becomes an interface library, so the
# dependency graph holds while the tree fills in.
function(ltr_library name dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${dir}/*.cpp)
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# ltr_test_folder(DIR [DEPS...]): one GoogleTest binary per test folder,
# every .cpp in it, each test registered with CTest. A test that runs past
# LTR_TEST_TIMEOUT seconds fails; the slowest take a few seconds, also under
# the sanitizers, so a hang shows quickly.
set(LTR_TEST_TIMEOUT 30)
function(ltr_test_folder dir)
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  set(target test_${dir})
  add_executable(${target} ${srcs})
  target_link_libraries(${target} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${target} PRIVATE
    LTR_SOURCE_DIR="${PROJECT_SOURCE_DIR}" LTR_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT ${LTR_TEST_TIMEOUT} LABELS ${dir})
endfunction()
