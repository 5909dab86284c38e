# Two INTERFACE targets carry the settings every target of the project shares.

add_library(trelin_options INTERFACE)
target_compile_features(trelin_options INTERFACE cxx_std_20)
set(CMAKE_CXX_EXTENSIONS OFF)

add_library(trelin_warnings INTERFACE)
if(MSVC)
    target_compile_options(trelin_warnings INTERFACE /W4 $<$<BOOL:${TRELIN_WERROR}>:/WX>)
else()
    target_compile_options(trelin_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
        -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual
        $<$<BOOL:${TRELIN_WERROR}>:-Werror>)
endif()
target_link_libraries(trelin_options INTERFACE trelin_warnings)

if(TRELIN_SANITIZE)
    target_compile_options(trelin_options INTERFACE
        -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
    target_link_options(trelin_options INTERFACE -fsanitize=address,undefined)
endif()

if(TRELIN_TSAN)
    if(TRELIN_SANITIZE)
        message(FATAL_ERROR "TRELIN_TSAN and TRELIN_SANITIZE cannot be built together")
    endif()
    target_compile_options(trelin_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
    target_link_options(trelin_options INTERFACE -fsanitize=thread)
endif()

if(TRELIN_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "TRELIN_FUZZ needs clang and libFuzzer: -DCMAKE_CXX_COMPILER=clang++")
    endif()
    # Every library gets libFuzzer's coverage and the sanitizers; the fuzzers add libFuzzer itself.
    target_compile_options(trelin_options INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
        -fno-omit-frame-pointer)
    target_link_options(trelin_options INTERFACE -fsanitize=address,undefined)
endif()
