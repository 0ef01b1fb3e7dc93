# What the web build makes: the replay player for node (it reads and writes the real file system
# through node, as the desktop's does).
add_executable(rowcraft-replay src/app/ReplayMain.cpp)
target_compile_options(rowcraft-replay PRIVATE ${ROWCRAFT_WARNINGS})
target_link_libraries(rowcraft-replay PRIVATE app)
target_link_options(rowcraft-replay PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1 -sTOTAL_STACK=8MB
    --pre-js ${CMAKE_SOURCE_DIR}/web/node-pre.js)
set_property(TARGET rowcraft-replay APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/node-pre.js)

# The harbour exchange of a page alone, for the browser test of the harbour's CORS
# (tests/web/harbour.mjs): the fetch layer and nothing of the game around it.
add_executable(rowcraft-harbour-probe tests/web/HarbourFetchProbe.cpp
    src/records/HarbourHttpWeb.cpp)
target_include_directories(rowcraft-harbour-probe PRIVATE ${CMAKE_BINARY_DIR}/include/records)
target_compile_options(rowcraft-harbour-probe PRIVATE ${ROWCRAFT_WARNINGS})
target_link_options(rowcraft-harbour-probe PRIVATE -sENVIRONMENT=web)
