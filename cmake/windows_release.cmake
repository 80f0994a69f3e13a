# The Windows release (target windows_zip):
#
#   inkwright-<version>-win64.zip
#     inkwright-<version>-win64/
#       Inkwright.exe, helper.exe, rn64crc.exe, ...   every program target
#       SDL.dll, ...                                  the DLLs they load
#       README.txt                                    windows/README.txt.in, then
#                                                     README.md; CRLF lines
#       licences/inkwright/COPYING.txt                the programs' own terms
#       Inkwright.ttf                                 the game's font (inktool font),
#                                                     for translation platforms
#       licences/<library>/*.txt                      what is bundled
#
# Built by `make windows` in a MinGW-w64 cross build whose libraries come
# from scripts/build-windows-deps (INKWRIGHT_WINDOWS_DEPS). A program joins
# the release by being a target of this build; names not built here (a tool
# left out of this configuration) are skipped.
set(INKWRIGHT_RELEASE_PROGRAMS Inkwright helper rn64crc inktool)

set(release_files)
set(release_targets)
foreach(program ${INKWRIGHT_RELEASE_PROGRAMS})
  if(TARGET ${program})
    list(APPEND release_files $<TARGET_FILE:${program}>)
    list(APPEND release_targets ${program})
  endif()
endforeach()

# Where a needed DLL may come from: the library prefix and the MinGW-w64
# runtime folders (a program linked without -static needs its C++ runtime
# DLLs beside it). A DLL found nowhere here is Windows' own.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++-6.dll
                OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(cxx_runtime_dir "${cxx_runtime}" DIRECTORY)
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libwinpthread-1.dll
                OUTPUT_VARIABLE thread_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
get_filename_component(thread_runtime_dir "${thread_runtime}" DIRECTORY)
set(dll_dirs ${INKWRIGHT_WINDOWS_DEPS}/bin ${cxx_runtime_dir} ${thread_runtime_dir})

# Licences: the libraries' texts as the dependency script kept them, and the
# MinGW-w64 runtime's, whose startup code is linked into every program.
set(licence_dirs ${INKWRIGHT_WINDOWS_DEPS}/licences)
set(mingw_copyright /usr/share/doc/mingw-w64-common/copyright)

# Files that ship beside the programs as they are: the font that inktool
# font writes, where this build made it.
set(release_extra_files)
set(release_extra_targets)
if(TARGET inkwright_font)
  list(APPEND release_extra_files ${CMAKE_BINARY_DIR}/Inkwright.ttf)
  list(APPEND release_extra_targets inkwright_font)
endif()

set(release_name inkwright-${PROJECT_VERSION}-win64)
set(release_zip ${CMAKE_BINARY_DIR}/${release_name}.zip)
add_custom_target(windows_zip
  COMMAND ${CMAKE_COMMAND}
          "-DPROGRAMS=${release_files}"
          "-DFILES=${release_extra_files}"
          "-DDLL_DIRS=${dll_dirs}"
          "-DLICENCE_DIRS=${licence_dirs}"
          "-DMINGW_COPYRIGHT=${mingw_copyright}"
          -DREADME=${PROJECT_SOURCE_DIR}/README.md
          -DREADME_WINDOWS=${PROJECT_SOURCE_DIR}/windows/README.txt.in
          -DVERSION=${PROJECT_VERSION}
          -DCOPYING=${PROJECT_SOURCE_DIR}/COPYING
          -DOBJDUMP=${CMAKE_OBJDUMP}
          -DSTRIP=${CMAKE_STRIP}
          -DSTAGE=${CMAKE_BINARY_DIR}/release
          -DNAME=${release_name}
          -DZIP=${release_zip}
          -P ${PROJECT_SOURCE_DIR}/cmake/pack_windows.cmake
  DEPENDS ${release_targets} ${release_extra_targets} ${PROJECT_SOURCE_DIR}/cmake/pack_windows.cmake
          ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/windows/README.txt.in
  COMMENT "Packing ${release_name}.zip"
  VERBATIM)
