# What `cmake --install` puts where (packaging/install_dirs.cmake names the
# folders), in two components that the Debian packages follow: `game` (the
# program, its shipped files, desktop entry, icons, metainfo, manual) and
# `server` (the score server, its service unit and options, its manual).
set(VB_PACKAGING_OUT ${CMAKE_BINARY_DIR}/packaging)
set(VB_APPSTREAM_ID invalid.varnick_bozzle.VarnickBozzle)
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_SYSCONFDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           OUTPUT_VARIABLE VB_SYSCONF_FULL)
cmake_path(ABSOLUTE_PATH CMAKE_INSTALL_SBINDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE vb_sbin_full)
set(VB_GAME_DATA_FULL ${vb_gamedata_full})

# Manual pages and the changelog are kept compressed, without a time stamp,
# as Debian keeps them. Configured first when a template.
set(VB_GZIPPED_DOCS)
function(vb_gzipped_doc source name)
  set(plain ${VB_PACKAGING_OUT}/${name})
  if(source MATCHES "\\.in$")
    configure_file(${source} ${plain} @ONLY)
  else()
    configure_file(${source} ${plain} COPYONLY)
  endif()
  add_custom_command(OUTPUT ${plain}.gz COMMAND gzip -9nc ${plain} > ${plain}.gz DEPENDS ${plain} VERBATIM)
  set(VB_GZIPPED_DOCS ${VB_GZIPPED_DOCS} ${plain}.gz PARENT_SCOPE)
endfunction()

#---- The game

install(TARGETS varnick-bozzle RUNTIME DESTINATION ${VB_INSTALL_GAMESDIR} COMPONENT game)

# The fonts' table: the game's file name, the Debian package, the package's file
file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/fonts.tsv vb_font_rows REGEX "^[^#]")
set(VB_FONT_PACKAGES)
set(vb_font_excludes)
set(vb_font_links)
foreach(row IN LISTS vb_font_rows)
  string(REPLACE "\t" ";" fields "${row}")
  list(GET fields 0 name)
  list(GET fields 1 package)
  list(GET fields 2 target)
  list(APPEND VB_FONT_PACKAGES ${package})
  if(VB_SYSTEM_FONTS)
    # The copy and its licence stay out; a link relative to where it is
    # installed stands for the font (Debian wants links within /usr relative)
    string(REGEX REPLACE "\\.[^.]*$" ".LICENSE.txt" licence "${name}")
    list(APPEND vb_font_excludes PATTERN "${name}" EXCLUDE PATTERN "${licence}" EXCLUDE)
    file(RELATIVE_PATH relative "${vb_gamedata_full}/system/m013" "${target}")
    file(MAKE_DIRECTORY ${VB_PACKAGING_OUT}/fonts)
    file(CREATE_LINK "${relative}" "${VB_PACKAGING_OUT}/fonts/${name}" SYMBOLIC)
    list(APPEND vb_font_links "${VB_PACKAGING_OUT}/fonts/${name}")
  endif()
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/packaging/fonts.tsv)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/system DESTINATION ${VB_INSTALL_GAMEDATADIR} COMPONENT game
        PATTERN "ironing.hat" EXCLUDE ${vb_font_excludes})
if(vb_font_links)
  install(FILES ${vb_font_links} DESTINATION ${VB_INSTALL_GAMEDATADIR}/system/m013 COMPONENT game)
endif()

# Icons at every size the icon theme and docks use, drawn from the art
set(vb_icon_sizes 16 32 48 64 128 256)
set(vb_icons)
foreach(size IN LISTS vb_icon_sizes)
  list(APPEND vb_icons ${VB_PACKAGING_OUT}/icons/${size}x${size}/apps/varnick-bozzle.png)
endforeach()
add_custom_command(OUTPUT ${vb_icons}
  COMMAND make_icons ${PROJECT_SOURCE_DIR}/system/m013 ${VB_PACKAGING_OUT}/icons
  DEPENDS make_icons ${PROJECT_SOURCE_DIR}/system/m013/varnicka.png ${PROJECT_SOURCE_DIR}/system/m013/gfx.png
  VERBATIM)
install(DIRECTORY ${VB_PACKAGING_OUT}/icons/ DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor COMPONENT game)

install(FILES ${PROJECT_SOURCE_DIR}/packaging/varnick-bozzle.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT game)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/${VB_APPSTREAM_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT game)
vb_gzipped_doc(${PROJECT_SOURCE_DIR}/packaging/varnick-bozzle.6.in varnick-bozzle.6)
install(FILES ${VB_PACKAGING_OUT}/varnick-bozzle.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT game)

#---- The score server

install(TARGETS varnick-score-server RUNTIME DESTINATION ${CMAKE_INSTALL_SBINDIR} COMPONENT server)

# The repository's unit, naming the installed program and options file
file(READ ${PROJECT_SOURCE_DIR}/server/varnick-scores.service vb_unit)
foreach(place "/usr/local/bin/varnick-score-server" "/etc/default/varnick-scores")
  string(FIND "${vb_unit}" "${place}" found)
  if(found LESS 0)
    message(FATAL_ERROR "server/varnick-scores.service no longer names ${place}; packaging/install.cmake replaces it")
  endif()
endforeach()
string(REPLACE "/usr/local/bin/varnick-score-server" "${vb_sbin_full}/varnick-score-server" vb_unit "${vb_unit}")
string(REPLACE "/etc/default/varnick-scores" "${VB_SYSCONF_FULL}/default/varnick-scores" vb_unit "${vb_unit}")
file(CONFIGURE OUTPUT ${VB_PACKAGING_OUT}/varnick-scores.service CONTENT "${vb_unit}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/server/varnick-scores.service)
install(FILES ${VB_PACKAGING_OUT}/varnick-scores.service DESTINATION ${VB_INSTALL_UNITDIR} COMPONENT server)
# The art verified runs are replayed with, in the server's own folder so
# that the server needs no game installed (the server looks beside itself)
install(FILES ${PROJECT_SOURCE_DIR}/system/m013/varnicka.png ${PROJECT_SOURCE_DIR}/system/m013/gfx.png
              ${PROJECT_SOURCE_DIR}/system/m013/particles.png
        DESTINATION ${CMAKE_INSTALL_DATADIR}/varnick-score-server COMPONENT server)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/varnick-scores.default DESTINATION ${CMAKE_INSTALL_SYSCONFDIR}/default
        RENAME varnick-scores COMPONENT server)
vb_gzipped_doc(${PROJECT_SOURCE_DIR}/packaging/varnick-score-server.8.in varnick-score-server.8)
install(FILES ${VB_PACKAGING_OUT}/varnick-score-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)

#---- Both: the licences and the changelog, in each package's own folder

vb_gzipped_doc(${PROJECT_SOURCE_DIR}/packaging/changelog changelog)
foreach(component game server)
  set(package varnick-bozzle)
  if(component STREQUAL server)
    set(package varnick-score-server)
  endif()
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${VB_PACKAGING_OUT}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
endforeach()

add_custom_target(vb_install_files ALL DEPENDS ${vb_icons} ${VB_GZIPPED_DOCS})
