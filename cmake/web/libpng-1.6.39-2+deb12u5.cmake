# The answers of libpng1.6's configure checks for Debian's emscripten, read with -C by
# tools/web. Written by a real configure: ROWCRAFT_WEB_WRITE_CHECKS=libpng1.6 tools/web, with
# the libraries already built in its cache; regenerate when a version or an option changes.
set(HAVE_LD_VERSION_SCRIPT "1" CACHE INTERNAL "Test HAVE_LD_VERSION_SCRIPT")
