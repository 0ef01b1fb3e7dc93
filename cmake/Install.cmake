# Installing the game: the executable and its MIDI player library side by side in a private
# folder, a launcher on the PATH, the data under share/, and the desktop integration files.
include(GNUInstallDirs)

set(ROWCRAFT_APP_ID net.rowcraft.Rowcraft)
set(ROWCRAFT_PRIVATE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/rowcraft)
set(ROWCRAFT_DATA_DIR ${CMAKE_INSTALL_DATADIR}/rowcraft)

install(TARGETS rowcraft RUNTIME DESTINATION ${ROWCRAFT_PRIVATE_DIR})
install(TARGETS midiplayer LIBRARY DESTINATION ${ROWCRAFT_PRIVATE_DIR})
install(DIRECTORY res/ DESTINATION ${ROWCRAFT_DATA_DIR}/res
        PATTERN "icons" EXCLUDE)

# The launcher names the installed paths, so it is written at install time: a prefix given to
# `cmake --install --prefix` is honoured as well as the configured one (DESTDIR is added by
# file(INSTALL) on its own).
install(CODE "
    set(ROWCRAFT_INSTALLED_RES \"\${CMAKE_INSTALL_PREFIX}/${ROWCRAFT_DATA_DIR}/res\")
    set(ROWCRAFT_INSTALLED_BINARY \"\${CMAKE_INSTALL_PREFIX}/${ROWCRAFT_PRIVATE_DIR}/rowcraft\")
    configure_file(\"${CMAKE_SOURCE_DIR}/packaging/rowcraft.in\"
                   \"${CMAKE_BINARY_DIR}/launcher/rowcraft\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\" TYPE PROGRAM
         FILES \"${CMAKE_BINARY_DIR}/launcher/rowcraft\")
")

install(FILES packaging/${ROWCRAFT_APP_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES packaging/${ROWCRAFT_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
foreach(size 16 32 48 64 128 256)
    install(FILES res/icons/hicolor/${size}x${size}/apps/rowcraft.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME ${ROWCRAFT_APP_ID}.png)
endforeach()
install(FILES res/icons/hicolor/scalable/apps/rowcraft.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
        RENAME ${ROWCRAFT_APP_ID}.svg)
install(FILES res/font/LICENSE-Mplus.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
