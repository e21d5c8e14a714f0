# SPDX-License-Identifier: MIT
# A Debian package of the installed programs and pages: cpack -G DEB in the build folder of
# the release preset (tools/check-package.sh builds it and runs lintian on it).
set(TRADEPAL_MAINTAINER "TRADEPAL maintainers <maintainers@tradepal.example.org>"
    CACHE STRING "The package's maintainer, \"Name <address>\", for its control file and changelog")
# Who answers for the program itself, whoever packages it (the copyright file's contact).
set(TRADEPAL_UPSTREAM_CONTACT "TRADEPAL maintainers <maintainers@tradepal.example.org>")
# The project packages itself, so its package is native (version 1.1.0, changelog.gz); a
# packager who repackages it gives a Debian revision (1.1.0-1, changelog.Debian.gz).
set(TRADEPAL_DEB_RELEASE "" CACHE STRING "The Debian revision of the package; none: native")
if(TRADEPAL_DEB_RELEASE STREQUAL "")
  set(TRADEPAL_DEB_VERSION ${PROJECT_VERSION})
  set(TRADEPAL_CHANGELOG changelog)
else()
  set(TRADEPAL_DEB_VERSION ${PROJECT_VERSION}-${TRADEPAL_DEB_RELEASE})
  set(TRADEPAL_CHANGELOG changelog.Debian)
  set(CPACK_DEBIAN_PACKAGE_RELEASE ${TRADEPAL_DEB_RELEASE})
endif()

set(CPACK_PACKAGE_NAME tradepal)
set(CPACK_PACKAGE_VENDOR "TRADEPAL")
set(CPACK_PACKAGE_CONTACT "${TRADEPAL_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRADEPAL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "compare disk catalogues into swap lists on a text screen")
set(CPACK_PACKAGE_DESCRIPTION
    "TRADEPAL shows the statistics of a disk catalogue (88-byte records), browses\n\
it, and compares an owner's and a visitor's catalogues into two swap lists that\n\
it shows and prints. tradepal-catalogue does the same from a shell and makes\n\
catalogues from folders or listings.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The default printer command is lp: without it printouts fail until --printer names another.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS cups-client)
set(CPACK_STRIP_FILES ON)
# tradepal-catalogue loads The Sleuth Kit and libarchive only when build needs them (dlopen,
# catalogue_tool/sources/SharedLibrary.h), so dpkg-shlibdeps, which reads the libraries a program is
# linked with, does not see them: their packages are named here as the packages' shlibs files
# give them to the programs linked with them ("libtsk19 (>= 4.11.1+dfsg)"). Where dpkg does not
# know the library, its package goes by the name Debian gives a library's package (libtsk19).
get_property(TRADEPAL_LOADED_LIBRARIES GLOBAL PROPERTY TRADEPAL_LOADED_LIBRARIES)
find_program(TRADEPAL_DPKG_QUERY dpkg-query)
set(TRADEPAL_LOADED_DEPENDS)
foreach(library IN LISTS TRADEPAL_LOADED_LIBRARIES)
  get_filename_component(soname ${library} NAME)
  string(REGEX REPLACE "^(.*)\\.so\\.(.*)$" "\\1" name ${soname})
  string(REGEX REPLACE "^(.*)\\.so\\.(.*)$" "\\2" version ${soname})
  if(name MATCHES "[0-9]$")
    set(depends ${name}-${version})
  else()
    set(depends ${name}${version})
  endif()
  set(owner)
  if(TRADEPAL_DPKG_QUERY)
    execute_process(COMMAND ${TRADEPAL_DPKG_QUERY} --search ${library} OUTPUT_VARIABLE owner
                    ERROR_QUIET)
  endif()
  if(owner MATCHES "^([^:, ]+)(:[^:, ]+)?: ")
    set(depends ${CMAKE_MATCH_1})
    execute_process(COMMAND ${TRADEPAL_DPKG_QUERY} --control-show ${CMAKE_MATCH_1}${CMAKE_MATCH_2}
                            shlibs OUTPUT_VARIABLE shlibs ERROR_QUIET)
    # "libtsk 19 libtsk19 (>= 4.11.1+dfsg)": the library's name, its soname version, the rest.
    string(REPLACE "\n" ";" shlibs "${shlibs}")
    foreach(line IN LISTS shlibs)
      if(line MATCHES "^([^ ]+) ([^ ]+) (.+)$")
        if(CMAKE_MATCH_1 STREQUAL name AND CMAKE_MATCH_2 STREQUAL version)
          set(depends ${CMAKE_MATCH_3})
        endif()
      endif()
    endforeach()
  endif()
  list(APPEND TRADEPAL_LOADED_DEPENDS "${depends}")
endforeach()
list(JOIN TRADEPAL_LOADED_DEPENDS ", " CPACK_DEBIAN_PACKAGE_DEPENDS)
find_program(TRADEPAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TRADEPAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)  # the linked libraries, added to those above
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS
      "libc6, libstdc++6, libncursesw6, libtinfo6, ${CPACK_DEBIAN_PACKAGE_DEPENDS}")
endif()
# Only the programs, pages and the files of /usr/share/doc: no test or benchmark files.
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

# The manual pages, the changelog and the copyright file as Debian keeps them: pages and
# changelog compressed with gzip -9n (no name or time stamp inside, so the same every build).
find_program(TRADEPAL_GZIP gzip REQUIRED)
set(TRADEPAL_PACKAGE_DIR ${CMAKE_BINARY_DIR}/packaging)
configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in
               ${TRADEPAL_PACKAGE_DIR}/${TRADEPAL_CHANGELOG} @ONLY)
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${TRADEPAL_PACKAGE_DIR}/copyright @ONLY)
set(TRADEPAL_COMPRESSED)
foreach(source IN ITEMS ${PROJECT_SOURCE_DIR}/docs/tradepal.1 ${PROJECT_SOURCE_DIR}/docs/tradepal-catalogue.1
                        ${TRADEPAL_PACKAGE_DIR}/${TRADEPAL_CHANGELOG})
  get_filename_component(name ${source} NAME)
  set(compressed ${TRADEPAL_PACKAGE_DIR}/${name}.gz)
  add_custom_command(OUTPUT ${compressed}
                     COMMAND ${TRADEPAL_GZIP} -9n -c ${source} > ${compressed}
                     DEPENDS ${source} VERBATIM)
  list(APPEND TRADEPAL_COMPRESSED ${compressed})
