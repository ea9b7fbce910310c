# Windows and the command line reach the line only through module/: none of
# their #include lines names a header of link/ but the shared bytearray.h.
# And the libraries of the line itself (LINE_LIBRARIES: everything link/,
# detect/ and module/ link, followed through the project's own libraries)
# hold no widget library.
#
#   cmake -DSOURCE=<source dir> -DLINE_LIBRARIES=<a,b,...> -P includedirection.cmake

cmake_minimum_required(VERSION 3.25)

set(front_ends mainwindow commissioning readings cli)
set(shared_header bytearray.h)

file(GLOB link_headers RELATIVE "${SOURCE}/link" "${SOURCE}/link/*.h")
list(REMOVE_ITEM link_headers ${shared_header})
if(NOT link_headers)
    message(FATAL_ERROR "no headers found under ${SOURCE}/link")
endif()

set(faults "")
foreach(folder IN LISTS front_ends)
    file(GLOB_RECURSE sources "${SOURCE}/${folder}/*.h" "${SOURCE}/${folder}/*.cpp")
    foreach(source IN LISTS sources)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">].*$" "\\1" header "${line}")
            get_filename_component(name "${header}" NAME)
            if(name IN_LIST link_headers)
                file(RELATIVE_PATH where "${SOURCE}" "${source}")
                string(APPEND faults "  ${where} includes link/${name}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

string(REPLACE "," ";" libraries "${LINE_LIBRARIES}")
if(NOT libraries)
    message(FATAL_ERROR "LINE_LIBRARIES is empty: nothing to check")
endif()
foreach(library IN LISTS libraries)
    if(library MATCHES "Widgets")
        string(APPEND faults "  the line's libraries link ${library}\n")
    endif()
endforeach()

if(faults)
    message(FATAL_ERROR "Windows and the command line must reach the line through module/, "
                        "and the line must not need widgets:\n${faults}")
endif()
message(STATUS "include direction kept; the line links: ${LINE_LIBRARIES}")
