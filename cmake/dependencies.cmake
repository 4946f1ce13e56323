# Debian 12 packages the engine builds on. Each becomes an imported target
# named deps::<name> (or the target its own CMake module defines).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
# The libraries that Debian also ships as static archives (protobuf, RE2,
# marisa-trie, FarmHash) are linked into the programs: a program then has
# fewer shared libraries to load, relocate and search for symbols before its
# main function. OpenFst and libsamplerate, shipped only as shared
# libraries, and with them libstdc++ stay shared.
find_package(Protobuf REQUIRED)
find_package(Eigen3 REQUIRED NO_MODULE)
find_package(GTest REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)

pkg_check_modules(MINIZIP REQUIRED IMPORTED_TARGET minizip)
add_library(deps::minizip ALIAS PkgConfig::MINIZIP)
# ICU's character properties (the general category of every code point of a
# current Unicode version); the shared library, whose data stays on disk
# until it is read.
pkg_check_modules(ICU_UC REQUIRED IMPORTED_TARGET icu-uc)
add_library(deps::icu_uc ALIAS PkgConfig::ICU_UC)
# The synthesis service's sample-rate conversion (libsamplerate checks each
# of its allocations and answers a failed one as an error).
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
add_library(deps::samplerate ALIAS PkgConfig::SAMPLERATE)

# Libraries without a usable CMake or pkg-config description.
function(tts_find_plain_library target)
  cmake_parse_arguments(ARG "" "" "NAMES" ${ARGN})
  set(libs)
  foreach(n ${ARG_NAMES})
    find_library(TTS_LIB_${n} NAMES ${n} REQUIRED)
    list(APPEND libs ${TTS_LIB_${n}})
  endforeach()
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES "${libs}")
endfunction()

tts_find_plain_library(deps::fst NAMES fst)
tts_find_plain_library(deps::fstfar NAMES fstfar)
tts_find_plain_library(deps::fstlookahead NAMES fstlookahead)
tts_find_plain_library(deps::fstcompact NAMES fstcompact)
tts_find_plain_library(deps::fstconst NAMES fstconst)
tts_find_plain_library(deps::farmhash NAMES libfarmhash.a)
# RE2 and marisa-trie by their archives: their pkg-config descriptions name
# the shared libraries.
tts_find_plain_library(deps::re2 NAMES libre2.a)
tts_find_plain_library(deps::marisa NAMES libmarisa.a)
target_link_libraries(deps::fst INTERFACE ${CMAKE_DL_LIBS} Threads::Threads)
# As RE2's pkg-config description asks.
target_compile_options(deps::re2 INTERFACE -pthread)
target_link_libraries(deps::re2 INTERFACE Threads::Threads)
# The static protobuf (in place of the shared one that FindProtobuf names)
# needs zlib (its gzip streams) and threads.
find_library(TTS_LIB_libprotobuf.a NAMES libprotobuf.a REQUIRED)
get_target_property(protobuf_configurations protobuf::libprotobuf
                    IMPORTED_CONFIGURATIONS)
set_target_properties(protobuf::libprotobuf PROPERTIES
  IMPORTED_LOCATION ${TTS_LIB_libprotobuf.a})
if(protobuf_configurations)
  foreach(configuration ${protobuf_configurations})
    set_target_properties(protobuf::libprotobuf PROPERTIES
      IMPORTED_LOCATION_${configuration} ${TTS_LIB_libprotobuf.a})
  endforeach()
endif()
set_property(TARGET protobuf::libprotobuf APPEND PROPERTY
             INTERFACE_LINK_LIBRARIES ZLIB::ZLIB Threads::Threads)

if(TTS_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()
