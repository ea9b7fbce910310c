# Checks that a translation in the tree is complete: lupdate reads the sources
# into a copy of it, which must then hold no text that is new (unfinished) or
# gone from the sources (vanished, obsolete).
# -DLUPDATE= -DTS= the .ts in the tree, -DSOURCES= ;-list of source folders,
# -DWORK= a scratch folder.
file(MAKE_DIRECTORY ${WORK})
get_filename_component(name ${TS} NAME)
set(copy ${WORK}/${name})
file(COPY_FILE ${TS} ${copy})
execute_process(COMMAND ${LUPDATE} -silent -locations none ${SOURCES} -ts ${copy}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "lupdate failed (${status}): ${out}${err}")
endif()
file(STRINGS ${copy} lines ENCODING UTF-8)
set(problems "")
set(source "")
foreach(line IN LISTS lines)
    if(line MATCHES "<source>(.*)</source>")
        set(source "${CMAKE_MATCH_1}")
    elseif(line MATCHES "type=\"(unfinished|vanished|obsolete)\"")
        string(APPEND problems "  ${CMAKE_MATCH_1}: ${source}\n")
    endif()
endforeach()
if(problems)
    message(FATAL_ERROR "${TS} is not in step with the sources:\n${problems}")
endif()
message(STATUS "${name}: every text of the sources is translated")
