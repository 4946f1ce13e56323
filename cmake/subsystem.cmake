# One library and one test binary per subsystem.
#
#   tts_subsystem(<name>
#     DIRS <dir>...        directories under src/ whose *.cc files belong here
#     SOURCES <file>...    files (or glob patterns) under src/ from a directory
#                          of another subsystem
#     EXCLUDE <file>...    files (or glob patterns) of DIRS that belong to
#                          another subsystem
#     DEPS <target>...     other subsystems (linked whole) and dependencies
#     TEST_DEPS <target>...)
#
# Files ending in _test.cc form the subsystem's GoogleTest binary
# <name>_test, files ending in _benchmark.cc its benchmark program, files
# ending in _main.cc are programs declared on their own, files ending in
# _fuzzer.cc are libFuzzer targets (built only with -DTTS_FUZZ=ON, see
# tts_fuzzer below). Everything else is
# the library. Libraries are static and always linked whole, so the static
# registrations inside them (stages, resource builders, FST types, error-code
# spaces) survive the link.
set(TTS_SUBSYSTEMS "" CACHE INTERNAL "")

# Linked into every test binary: a temporary directory per test, removed
# when the test ends (see src/test_support/).
add_library(tts_test_support OBJECT
  ${PROJECT_SOURCE_DIR}/src/test_support/per_test_temp_dir.cc)
target_link_libraries(tts_test_support PRIVATE GTest::gtest)

