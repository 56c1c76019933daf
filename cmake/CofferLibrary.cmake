# One static library per source folder: every .cpp of the folder and of its
# subfolders belongs to it, but for a subfolder with a CMakeLists.txt of its
# own (a library of its own), so adding a class never means editing a list.
function(coffer_library name folder)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${folder}/*/CMakeLists.txt)
  foreach(list_file IN LISTS own_lists)
    get_filename_component(sub ${list_file} DIRECTORY)
    list(FILTER sources EXCLUDE REGEX "^${sub}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
endfunction()

# One test program per test folder and its subfolders (less those named after
# EXCLUDE, which are programs of their own), its tests registered one by one
# in ctest.
function(coffer_tests name folder)
  cmake_parse_arguments(PARSE_ARGV 2 opt "" "" "EXCLUDE")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  foreach(sub IN LISTS opt_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${folder}/${sub}/")
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${opt_UNPARSED_ARGUMENTS} GTest::gtest)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "COFFER_RESOURCES=${COFFER_RESOURCE_DIR}")
endfunction()
