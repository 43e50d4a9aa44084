# kestrun_module(NAME DIR folder [DEPS targets...])
# One static library per core folder: every .cpp directly in the folder is part
# of it, so adding a file needs no edit here. Headers are included by their
# path from the project root ("broker/wire/Frame.h").
function(kestrun_module name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  set(target kestrun_${name})
  kestrun_record_module(${name} DIR ${ARG_DIR} DEPS ${ARG_DEPS})
  if(sources)
    add_library(${target} STATIC ${sources})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    target_compile_options(${target} PRIVATE ${KESTRUN_WARNINGS})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# kestrun_record_module(NAME DIR folder [DEPS targets...])
# Remembers the library kestrun_NAME, made of the sources directly in the
# folder, for the check that each module declares what it includes
# (kestrun_write_module_list below). kestrun_module records its own; a
# library built otherwise (the Qt shell) records itself with this.
function(kestrun_record_module name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  string(REPLACE ";" "," deps "${ARG_DEPS}")
  set_property(GLOBAL APPEND PROPERTY KESTRUN_MODULES "${name}|${ARG_DIR}|${deps}")
endfunction()

# kestrun_write_module_list(FILE)
# Writes every module as "name|folder|dep,dep,..." one per line, for
# cmake/CheckModuleIncludes.cmake.
function(kestrun_write_module_list file)
  get_property(modules GLOBAL PROPERTY KESTRUN_MODULES)
  set(text "")
  foreach(m IN LISTS modules)
    string(APPEND text "${m}\n")
  endforeach()
  file(WRITE "${file}" "${text}")
endfunction()

# kestrun_test(NAME DIR folder DEPS targets...)
# One test executable per layer; its cases are registered with CTest one by one.
function(kestrun_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/${ARG_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${name} PRIVATE ${KESTRUN_WARNINGS})
  if(KESTRUN_QUICK_TEST_BUILD)
    target_compile_options(${name} PRIVATE -O1 -g0)
  endif()
  target_compile_definitions(${name} PRIVATE
    KESTRUN_TEST_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data"
    KESTRUN_TEST_OUTPUT_DIR="${PROJECT_BINARY_DIR}/test-output")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
endfunction()
