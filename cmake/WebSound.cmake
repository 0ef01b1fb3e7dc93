# Sound and music in the web build. Our MIDI player is linked into the program, as a page loads no
# shared libraries: its FluidSynth calls go to FluidSynth's wasm build from the npm package
# js-synthesizer (web/package.json), which runs beside the game as a script of its own,
# rowcraft-synth.js. web/sound.js, run before the game starts, gives both one audio context and
# starts it at the player's first gesture. (The desktop's files left out here are named in
# cmake/Web.cmake.)
rowcraft_folder_sources(MIDI_WEB_SOURCES midi)
rowcraft_layer(midiplayer FOLDER midi SOURCES ${MIDI_WEB_SOURCES})
target_link_libraries(audio PRIVATE midiplayer)

set(ROWCRAFT_WEB_SYNTH
    ${CMAKE_SOURCE_DIR}/web/node_modules/js-synthesizer/externals/libfluidsynth-2.4.6.js
    CACHE FILEPATH "FluidSynth's wasm build (from web/: npm ci)")
if(NOT EXISTS ${ROWCRAFT_WEB_SYNTH})
    message(FATAL_ERROR "${ROWCRAFT_WEB_SYNTH} is missing: run npm ci in web/ (tools/web does)")
endif()
set(web_synth ${CMAKE_BINARY_DIR}/rowcraft-synth.js)
add_custom_command(OUTPUT ${web_synth}
    COMMAND ${CMAKE_COMMAND} -DHEAD=${CMAKE_SOURCE_DIR}/web/synth-head.js
            -DBODY=${ROWCRAFT_WEB_SYNTH} -DTAIL=${CMAKE_SOURCE_DIR}/web/synth-tail.js
            -DOUTPUT=${web_synth} -P ${CMAKE_SOURCE_DIR}/cmake/WrapScript.cmake
    DEPENDS ${CMAKE_SOURCE_DIR}/web/synth-head.js ${ROWCRAFT_WEB_SYNTH}
            ${CMAKE_SOURCE_DIR}/web/synth-tail.js ${CMAKE_SOURCE_DIR}/cmake/WrapScript.cmake
    VERBATIM)
add_custom_target(rowcraft-synth DEPENDS ${web_synth})

# A program that plays sound: the page's sound glue before its start, and FluidSynth's script
# beside the program's own.
function(rowcraft_web_sound target)
    target_link_options(${target} PRIVATE --pre-js ${CMAKE_SOURCE_DIR}/web/sound.js)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/sound.js)
    add_custom_command(TARGET ${target} POST_BUILD
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${web_synth}
                $<TARGET_FILE_DIR:${target}>/rowcraft-synth.js
        VERBATIM)
    add_dependencies(${target} rowcraft-synth)
endfunction()

# The game in its page (cmake/WebTargets.cmake).
if(TARGET rowcraft)
    rowcraft_web_sound(rowcraft)
endif()

# Our sequencer driving FluidSynth's wasm build in node, for tests/web/MusicTest.js.
add_executable(rowcraft-music-render tests/web/MusicRender.cpp)
target_compile_options(rowcraft-music-render PRIVATE ${ROWCRAFT_WARNINGS})
target_link_libraries(rowcraft-music-render PRIVATE midiplayer)
target_link_options(rowcraft-music-render PRIVATE -sNODERAWFS=1 -sENVIRONMENT=node
    -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1)
rowcraft_web_sound(rowcraft-music-render)
