# What the web build makes: the replay player for node (it reads and writes the real file system
# through node, as the desktop's does).
add_executable(rowcraft-replay src/main/ReplayMain.cpp)
target_compile_options(rowcraft-replay PRIVATE ${ROWCRAFT_WARNINGS})
target_link_libraries(rowcraft-replay PRIVATE replay)
target_link_options(rowcraft-replay PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sTOTAL_STACK=8MB
    --pre-js ${CMAKE_SOURCE_DIR}/web/node-pre.js)
set_property(TARGET rowcraft-replay APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/node-pre.js)

# The saves of a page live in the browser's storage (web/storage.js over IDBFS); whatever page
# runs the game links with these.
# Each --pre-js is kept whole (SHELL:): CMake would fold a repeated option word into one.
set(ROWCRAFT_WEB_STORAGE_OPTIONS -lidbfs.js "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/storage.js")
# The saves without the game's window, for the browser tests of tests/web.
add_executable(rowcraft-save-probe tests/web/SaveProbe.cpp)
target_compile_options(rowcraft-save-probe PRIVATE ${ROWCRAFT_WARNINGS})
target_link_libraries(rowcraft-save-probe PRIVATE records)
target_link_options(rowcraft-save-probe PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
    ${ROWCRAFT_WEB_STORAGE_OPTIONS})
set_property(TARGET rowcraft-save-probe APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/storage.js)

# The game in a page: web/index.html with its script and style, the game's script and wasm, the
# game's data (res/, preloaded before main) and the SoundFont as a data file of its own, which
# the page fetches after the first frame so that the first picture does not wait for it.
set(web_page ${CMAKE_BINARY_DIR}/page)
set(web_icon_png ${CMAKE_SOURCE_DIR}/res/icons/hicolor/64x64/apps/rowcraft.png)
set(web_icon_source ${CMAKE_BINARY_DIR}/generated/WindowIcon.cpp)
add_custom_command(OUTPUT ${web_icon_source}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${web_icon_png} -DOUTPUT=${web_icon_source}
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedIcon.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/cmake/EmbedIcon.cmake ${web_icon_png}
    VERBATIM)
add_executable(rowcraft src/main/GameMain.cpp ${web_icon_source})
target_compile_options(rowcraft PRIVATE ${ROWCRAFT_WARNINGS})
target_link_libraries(rowcraft PRIVATE replay)
set_target_properties(rowcraft PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_page})
set_property(TARGET rowcraft APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/no-dlopen.js
    ${CMAKE_SOURCE_DIR}/web/storage.js)
# The data packs are loaded by scripts of their own, which call into the runtime's file system.
target_link_options(rowcraft PRIVATE --js-library ${CMAKE_SOURCE_DIR}/web/no-dlopen.js
    -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
    -sTOTAL_STACK=8MB -sFORCE_FILESYSTEM=1 ${ROWCRAFT_WEB_STORAGE_OPTIONS}
    "-sEXPORTED_RUNTIME_METHODS=['FS','FS_createPath','FS_createDataFile','FS_createPreloadedFile','addRunDependency','removeRunDependency','ENV']")

set(web_packager ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py)
file(GLOB_RECURSE web_res CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/*)
list(FILTER web_res EXCLUDE REGEX "/res/icons/")
# The icons are the desktop's; the window's own is built into the game.
add_custom_command(OUTPUT ${web_page}/game-data.data ${web_page}/game-data.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${web_page}
    COMMAND python3 ${web_packager} ${web_page}/game-data.data
            --preload ${CMAKE_SOURCE_DIR}/res@/res --exclude ${CMAKE_SOURCE_DIR}/res/icons
            --js-output=${web_page}/game-data.js
    DEPENDS ${web_res}
    VERBATIM)
set(ROWCRAFT_WEB_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH
    "The General MIDI SoundFont the page carries")
# One file needs no pack: the page fetches it after the first frame and writes it into the game's
# file system itself, where it knows when it has arrived.
add_custom_command(OUTPUT ${web_page}/TimGM6mb.sf2
    COMMAND ${CMAKE_COMMAND} -E copy ${ROWCRAFT_WEB_SOUNDFONT} ${web_page}/TimGM6mb.sf2
    DEPENDS ${ROWCRAFT_WEB_SOUNDFONT}
    VERBATIM)
set(web_files index.html page.js page.css)
set(web_copied)
foreach(file IN LISTS web_files)
    add_custom_command(OUTPUT ${web_page}/${file}
        COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/web/${file} ${web_page}/${file}
        DEPENDS ${CMAKE_SOURCE_DIR}/web/${file}
        VERBATIM)
    list(APPEND web_copied ${web_page}/${file})
endforeach()
# The window's icon is the page's too.
add_custom_command(OUTPUT ${web_page}/icon.png
    COMMAND ${CMAKE_COMMAND} -E copy ${web_icon_png} ${web_page}/icon.png
    DEPENDS ${web_icon_png}
    VERBATIM)
list(APPEND web_copied ${web_page}/icon.png)
add_custom_target(rowcraft-page ALL
    DEPENDS rowcraft ${web_page}/game-data.data ${web_page}/TimGM6mb.sf2 ${web_copied})

# The harbour exchange of a page alone, for the browser test of the harbour's CORS
# (tests/web/harbour.mjs): the fetch layer and nothing of the game around it.
add_executable(rowcraft-harbour-probe tests/web/HarbourFetchProbe.cpp
    src/seaclient/web/HarbourHttpWeb.cpp)
target_include_directories(rowcraft-harbour-probe PRIVATE ${CMAKE_BINARY_DIR}/include/seaclient)
target_link_libraries(rowcraft-harbour-probe PRIVATE seas)
target_compile_options(rowcraft-harbour-probe PRIVATE ${ROWCRAFT_WARNINGS})
target_link_options(rowcraft-harbour-probe PRIVATE -sENVIRONMENT=web)
