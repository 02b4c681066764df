# The two Debian packages (tools/make_deb.sh builds them): CPack's DEB
# generator over the components of the install rules, one package each.
# CPack takes the files' times from SOURCE_DATE_EPOCH, which make_deb.sh sets.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL game server)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Varnick Bozzle developers <developers@varnick-bozzle.invalid>")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries' packages, as dpkg-shlibdeps finds them
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

#---- varnick-bozzle: the game

set(CPACK_DEBIAN_GAME_PACKAGE_NAME varnick-bozzle)
set(CPACK_DEBIAN_GAME_PACKAGE_SECTION games)
# SDL opens libGL and the drivers behind it at run time, so those are named
# here; the fonts are the font packages' own files
list(JOIN VB_FONT_PACKAGES ", " vb_font_depends)
set(CPACK_DEBIAN_GAME_PACKAGE_DEPENDS "libgl1, libgl1-mesa-dri | libgl1-nvidia-glvnd-glx, ${vb_font_depends}")
# The first line is the summary; CPack indents the rest under it
set(CPACK_DEBIAN_GAME_DESCRIPTION "small 2D arcade game of jumping, ducking and shooting
You stand on a ground line at the left of a scrolling desert: jump the
single objects that roll in from the right, duck under the stacked pairs
and shoot the birds that fly over you at the crosshair. One touch ends the
run; a tally counts the score and the best total is kept.

An online board of ten names and scores is exchanged with a score server
(package varnick-score-server). This build uses the board at
${VB_SCORE_HOST}, port ${VB_SCORE_PORT}.")

#---- varnick-score-server: the board's server

set(CPACK_DEBIAN_SERVER_PACKAGE_NAME varnick-score-server)
set(CPACK_DEBIAN_SERVER_PACKAGE_SECTION net)
configure_file(${PROJECT_SOURCE_DIR}/packaging/server/conffiles.in ${VB_PACKAGING_OUT}/server/conffiles @ONLY)
set(CPACK_DEBIAN_SERVER_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/server/postinst
    ${PROJECT_SOURCE_DIR}/packaging/server/prerm ${PROJECT_SOURCE_DIR}/packaging/server/postrm
    ${VB_PACKAGING_OUT}/server/conffiles)
set(CPACK_DEBIAN_SERVER_DESCRIPTION "online score board server for Varnick Bozzle
Keeps the online board of the arcade game Varnick Bozzle: it answers the
game's score exchange, keeps each player's best total in SQLite or
PostgreSQL and returns the ten best. It also shows the board as a web page
and as JSON.

The package runs it as the systemd service varnick-scores, on port 80 with
a SQLite database in /var/lib/varnick-scores; its options are in
/etc/default/varnick-scores.")

include(CPack)
