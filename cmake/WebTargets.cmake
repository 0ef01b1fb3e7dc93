# What the web build makes: the replay player for node (it reads and writes the real file system
# through node, as the desktop's does).
add_executable(rowcraft-replay src/app/ReplayMain.cpp)
target_compile_options(rowcraft-replay PRIVATE ${ROWCRAFT_WARNINGS})
target_link_libraries(rowcraft-replay PRIVATE app)
target_link_options(rowcraft-replay PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sTOTAL_STACK=8MB
    --pre-js ${CMAKE_SOURCE_DIR}/web/node-pre.js)
set_property(TARGET rowcraft-replay APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/node-pre.js)

# The saves of a page live in the browser's storage (web/storage.js over IDBFS); whatever page
# runs the game links with these.
set(ROWCRAFT_WEB_STORAGE_OPTIONS -lidbfs.js --pre-js ${CMAKE_SOURCE_DIR}/web/storage.js)
# The saves without the game's window, for the browser tests of tests/web.
add_executable(rowcraft-save-probe tests/web/SaveProbe.cpp)
target_compile_options(rowcraft-save-probe PRIVATE ${ROWCRAFT_WARNINGS})
target_link_libraries(rowcraft-save-probe PRIVATE records)
target_link_options(rowcraft-save-probe PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
    ${ROWCRAFT_WEB_STORAGE_OPTIONS})
set_property(TARGET rowcraft-save-probe APPEND PROPERTY LINK_DEPENDS
    ${CMAKE_SOURCE_DIR}/web/storage.js)
