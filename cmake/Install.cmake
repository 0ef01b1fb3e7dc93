# Installing the game: the executable and its MIDI player library side by side in a private
# folder, a launcher on the PATH, the data under share/, and the desktop integration files.
include(GNUInstallDirs)

set(ROWCRAFT_APP_ID net.rowcraft.Rowcraft)
set(ROWCRAFT_PRIVATE_DIR ${CMAKE_INSTALL_LIBEXECDIR}/rowcraft)
set(ROWCRAFT_DATA_DIR ${CMAKE_INSTALL_DATADIR}/rowcraft)

install(TARGETS rowcraft RUNTIME DESTINATION ${ROWCRAFT_PRIVATE_DIR})
install(TARGETS midiplayer LIBRARY DESTINATION ${ROWCRAFT_PRIVATE_DIR})

# A distribution that packages the game's font (Debian's fonts-mplus holds the very same file)
# links to it instead of carrying a second copy: ROWCRAFT_FONT_LINK names the font file there.
set(ROWCRAFT_FONT_LINK "" CACHE FILEPATH
    "Install res/font as a link to this font file instead of a copy of ours")
if(ROWCRAFT_FONT_LINK)
    install(DIRECTORY res/ DESTINATION ${ROWCRAFT_DATA_DIR}/res
            PATTERN "icons" EXCLUDE PATTERN "font" EXCLUDE)
    # Relative, as Debian wants a link within /usr to be; it resolves from the installed res
    # folder, which the user's folder links to.
    install(CODE "
        set(font_folder \"\${CMAKE_INSTALL_PREFIX}/${ROWCRAFT_DATA_DIR}/res/font\")
        file(RELATIVE_PATH target \"\${font_folder}\" \"${ROWCRAFT_FONT_LINK}\")
        get_filename_component(name \"${ROWCRAFT_FONT_LINK}\" NAME)
        file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${font_folder}\")
        message(STATUS \"Linking: \$ENV{DESTDIR}\${font_folder}/\${name} -> \${target}\")
        file(CREATE_LINK \"\${target}\" \"\$ENV{DESTDIR}\${font_folder}/\${name}\" SYMBOLIC)
    ")
else()
    install(DIRECTORY res/ DESTINATION ${ROWCRAFT_DATA_DIR}/res
            PATTERN "icons" EXCLUDE)
    install(FILES res/font/LICENSE-Mplus.txt DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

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
install(FILES packaging/rowcraft.6 DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
