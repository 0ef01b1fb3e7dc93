# The web build (emcmake cmake, through tools/web): the libraries come from tools/web's cache,
# built from the same sources as the desktop's, and stand under the names the desktop build finds
# them by, so that the layers link alike in both.
set(ROWCRAFT_WEB_PREFIX "/var/cache/rowcraft-web/prefix" CACHE PATH
    "Where tools/web installed the libraries built for the web")
set(web_lib ${ROWCRAFT_WEB_PREFIX}/lib)
set(web_include ${ROWCRAFT_WEB_PREFIX}/include)

function(rowcraft_web_library name)
    cmake_parse_arguments(WEB "" "" "FILES;INCLUDES;USES" ${ARGN})
    add_library(${name} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES
        INTERFACE_INCLUDE_DIRECTORIES "${WEB_INCLUDES}"
        INTERFACE_LINK_LIBRARIES "${WEB_FILES};${WEB_USES}")
endfunction()

rowcraft_web_library(ZLIB::ZLIB FILES ${web_lib}/libz.a INCLUDES ${web_include})
rowcraft_web_library(PNG::PNG FILES ${web_lib}/libpng16.a INCLUDES ${web_include} USES ZLIB::ZLIB)
rowcraft_web_library(web::freetype FILES ${web_lib}/libfreetype.a
    INCLUDES ${web_include}/freetype2 USES ZLIB::ZLIB)
rowcraft_web_library(web::harfbuzz FILES ${web_lib}/libharfbuzz.a
    INCLUDES ${web_include}/harfbuzz USES web::freetype)
rowcraft_web_library(PkgConfig::SDL2 FILES ${web_lib}/libSDL2.a
    INCLUDES ${web_include}/SDL2 ${web_include})
rowcraft_web_library(PkgConfig::SDL2_TTF FILES ${web_lib}/libSDL2_ttf.a
    INCLUDES ${web_include}/SDL2 USES web::harfbuzz web::freetype PkgConfig::SDL2)

# Exceptions are caught as on the desktop (emscripten leaves them out unless asked).
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

# No threads in a page: they would need cross-origin isolation, which most static hosts do not
# give. The name stays so that the layers read as on the desktop.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# The page speaks to the harbour through the browser's fetch; curl's name links nothing here.
add_library(CURL::libcurl INTERFACE IMPORTED GLOBAL)

# The JSON library is headers alone: Debian's, seen through a folder that holds only it.
set(web_json ${CMAKE_BINARY_DIR}/web-include)
file(MAKE_DIRECTORY ${web_json})
file(CREATE_LINK /usr/include/nlohmann ${web_json}/nlohmann SYMBOLIC)
rowcraft_web_library(nlohmann_json::nlohmann_json INCLUDES ${web_json})

# Each room's desktop/ files stay on the desktop and its web/ files are built in their place
# (CMakeLists.txt): the host's frame loop, the save folder's lock and the last step of a save
# (web/storage.js), the sound card, the MIDI player's loading, FluidSynth's own calls and driver
# threads (cmake/WebSound.cmake), the harbour client's thread and its HTTP. Beyond those, the
# harbour's reading of a post is left out: the page never reads one.
set(ROWCRAFT_LEFT_OUT ${CMAKE_SOURCE_DIR}/src/seas/PostReading.cpp)
# The harbour is spoken to through the browser's fetch, never waited on.
add_link_options(-sFETCH=1)
