# A system installation and its Debian package (scripts/package.sh):
#   <prefix>/bin/plavoro, plavoro-cli      links to the programs in lib/plavoro
#   <prefix>/lib/plavoro/                  programs, helper programs, libPlav_dat.so
#   <prefix>/share/plavoro/                the demo installation's data, read-only;
#                                          each user's own installation is made from it
#   desktop entry, file types, icons, AppStream data, manual pages, copyright.
# The programs find their library through the run path "$ORIGIN" and the shared
# data as "../../share/plavoro" beside their folder (src/appcore/installation.cpp).
set(PLAVORO_PKG_DIR ${CMAKE_BINARY_DIR}/package)
set(PLAVORO_MAINTAINER "Plavoro-Entwicklung <plavoro@example.org>")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
    GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(plavoro_data_perms OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

install(TARGETS plavoro plavoro-cli plavoro-xlsread RUNTIME DESTINATION lib/plavoro)
install(TARGETS Plav_dat LIBRARY DESTINATION lib/plavoro PERMISSIONS ${plavoro_data_perms})
file(MAKE_DIRECTORY ${PLAVORO_PKG_DIR}/bin)
foreach(program plavoro plavoro-cli)
  file(CREATE_LINK ../lib/plavoro/${program} ${PLAVORO_PKG_DIR}/bin/${program} SYMBOLIC)
  install(FILES ${PLAVORO_PKG_DIR}/bin/${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

# The data folders of the demo installation, whatever they hold; the programs
# and what running the program there leaves behind stay out.
install(DIRECTORY ${PLAVORO_DEMO_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/plavoro
  FILE_PERMISSIONS ${plavoro_data_perms}
  REGEX "/plavoro(-[a-z]+)?$" EXCLUDE
  REGEX "/lib[^/]*\\.so[^/]*$" EXCLUDE
  REGEX "/\\.[^/]*$" EXCLUDE
  REGEX "/(plav_reg|Plavoro|stat[A-Za-z]*)\\.ini$" EXCLUDE
  REGEX "/(log|pdf)/.+" EXCLUDE
  REGEX "\\.(BAK|bak|lock)$" EXCLUDE
  REGEX "\\.tmp[0-9_]*$" EXCLUDE)

install(FILES data/desktop/plavoro.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES data/desktop/plavoro-mime.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages
        RENAME plavoro.xml)
install(FILES data/desktop/de.plavoro.plavoro.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# Icons of the program and its file types in the theme's sizes, drawn by the
# demo builder.
add_custom_command(OUTPUT ${PLAVORO_PKG_DIR}/icons/48x48/apps/plavoro.png
  COMMAND plavoro-demo icons ${PLAVORO_PKG_DIR}/icons
  DEPENDS plavoro-demo
  COMMENT "Drawing the theme icons"
  VERBATIM)

# Manual pages: the command list of plavoro-cli(1) comes from its --help.
add_custom_command(OUTPUT ${PLAVORO_PKG_DIR}/man/plavoro-cli.1
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PLAVORO_PKG_DIR}/man
  COMMAND sh ${CMAKE_SOURCE_DIR}/data/man/make-cli-manpage.sh $<TARGET_FILE:plavoro-cli>
          ${CMAKE_SOURCE_DIR}/data/man/plavoro-cli.1.in ${PROJECT_VERSION}
          ${PLAVORO_PKG_DIR}/man/plavoro-cli.1
  DEPENDS plavoro-cli ${CMAKE_SOURCE_DIR}/data/man/make-cli-manpage.sh
          ${CMAKE_SOURCE_DIR}/data/man/plavoro-cli.1.in
  COMMENT "Writing the manual page of plavoro-cli"
  VERBATIM)
set(plavoro_gzipped)
foreach(page ${CMAKE_SOURCE_DIR}/data/man/plavoro.1 ${PLAVORO_PKG_DIR}/man/plavoro-cli.1)
  get_filename_component(name ${page} NAME)
  add_custom_command(OUTPUT ${PLAVORO_PKG_DIR}/man/${name}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PLAVORO_PKG_DIR}/man
    COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${page} ${PLAVORO_PKG_DIR}/man/${name}.gz
    DEPENDS ${page}
    VERBATIM)
  list(APPEND plavoro_gzipped ${PLAVORO_PKG_DIR}/man/${name}.gz)
  install(FILES ${PLAVORO_PKG_DIR}/man/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

# Debian's changelog and copyright of the package.
string(TIMESTAMP PLAVORO_PACKAGE_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
configure_file(packaging/changelog.in ${PLAVORO_PKG_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${PLAVORO_PKG_DIR}/changelog.gz
  COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${PLAVORO_PKG_DIR}/changelog
          ${PLAVORO_PKG_DIR}/changelog.gz
  DEPENDS ${PLAVORO_PKG_DIR}/changelog
  VERBATIM)
install(FILES ${PLAVORO_PKG_DIR}/changelog.gz packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/plavoro)

add_custom_target(package_files ALL
  DEPENDS ${PLAVORO_PKG_DIR}/icons/48x48/apps/plavoro.png ${plavoro_gzipped}
          ${PLAVORO_PKG_DIR}/changelog.gz)
install(DIRECTORY ${PLAVORO_PKG_DIR}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor
        FILE_PERMISSIONS ${plavoro_data_perms})

if(PLAVORO_TESTS)
  add_test(NAME cli_manpage_lists_every_command
           COMMAND sh ${CMAKE_SOURCE_DIR}/data/man/check-cli-manpage.sh $<TARGET_FILE:plavoro-cli>
                   ${PLAVORO_PKG_DIR}/man/plavoro-cli.1)
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME plavoro)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Plavoro-Entwicklung")
set(CPACK_PACKAGE_CONTACT "${PLAVORO_MAINTAINER}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Formulare für den Bauantrag ausfüllen, drucken und als PDF speichern")
set(CPACK_PACKAGE_DESCRIPTION
    "Plavoro füllt die amtlichen Formulare des Bauantrags der deutschen\n\
Bundesländer aus, druckt sie getreu dem Papierformular und schreibt sie als\n\
PDF. Dazu gehören Stammdaten für alle Formulare, Formeln, Bilder, eine\n\
Hausakte, ein Adressbuch und das Kommandozeilenwerkzeug plavoro-cli.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# dpkg-shlibdeps runs in the staging folder, where the private library lies.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS usr/lib/plavoro)
# What the program loads or runs besides the libraries it links: Qt's window
# system and database plugins, the Access tools, the ODBC driver manager and
# SQLite driver, the fonts standing in for Arial and Courier New, xdg-open.
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "qt6-qpa-plugins, libqt6sql6-sqlite, libqt6sql6-odbc, unixodbc, libsqliteodbc, mdbtools, fonts-liberation, xdg-utils")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, poppler-utils, qpdf")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cups, network-manager, odbc-postgresql")
include(CPack)
