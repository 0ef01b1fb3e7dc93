# The answers of harfbuzz's configure checks for Debian's emscripten, read with -C by
# tools/web. Written by a real configure: ROWCRAFT_WEB_WRITE_CHECKS=harfbuzz tools/web, with
# the libraries already built in its cache; regenerate when a version or an option changes.
set(CMAKE_HAVE_LIBC_PTHREAD "1" CACHE INTERNAL "Test CMAKE_HAVE_LIBC_PTHREAD")
set(COMPILER_SUPPORTS_CXX11 "1" CACHE INTERNAL "Test COMPILER_SUPPORTS_CXX11")
set(CXX_SUPPORTS_FLAG_BSYMB_FUNCS "1" CACHE INTERNAL "Test CXX_SUPPORTS_FLAG_BSYMB_FUNCS")
set(HAVE_ATEXIT "1" CACHE INTERNAL "Have function atexit")
set(HAVE_FT_DONE_MM_VAR "1" CACHE INTERNAL "Have function FT_Done_MM_Var")
set(HAVE_FT_GET_VAR_BLEND_COORDINATES "1" CACHE INTERNAL "Have function FT_Get_Var_Blend_Coordinates")
set(HAVE_FT_SET_VAR_BLEND_COORDINATES "1" CACHE INTERNAL "Have function FT_Set_Var_Blend_Coordinates")
set(HAVE_GETPAGESIZE "1" CACHE INTERNAL "Have function getpagesize")
set(HAVE_ISATTY "1" CACHE INTERNAL "Have function isatty")
set(HAVE_MMAP "1" CACHE INTERNAL "Have function mmap")
set(HAVE_MPROTECT "1" CACHE INTERNAL "Have function mprotect")
set(HAVE_STDBOOL_H "1" CACHE INTERNAL "Have include stdbool.h")
set(HAVE_SYSCONF "1" CACHE INTERNAL "Have function sysconf")
set(HAVE_SYS_MMAN_H "1" CACHE INTERNAL "Have include sys/mman.h")
set(HAVE_UNISTD_H "1" CACHE INTERNAL "Have include unistd.h")
