# inktool's commands for translation platforms.
#
# xliff-export and xliff-import read XLIFF with expat, built where expat is
# found and a program links with it: Debian's libexpat1-dev, or the static
# libexpat.a that scripts/build-windows-deps cross-builds for the Windows
# release (found through its prefix, as libgettextpo is). Without it they
# say that this build leaves them out. The reader (xliff_messages.cpp) is a
# library of its own, for the tests and the fuzz target.
#
# `inktool font` writes the game's font as TrueType, made at build time by
# tools/make_font.py with fontTools (Debian's python3-fonttools) from the
# font image and the width table, and embedded like the assets. A build
# machine without fontTools builds inktool without the font, which says so.
#
# Sets INKTOOL_XLIFF and INKTOOL_FONT (ON or OFF) in the parent scope.
option(INKWRIGHT_XLIFF "Build inktool's XLIFF commands where expat is found" ON)

set(INKTOOL_XLIFF OFF)
if(INKWRIGHT_XLIFF)
  find_path(EXPAT_INCLUDE_DIR expat.h)
  find_library(EXPAT_LIBRARY NAMES expat libexpat)
  if(EXPAT_INCLUDE_DIR AND EXPAT_LIBRARY)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_INCLUDES ${EXPAT_INCLUDE_DIR})
    set(CMAKE_REQUIRED_LIBRARIES ${EXPAT_LIBRARY})
    if(WIN32)
      set(CMAKE_REQUIRED_DEFINITIONS -DXML_STATIC)
    endif()
    check_cxx_source_compiles(
      "#include <expat.h>\nint main() { XML_Parser p = XML_ParserCreate(nullptr); XML_ParserFree(p); return 0; }"
      INKTOOL_EXPAT_LINKS)
    unset(CMAKE_REQUIRED_INCLUDES)
    unset(CMAKE_REQUIRED_LIBRARIES)
    unset(CMAKE_REQUIRED_DEFINITIONS)
    if(INKTOOL_EXPAT_LINKS)
      set(INKTOOL_XLIFF ON)
    endif()
  endif()
endif()

if(INKTOOL_XLIFF)
  add_library(expat_lib UNKNOWN IMPORTED GLOBAL)
  set_target_properties(expat_lib PROPERTIES IMPORTED_LOCATION ${EXPAT_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${EXPAT_INCLUDE_DIR})
  if(WIN32)
    # The Windows build links expat's static library.
    set_target_properties(expat_lib PROPERTIES INTERFACE_COMPILE_DEFINITIONS XML_STATIC)
  endif()
  add_library(inktool_xliff STATIC ${CMAKE_CURRENT_SOURCE_DIR}/xliff_messages.cpp)
  target_link_libraries(inktool_xliff PUBLIC inktool_po expat_lib)
  target_include_directories(inktool_xliff PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR})
  target_sources(inktool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/xliff_commands.cpp)
  target_link_libraries(inktool PRIVATE inktool_xliff)
  message(STATUS "inktool: xliff-export and xliff-import built with ${EXPAT_LIBRARY}")
else()
  target_sources(inktool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/xliff_missing.cpp)
  message(STATUS "inktool: expat not found for this target: xliff-export and xliff-import are left out")
endif()

# The font: a Python 3 with fontTools (Debian's, before any other on PATH).
set(INKTOOL_FONT OFF)
foreach(candidate /usr/bin/python3 python3)
  if(NOT INKTOOL_FONT)
    execute_process(COMMAND ${candidate} -c "import fontTools.fontBuilder"
                    RESULT_VARIABLE no_fonttools OUTPUT_QUIET ERROR_QUIET)
    if(no_fonttools EQUAL 0)
      set(INKTOOL_FONT ON)
      set(INKTOOL_FONT_PYTHON ${candidate})
    endif()
  endif()
endforeach()

if(INKTOOL_FONT)
  set(font_ttf ${CMAKE_BINARY_DIR}/Inkwright.ttf)
  set(font_cpp ${CMAKE_BINARY_DIR}/generated/font_ttf.cpp)
  set(font_inputs ${PROJECT_SOURCE_DIR}/tools/make_font.py ${PROJECT_SOURCE_DIR}/assets/font.png
      ${PROJECT_SOURCE_DIR}/format/tables.cpp ${PROJECT_SOURCE_DIR}/format/tables.h
      ${PROJECT_SOURCE_DIR}/format/notation.cpp ${PROJECT_SOURCE_DIR}/format/notation.h
      ${PROJECT_SOURCE_DIR}/format/message_format.h ${PROJECT_SOURCE_DIR}/format/text_layout.h
      ${PROJECT_SOURCE_DIR}/render/draw_text.cpp)
  add_custom_command(
    OUTPUT ${font_ttf}
    COMMAND ${INKTOOL_FONT_PYTHON} ${PROJECT_SOURCE_DIR}/tools/make_font.py ${PROJECT_SOURCE_DIR} ${font_ttf}
    DEPENDS ${font_inputs}
    COMMENT "Making the TrueType font")
  add_custom_command(
    OUTPUT ${font_cpp}
    COMMAND ${CMAKE_COMMAND} -DOUT=${font_cpp} -DFILE=${font_ttf} -DNAME=font_ttf
            -P ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    DEPENDS ${font_ttf} ${PROJECT_SOURCE_DIR}/cmake/embed_file.cmake
    COMMENT "Embedding the TrueType font")
  add_custom_target(inkwright_font DEPENDS ${font_ttf})
  target_sources(inktool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/font_command.cpp ${font_cpp})
  install(FILES ${font_ttf} DESTINATION ${CMAKE_INSTALL_DATADIR}/inkwright)
  message(STATUS "inktool: the TrueType font made with ${INKTOOL_FONT_PYTHON} (fontTools)")
else()
  target_sources(inktool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/font_missing.cpp)
  message(STATUS "inktool: fontTools not found: inktool font is left out")
endif()

if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  set(INKTOOL_XLIFF ${INKTOOL_XLIFF} PARENT_SCOPE)
  set(INKTOOL_FONT ${INKTOOL_FONT} PARENT_SCOPE)
endif()