function(tts_subsystem name)
  cmake_parse_arguments(ARG "" "" "DIRS;SOURCES;EXCLUDE;DEPS;TEST_DEPS" ${ARGN})
  set(candidates)
  foreach(dir ${ARG_DIRS})
    file(GLOB found CONFIGURE_DEPENDS
         ${PROJECT_SOURCE_DIR}/src/${dir}/*.cc ${PROJECT_SOURCE_DIR}/src/${dir}/*.c)
    list(APPEND candidates ${found})
  endforeach()
  foreach(f ${ARG_SOURCES})
    # Globbed like DIRS, so a pattern such as dir/name*.cc also works.
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${f})
    list(APPEND candidates ${found})
  endforeach()
  foreach(f ${ARG_EXCLUDE})
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${f})
    if(found)
      list(REMOVE_ITEM candidates ${found})
    endif()
  endforeach()

  set(srcs)
  set(tests)
  set(benches)
  set(fuzzers)
  foreach(f ${candidates})
    if(f MATCHES "_test\\.cc$" OR f MATCHES "_testutil\\.cc$")
      list(APPEND tests ${f})
    elseif(f MATCHES "_benchmark\\.cc$")
      list(APPEND benches ${f})
    elseif(f MATCHES "_fuzzer\\.cc$")
      list(APPEND fuzzers ${f})
    elseif(NOT f MATCHES "_main\\.cc$")
      list(APPEND srcs ${f})
    endif()
  endforeach()

  set(libs)
  foreach(dep ${ARG_DEPS})
    if(dep IN_LIST TTS_SUBSYSTEMS)
      list(APPEND libs "$<LINK_LIBRARY:WHOLE_ARCHIVE,${dep}>")
    else()
      list(APPEND libs ${dep})
    endif()
  endforeach()

  if(NOT srcs)
    # A subsystem whose first files have not landed yet.
    set(srcs ${PROJECT_BINARY_DIR}/empty_${name}.cc)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src
                                            ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(${name} PUBLIC ${libs})
  set(TTS_SUBSYSTEMS ${TTS_SUBSYSTEMS} ${name} CACHE INTERNAL "")

  if(tests)
    add_executable(${name}_test ${tests})
    target_link_libraries(${name}_test PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>" ${ARG_TEST_DEPS}
      tts_test_support GTest::gmock GTest::gtest GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name}_test)
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "TEST_SRCDIR=${PROJECT_SOURCE_DIR}/src")
  endif()

  if(TTS_FUZZ)
    foreach(f ${fuzzers})
      get_filename_component(fuzzer ${f} NAME_WE)
      add_executable(${fuzzer} ${f})
      target_link_libraries(${fuzzer} PRIVATE
        "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>")
      target_compile_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
      target_link_options(${fuzzer} PRIVATE -fsanitize=fuzzer)
      # All fuzz programs sit at the top of the build directory.
      set_target_properties(${fuzzer} PROPERTIES
        RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
      set_property(GLOBAL APPEND PROPERTY TTS_FUZZERS ${fuzzer})
      # "<name> <source>" lines for tools/fuzz.sh, which finds the seed
      # corpus and saved crash inputs beside the source.
      set_property(GLOBAL APPEND PROPERTY TTS_FUZZER_LINES "${fuzzer} ${f}")
    endforeach()
  endif()

  if(benches AND TTS_BENCHMARKS)
    # Benchmarks may build their fixtures with the library's test helpers.
    set(testutils ${tests})
    list(FILTER testutils INCLUDE REGEX "_testutil\\.cc$")
    add_executable(${name}_benchmark ${benches} ${testutils})
    target_link_libraries(${name}_benchmark PRIVATE
      "$<LINK_LIBRARY:WHOLE_ARCHIVE,${name}>" benchmark::benchmark_main)
    if(testutils)
      target_link_libraries(${name}_benchmark PRIVATE GTest::gtest)
    endif()
  endif()
endfunction()

# All message schemas of the system: every *.proto under src/, compiled by
# protoc into one library. Imports are relative to src/, and the generated
# headers land at the same relative path under the build's src/.
function(tts_schema_library name)
  file(GLOB_RECURSE protos CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*.proto)
  if(NOT protos)
    # No schema yet: an empty library keeps the layering in place.
    file(WRITE ${PROJECT_BINARY_DIR}/empty_schemas.cc "")
    add_library(${name} STATIC ${PROJECT_BINARY_DIR}/empty_schemas.cc)
  else()
    add_library(${name} STATIC)
    protobuf_generate(TARGET ${name} LANGUAGE cpp
      PROTOS ${protos}
      IMPORT_DIRS ${PROJECT_SOURCE_DIR}/src
      PROTOC_OUT_DIR ${PROJECT_BINARY_DIR}/src)
  endif()
  target_include_directories(${name} PUBLIC ${PROJECT_BINARY_DIR}/src)
  target_link_libraries(${name} PUBLIC protobuf::libprotobuf)
  # Generated code is not ours to keep warning-free.
  target_compile_options(${name} PRIVATE -w)
  set(TTS_SUBSYSTEMS ${TTS_SUBSYSTEMS} ${name} CACHE INTERNAL "")
endfunction()

# A program of the build: its main source, and what it links.
#
#   tts_program(<name> <main source under src/> <link item>...)
#
# Every program is made here, so that every one links program_memory, the
# answer for want of memory (a failed allocation, a thread that cannot be
# started: one line and status 1) from before its first static initializer;
# tests and fuzz targets, made elsewhere, keep the C++ library's abort.
function(tts_program name main)
  add_executable(${name} ${PROJECT_SOURCE_DIR}/src/${main})
  target_link_libraries(${name} PRIVATE ${ARGN} program_memory)
  set_property(GLOBAL APPEND PROPERTY TTS_PROGRAM_MAINS
               ${PROJECT_SOURCE_DIR}/src/${main})
endfunction()

# Refuses a build in which a program's main (a file ending in _main.cc) is
# not made by tts_program: it would lack the answer for want of memory.
function(tts_check_programs)
  file(GLOB_RECURSE mains CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/*_main.cc)
  get_property(made GLOBAL PROPERTY TTS_PROGRAM_MAINS)
  foreach(main ${mains})
    if(NOT main IN_LIST made)
      message(FATAL_ERROR "${main} is a program's main that tts_program "
                          "(cmake/subsystem.cmake) does not make")
    endif()
  endforeach()
endfunction()