endforeach()
add_custom_target(tradepal_package_files ALL DEPENDS ${TRADEPAL_COMPRESSED})

install(FILES ${TRADEPAL_PACKAGE_DIR}/tradepal.1.gz ${TRADEPAL_PACKAGE_DIR}/tradepal-catalogue.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${TRADEPAL_PACKAGE_DIR}/${TRADEPAL_CHANGELOG}.gz ${TRADEPAL_PACKAGE_DIR}/copyright
              ${PROJECT_SOURCE_DIR}/README.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The bash completions, where bash-completion looks for them: its completionsdir (from
# pkg-config), taken below the install prefix (so /usr/local/share/... for cmake --install,
# found through XDG_DATA_DIRS, and /usr/share/... in the package), else the usual place.
set(TRADEPAL_BASH_COMPLETION_DIR "" CACHE PATH
    "Where the bash completions go (below the install prefix unless absolute); empty: where bash-completion looks")
set(TRADEPAL_COMPLETIONS "${TRADEPAL_BASH_COMPLETION_DIR}")
if(TRADEPAL_COMPLETIONS STREQUAL "")
  set(TRADEPAL_COMPLETIONS ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_get_variable(TRADEPAL_BC_DIR bash-completion completionsdir)
    pkg_get_variable(TRADEPAL_BC_PREFIX bash-completion prefix)
    if(TRADEPAL_BC_DIR AND TRADEPAL_BC_PREFIX)
      cmake_path(IS_PREFIX TRADEPAL_BC_PREFIX "${TRADEPAL_BC_DIR}" NORMALIZE TRADEPAL_BC_BELOW)
      if(TRADEPAL_BC_BELOW)
        cmake_path(RELATIVE_PATH TRADEPAL_BC_DIR BASE_DIRECTORY "${TRADEPAL_BC_PREFIX}"
                   OUTPUT_VARIABLE TRADEPAL_COMPLETIONS)
      endif()
    endif()
  endif()
endif()
install(FILES ${PROJECT_SOURCE_DIR}/completion/tradepal ${PROJECT_SOURCE_DIR}/completion/tradepal-catalogue
        DESTINATION ${TRADEPAL_COMPLETIONS})
install(FILES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME tradepal)
# cpack strips the programs (CPACK_STRIP_FILES); the compilers' notes in .comment go too, as
# Debian's own stripping removes them.
find_program(TRADEPAL_OBJCOPY NAMES ${CMAKE_OBJCOPY} objcopy)
if(TRADEPAL_OBJCOPY)
  foreach(program IN ITEMS tradepal tradepal-catalogue)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${TRADEPAL_OBJCOPY}\" --remove-section=.comment
    \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
    COMMAND_ERROR_IS_FATAL ANY)
endif()")
  endforeach()
endif()
include(CPack)
