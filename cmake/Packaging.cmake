# A Debian package of the installed programs and pages: cpack -G DEB in the build folder.
set(CPACK_PACKAGE_NAME tradepal)
set(CPACK_PACKAGE_VENDOR "TRADEPAL")
set(CPACK_PACKAGE_CONTACT "TRADEPAL maintainers <tradepal@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "compare disk catalogues into swap lists, in an 80x25 text-mode screen")
set(CPACK_PACKAGE_DESCRIPTION
    "TRADEPAL reads the disk catalogues of file archives (88-byte records), shows a\n\
collection's statistics, browses a catalogue, compares the owner's and a visitor's\n\
collections into two swap lists and browses and prints them. tradepal-catalogue\n\
dumps, compares, builds and imports catalogues from the command line.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
find_program(TRADEPAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TRADEPAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libncursesw6, libtinfo6")
endif()
# Only the programs, pages and README: no test or benchmark files.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
