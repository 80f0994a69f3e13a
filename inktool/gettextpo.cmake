# inktool's PO commands (po-export, po-import) read and write PO files with
# gettext's own library, libgettextpo. They are built only where that
# library is found and a program can be linked with it. The Windows release
# build finds the static libgettextpo.a that scripts/build-windows-deps
# cross-builds, and only that one (the find root is its prefix); the bare
# MinGW cross build (`make cross`) has none, and its search may find the
# build machine's own, which the link test turns down. Without the library,
# inktool is built without the two commands, which say so when asked for.
#
# Sets INKTOOL_PO (ON or OFF) in the calling scope and its parent, and adds
# the matching sources to inktool. The entries logic (po_messages.cpp) needs
# no library and is built into inktool_po either way, for the tests.
option(INKWRIGHT_PO "Build inktool's PO commands where libgettextpo is found" ON)

add_library(inktool_po STATIC ${CMAKE_CURRENT_SOURCE_DIR}/po_messages.cpp)
target_link_libraries(inktool_po PUBLIC inkwright_store)
target_include_directories(inktool_po PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})

set(INKTOOL_PO OFF)
if(INKWRIGHT_PO)
  find_path(GETTEXTPO_INCLUDE_DIR gettext-po.h)
  find_library(GETTEXTPO_LIBRARY gettextpo)
  if(GETTEXTPO_INCLUDE_DIR AND GETTEXTPO_LIBRARY)
    include(CheckCXXSourceCompiles)
    set(CMAKE_REQUIRED_INCLUDES ${GETTEXTPO_INCLUDE_DIR})
    set(CMAKE_REQUIRED_LIBRARIES ${GETTEXTPO_LIBRARY})
    check_cxx_source_compiles(
      "#include <gettext-po.h>\nint main() { po_file_t f = po_file_create(); po_file_free(f); return 0; }"
      INKTOOL_GETTEXTPO_LINKS)
    unset(CMAKE_REQUIRED_INCLUDES)
    unset(CMAKE_REQUIRED_LIBRARIES)
    if(INKTOOL_GETTEXTPO_LINKS)
      set(INKTOOL_PO ON)
    endif()
  endif()
endif()

if(INKTOOL_PO)
  add_library(gettextpo_lib UNKNOWN IMPORTED GLOBAL)
  set_target_properties(gettextpo_lib PROPERTIES IMPORTED_LOCATION ${GETTEXTPO_LIBRARY}
                        INTERFACE_INCLUDE_DIRECTORIES ${GETTEXTPO_INCLUDE_DIR})
  target_sources(inktool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/po_commands.cpp)
  target_link_libraries(inktool PRIVATE inktool_po gettextpo_lib)
  target_compile_definitions(inktool PRIVATE INKTOOL_PO=1)
  message(STATUS "inktool: po-export and po-import built with ${GETTEXTPO_LIBRARY}")
else()
  target_sources(inktool PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/po_missing.cpp)
  message(STATUS "inktool: libgettextpo not found for this target: po-export and po-import are left out")
endif()
if(NOT CMAKE_CURRENT_SOURCE_DIR STREQUAL PROJECT_SOURCE_DIR)
  set(INKTOOL_PO ${INKTOOL_PO} PARENT_SCOPE)
endif()
