# Where `cmake --install` puts things under the prefix, as the filesystem
# hierarchy places a game: the program in games/, its shipped files in
# share/games/varnick-bozzle/, the score server in sbin/, configuration in
# etc/ (the Debian package gives /etc). Absolute values are kept as they are.
include(GNUInstallDirs)
set(VB_INSTALL_GAMESDIR "games" CACHE STRING "Folder of the game's program")
set(VB_INSTALL_GAMEDATADIR "${CMAKE_INSTALL_DATADIR}/games/varnick-bozzle" CACHE STRING
    "Folder of the game's shipped files (system/m013 goes inside)")
set(VB_INSTALL_UNITDIR "lib/systemd/system" CACHE STRING "Folder of the score server's systemd unit")
option(VB_SYSTEM_FONTS "Install links to the font packages' files (packaging/fonts.tsv) instead of copies" OFF)

# The installed program finds its shipped files by the path from its own
# folder, so the same build runs under any prefix
cmake_path(ABSOLUTE_PATH VB_INSTALL_GAMESDIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE vb_games_full)
cmake_path(ABSOLUTE_PATH VB_INSTALL_GAMEDATADIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}" OUTPUT_VARIABLE vb_gamedata_full)
file(RELATIVE_PATH VB_GAME_DATA_FROM_PROGRAM "${vb_games_full}" "${vb_gamedata_full}")
