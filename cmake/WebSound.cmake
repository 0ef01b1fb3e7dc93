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

# A program that plays sound: the page's sound glue before its start, SDL's audio callback linked
# in, and FluidSynth's script beside the program's own.
function(rowcraft_web_sound target)
    # SDL's sound in a page calls runtime functions that emscripten leaves out unless asked: its
    # audio node calls our mixer through dynCall, and a gesture resumes its context (named in
    # web/sound-functions.json: a file, as make would take the names' dollar for its own).
    target_link_options(${target} PRIVATE "SHELL:--pre-js ${CMAKE_SOURCE_DIR}/web/sound.js"
        -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_SOURCE_DIR}/web/sound-functions.json)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/sound.js
        ${CMAKE_SOURCE_DIR}/web/sound-functions.json)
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

# A page with the game's sound and nothing else, for tests/web/SoundTest.js: the effects and the
# music through the kit and the player's binding as the game has them, its SoundFont fetched
# after the start as the game's page fetches it.
set(web_check ${CMAKE_BINARY_DIR}/sound-check)
add_executable(rowcraft-sound-check tests/web/SoundCheck.cpp)
set_target_properties(rowcraft-sound-check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${web_check})
target_compile_options(rowcraft-sound-check PRIVATE ${ROWCRAFT_WARNINGS})
target_link_libraries(rowcraft-sound-check PRIVATE audio)
target_link_options(rowcraft-sound-check PRIVATE -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1
    -sFORCE_FILESYSTEM=1)
rowcraft_web_sound(rowcraft-sound-check)
file(GLOB web_check_res CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/res/se/* ${CMAKE_SOURCE_DIR}/res/bgm/*)
add_custom_command(OUTPUT ${web_check}/sound-check-data.data ${web_check}/sound-check-data.js
    COMMAND ${CMAKE_COMMAND} -E make_directory ${web_check}
    COMMAND python3 ${EMSCRIPTEN_ROOT_PATH}/tools/file_packager.py
            ${web_check}/sound-check-data.data --preload ${CMAKE_SOURCE_DIR}/res/se@/res/se
            ${CMAKE_SOURCE_DIR}/res/bgm@/res/bgm --js-output=${web_check}/sound-check-data.js
    DEPENDS ${web_check_res}
    VERBATIM)
add_custom_command(OUTPUT ${web_check}/index.html ${web_check}/TimGM6mb.sf2
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/web/SoundCheck.html
            ${web_check}/index.html
    COMMAND ${CMAKE_COMMAND} -E copy /usr/share/sounds/sf2/TimGM6mb.sf2 ${web_check}/TimGM6mb.sf2
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/SoundCheck.html /usr/share/sounds/sf2/TimGM6mb.sf2
    VERBATIM)
add_custom_target(rowcraft-sound-check-page
    DEPENDS rowcraft-sound-check ${web_check}/sound-check-data.data ${web_check}/index.html)
