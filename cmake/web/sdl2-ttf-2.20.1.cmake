# The answers of libsdl2-ttf's configure checks for Debian's emscripten, read with -C by
# tools/web. Written by a real configure: ROWCRAFT_WEB_WRITE_CHECKS=libsdl2-ttf tools/web, with
# the libraries already built in its cache; regenerate when a version or an option changes.
set(LIBC_IS_GLIBC "" CACHE INTERNAL "Have symbol __GLIBC__")
