# Libraries from the system; scripts/setup.sh installs them on Debian, scripts/windows-test.sh
# what the Windows cross-build needs.

find_package(PkgConfig REQUIRED)

if(WIN32)
    # libdeflate and Hyperscan are not built for Windows here: CRC-32 comes from zlib where its
    # MinGW build is installed, from the portable table otherwise, and the built-in patterns are
    # searched with the portable search.
    find_package(ZLIB)
else()
    pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
    # The hash signatures' digests; on Windows the system's CNG gives them.
    pkg_check_modules(LIBCRYPTO REQUIRED IMPORTED_TARGET libcrypto)
    option(TRELIN_USE_HYPERSCAN "Search the built-in patterns with Hyperscan where it is installed"
           ON)
    if(TRELIN_USE_HYPERSCAN)
        pkg_check_modules(HYPERSCAN IMPORTED_TARGET libhs)
    endif()
endif()

# libsodium: Ed25519 and BLAKE2b, the primitives of the minisign signatures of the signature
# database, the same library on both systems. Debian has no MinGW build of it:
# scripts/windows-sodium.sh builds a static one from Debian's source and windows-test.sh hands
# its folder over as TRELIN_SODIUM_PREFIX.
add_library(trelin_sodium INTERFACE)
if(WIN32)
    set(TRELIN_SODIUM_PREFIX "" CACHE PATH
        "The static libsodium for Windows (scripts/windows-sodium.sh prints it)")
    # Another prefix finds the library afresh.
    if(NOT "${TRELIN_SODIUM_PREFIX}" STREQUAL "${trelinSodiumPrefixFound}")
        unset(TRELIN_SODIUM_INCLUDE_DIR CACHE)
        unset(TRELIN_SODIUM_LIBRARY CACHE)
        set(trelinSodiumPrefixFound "${TRELIN_SODIUM_PREFIX}" CACHE INTERNAL "")
    endif()
    find_path(TRELIN_SODIUM_INCLUDE_DIR sodium.h PATHS ${TRELIN_SODIUM_PREFIX}/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    find_library(TRELIN_SODIUM_LIBRARY NAMES libsodium.a sodium
                 PATHS ${TRELIN_SODIUM_PREFIX}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT TRELIN_SODIUM_INCLUDE_DIR OR NOT TRELIN_SODIUM_LIBRARY)
        message(FATAL_ERROR "No libsodium for Windows in TRELIN_SODIUM_PREFIX "
                            "('${TRELIN_SODIUM_PREFIX}'): scripts/windows-sodium.sh builds one")
    endif()
    target_include_directories(trelin_sodium SYSTEM INTERFACE ${TRELIN_SODIUM_INCLUDE_DIR})
    # SODIUM_STATIC: the headers then declare no DLL imports. The random numbers (key pairs of
    # the tests) come from advapi32's RtlGenRandom.
    target_compile_definitions(trelin_sodium INTERFACE SODIUM_STATIC)
    target_link_libraries(trelin_sodium INTERFACE ${TRELIN_SODIUM_LIBRARY} advapi32)
else()
    pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
    target_link_libraries(trelin_sodium INTERFACE PkgConfig::SODIUM)
endif()

# libarchive: the archive reader (src/archives), the only user. Debian has no MinGW build of it:
# scripts/windows-archive.sh builds a static one, with its decompressors, from Debian's sources
# and windows-test.sh hands its folder over as TRELIN_ARCHIVE_PREFIX.
add_library(trelin_libarchive INTERFACE)
if(WIN32)
    set(TRELIN_ARCHIVE_PREFIX "" CACHE PATH
        "The static libarchive for Windows (scripts/windows-archive.sh prints it)")
    if(NOT "${TRELIN_ARCHIVE_PREFIX}" STREQUAL "${trelinArchivePrefixFound}")
        unset(TRELIN_ARCHIVE_INCLUDE_DIR CACHE)
        foreach(library archive bz2 lzma zstd)
            unset(TRELIN_ARCHIVE_${library}_LIBRARY CACHE)
        endforeach()
        set(trelinArchivePrefixFound "${TRELIN_ARCHIVE_PREFIX}" CACHE INTERNAL "")
    endif()
    find_path(TRELIN_ARCHIVE_INCLUDE_DIR archive.h PATHS ${TRELIN_ARCHIVE_PREFIX}/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    set(archiveLibraries)
    foreach(library archive bz2 lzma zstd)
        find_library(TRELIN_ARCHIVE_${library}_LIBRARY NAMES lib${library}.a
                     PATHS ${TRELIN_ARCHIVE_PREFIX}/lib NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
        if(NOT TRELIN_ARCHIVE_${library}_LIBRARY)
            message(FATAL_ERROR "No lib${library}.a for Windows in TRELIN_ARCHIVE_PREFIX "
                                "('${TRELIN_ARCHIVE_PREFIX}'): scripts/windows-archive.sh builds it")
        endif()
        list(APPEND archiveLibraries ${TRELIN_ARCHIVE_${library}_LIBRARY})
    endforeach()
    if(NOT TRELIN_ARCHIVE_INCLUDE_DIR OR NOT ZLIB_FOUND)
        message(FATAL_ERROR "No archive.h in TRELIN_ARCHIVE_PREFIX or no MinGW zlib "
                            "(libz-mingw-w64-dev): scripts/windows-archive.sh builds the first")
    endif()
    target_include_directories(trelin_libarchive SYSTEM INTERFACE ${TRELIN_ARCHIVE_INCLUDE_DIR})
    # LIBARCHIVE_STATIC: the headers then declare no DLL imports. bcrypt: the CNG behind zip's
    # AES and the 7-Zip and RAR checks.
    target_compile_definitions(trelin_libarchive INTERFACE LIBARCHIVE_STATIC)
    target_link_libraries(trelin_libarchive INTERFACE ${archiveLibraries} ZLIB::ZLIB bcrypt)
else()
    pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
    target_link_libraries(trelin_libarchive INTERFACE PkgConfig::LIBARCHIVE)
endif()

# libbz2: the archive reader decodes a bzip2 stream of several blocks itself, a block a thread.
# For Windows it is the one scripts/windows-archive.sh builds beside libarchive.
add_library(trelin_libbz2 INTERFACE)
if(WIN32)
    target_include_directories(trelin_libbz2 SYSTEM INTERFACE ${TRELIN_ARCHIVE_INCLUDE_DIR})
    target_link_libraries(trelin_libbz2 INTERFACE ${TRELIN_ARCHIVE_bz2_LIBRARY})
else()
    find_package(BZip2 REQUIRED)
    target_link_libraries(trelin_libbz2 INTERFACE BZip2::BZip2)
endif()

if(CMAKE_CROSSCOMPILING)
    # CLI11 is header-only: its headers serve any target. Only the CLI folder is put on the
    # include path, so no other header of the build machine can shadow the target's own.
    find_path(TRELIN_CLI11_HEADERS CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
              NO_DEFAULT_PATH REQUIRED)
    set(cli11Include ${CMAKE_BINARY_DIR}/cli11-include)
    file(MAKE_DIRECTORY ${cli11Include})
    file(CREATE_LINK ${TRELIN_CLI11_HEADERS}/CLI ${cli11Include}/CLI SYMBOLIC)
    add_library(CLI11::CLI11 INTERFACE IMPORTED)
    target_include_directories(CLI11::CLI11 SYSTEM INTERFACE ${cli11Include})
else()
    find_package(CLI11 2.1 REQUIRED CONFIG)
endif()

if(TRELIN_BUILD_GUI)
    find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets)
    if(TRELIN_BUILD_TESTS)
        find_package(Qt6 6.2 REQUIRED COMPONENTS Test)
    endif()
    set(CMAKE_AUTOMOC ON)
endif()

if(TRELIN_BUILD_TESTS)
    if(CMAKE_CROSSCOMPILING)
        # No prebuilt GoogleTest for the target: build it from Debian's sources (googletest).
        set(TRELIN_GOOGLETEST_SOURCES /usr/src/googletest CACHE PATH "GoogleTest sources")
        set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
        set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
        add_subdirectory(${TRELIN_GOOGLETEST_SOURCES} ${CMAKE_BINARY_DIR}/googletest
                         EXCLUDE_FROM_ALL SYSTEM)
        foreach(library gtest gtest_main gmock gmock_main)
            if(NOT TARGET GTest::${library})
                add_library(GTest::${library} ALIAS ${library})
            endif()
        endforeach()
    else()
        find_package(GTest REQUIRED)
    endif()
    include(GoogleTest)
endif()
