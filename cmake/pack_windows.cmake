# Packs the Windows release (see windows_release.cmake). Script mode:
#   -DPROGRAMS=<exe;...> -DFILES=<file;...> -DDLL_DIRS=<dir;...> -DLICENCE_DIRS=<dir;...>
#   -DMINGW_COPYRIGHT=<file> -DREADME=<README.md> -DREADME_WINDOWS=<README.txt.in>
#   -DCOPYING=<COPYING> -DVERSION=<version> -DOBJDUMP=<objdump> -DSTRIP=<strip>
#   -DSTAGE=<folder> -DNAME=<top folder> -DZIP=<out.zip>
#
# The DLLs are those the programs import, followed through the DLLs' own
# imports, that exist in DLL_DIRS; every other import must be a DLL that
# Windows itself has, or the release would not start on a clean machine.
cmake_minimum_required(VERSION 3.20)

# The system DLLs the programs and SDL may import; anything else unresolved
# is a missing library.
set(windows_dlls advapi32 comctl32 comdlg32 dinput dinput8 ddraw dsound gdi32 imm32 kernel32 msvcrt
                 ole32 oleaut32 setupapi shell32 user32 version winmm ws2_32)

set(top ${STAGE}/${NAME})
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${top}/licences)

# Text for Notepad: CRLF line ends.
function(write_text to text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${to} "${text}")
endfunction()
function(copy_text from to)
  file(READ ${from} text)
  write_text(${to} "${text}")
endfunction()

# Programs, stripped of their symbols.
foreach(program ${PROGRAMS})
  file(COPY ${program} DESTINATION ${top})
  get_filename_component(name ${program} NAME)
  execute_process(COMMAND ${STRIP} --strip-unneeded ${top}/${name} COMMAND_ERROR_IS_FATAL ANY)
endforeach()

# Other files beside the programs, byte for byte (the font).
foreach(extra ${FILES})
  file(COPY ${extra} DESTINATION ${top})
endforeach()

# The DLLs on offer, by lower-case name: Windows matches names without case,
# this file system does not (which is also why CMake's own dependency
# resolver, lower-casing every name, misses SDL.dll here).
set(offered)
foreach(dir ${DLL_DIRS})
  file(GLOB found ${dir}/*.dll)
  foreach(dll ${found})
    get_filename_component(name ${dll} NAME)
    string(TOLOWER ${name} lower)
    if(NOT DEFINED offered_${lower})
      set(offered_${lower} ${dll})
    endif()
  endforeach()
endforeach()

# Every import of every program and bundled DLL, each name looked at once.
set(queue ${PROGRAMS})
set(seen)
while(queue)
  list(POP_FRONT queue file)
  execute_process(COMMAND ${OBJDUMP} -p ${file} OUTPUT_VARIABLE dump COMMAND_ERROR_IS_FATAL ANY)
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" imports "${dump}")
  foreach(import ${imports})
    string(REGEX REPLACE "^DLL Name: *" "" name "${import}")
    string(STRIP "${name}" name)
    string(TOLOWER "${name}" lower)
    if(lower IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${lower})
    string(REGEX REPLACE "\\.dll$" "" base ${lower})
    if(DEFINED offered_${lower})
      set(dll ${offered_${lower}})
      file(COPY ${dll} DESTINATION ${top})
      get_filename_component(dll_name ${dll} NAME)
      execute_process(COMMAND ${STRIP} --strip-unneeded ${top}/${dll_name} COMMAND_ERROR_IS_FATAL ANY)
      list(APPEND queue ${dll})
    elseif(NOT base IN_LIST windows_dlls AND NOT lower MATCHES "^(api|ext)-ms-")
      message(FATAL_ERROR "${file} needs ${name}, found in none of: ${DLL_DIRS}")
    endif()
  endforeach()
endwhile()

# README.txt: the Windows user's part first (this folder, starting the
# programs, the work cycle with the .exe names, PO files, patches), then the
# full guide as it stands in README.md.
file(READ ${README_WINDOWS} windows_part)
string(REPLACE "@VERSION@" "${VERSION}" windows_part "${windows_part}")
file(READ ${README} guide)
string(REPEAT "=" 76 rule)
write_text(${top}/README.txt "${windows_part}\n\n${rule}\nThe full guide (README.md)\n${rule}\n\n${guide}")

foreach(dir ${LICENCE_DIRS})
  file(GLOB libraries LIST_DIRECTORIES true ${dir}/*)
  foreach(library ${libraries})
    get_filename_component(library_name ${library} NAME)
    file(GLOB texts ${library}/*)
    foreach(text ${texts})
      get_filename_component(text_name ${text} NAME_WE)
      copy_text(${text} ${top}/licences/${library_name}/${text_name}.txt)
    endforeach()
  endforeach()
endforeach()
copy_text(${MINGW_COPYRIGHT} ${top}/licences/mingw-w64-runtime/copyright.txt)
copy_text(${COPYING} ${top}/licences/inkwright/COPYING.txt)

file(REMOVE ${ZIP})
file(GLOB_RECURSE packed RELATIVE ${STAGE} ${top}/*)
list(SORT packed)
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip --mtime=2000-01-01 ${packed}
                WORKING_DIRECTORY ${STAGE} COMMAND_ERROR_IS_FATAL ANY)
file(SIZE ${ZIP} size)
message(STATUS "${ZIP}: ${size} bytes")
