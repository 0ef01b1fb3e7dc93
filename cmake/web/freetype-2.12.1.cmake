# The answers of freetype's configure checks for Debian's emscripten, read with -C by
# tools/web. Written by a real configure: ROWCRAFT_WEB_WRITE_CHECKS=freetype tools/web, with
# the libraries already built in its cache; regenerate when a version or an option changes.
set(HAVE_FCNTL_H "1" CACHE INTERNAL "Have include fcntl.h")
set(HAVE_UNISTD_H "1" CACHE INTERNAL "Have include unistd.h")
