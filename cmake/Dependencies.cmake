# Libraries from the system; scripts/setup.sh installs them on Debian.

find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)
option(TRELIN_USE_HYPERSCAN "Search the built-in patterns with Hyperscan where it is installed" ON)
if(TRELIN_USE_HYPERSCAN)
    pkg_check_modules(HYPERSCAN IMPORTED_TARGET libhs)
endif()

find_package(CLI11 2.1 REQUIRED CONFIG)

if(TRELIN_BUILD_GUI)
    find_package(Qt6 6.2 REQUIRED COMPONENTS Widgets)
    if(TRELIN_BUILD_TESTS)
        find_package(Qt6 6.2 REQUIRED COMPONENTS Test)
    endif()
    set(CMAKE_AUTOMOC ON)
endif()

if(TRELIN_BUILD_TESTS)
    find_package(GTest REQUIRED)
    include(GoogleTest)
endif()
