# The Debian package: cpack -G DEB in a build folder (Release, installed under /usr).
if(WIN32)
    return()
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The files Debian wants with every package: its copyright and its change log, compressed
# without name or time so the package builds the same every time.
set(docFolder ${CMAKE_INSTALL_DATADIR}/doc/trelin)
set(changelog ${CMAKE_BINARY_DIR}/debian/changelog.gz)
add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/debian
    COMMAND sh -c "gzip -9n < \"$1\" > \"$2\"" sh ${PROJECT_SOURCE_DIR}/data/debian/changelog
            ${changelog}
    DEPENDS ${PROJECT_SOURCE_DIR}/data/debian/changelog
    VERBATIM)
add_custom_target(trelin_changelog ALL DEPENDS ${changelog})
install(FILES ${PROJECT_SOURCE_DIR}/data/debian/copyright ${changelog} DESTINATION ${docFolder})

set(CPACK_PACKAGE_NAME trelin)
set(CPACK_PACKAGE_VENDOR "Trelin Project")
set(CPACK_PACKAGE_CONTACT "Trelin Project <tim@trelin.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "virus scanner with an Indonesian user interface")
set(CPACK_PACKAGE_DESCRIPTION
    "Trelin Antivirus scans a folder for viruses: each file is looked up by the\n"
    "CRC-32 checksum of its content in a signature database, and executables are\n"
    "searched for built-in byte patterns. It lists what it finds, stops infected\n"
    "programs that are running, and deletes the files or moves them into a\n"
    "quarantine that keeps a record of each file and can restore it. It comes with\n"
    "a window (trelin) and a command-line scanner (trelin-scan).")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://trelin.example/")
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries (Qt, libdeflate, libcrypto, libsodium, libarchive, libbz2, Hyperscan) are found by dpkg-shlibdeps; the rest are
# what the program runs or draws with.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(runtimePackages qt6-qpa-plugins fonts-wine fonts-liberation2 fonts-dejavu-extra xdg-utils
                    fatattr libnotify-bin)
list(JOIN runtimePackages ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
