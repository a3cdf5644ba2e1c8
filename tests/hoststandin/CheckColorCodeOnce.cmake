cmake_minimum_required(VERSION 3.24)
# Fails unless the code of the colour library is in that library alone: no
# function or object that it defines is defined again in one of the other
# binaries of a gifexport process (the program, the host library, the
# filter module). A second copy would give the process a second worker pool.
# COLOR_LIBRARY is the colour library, OTHERS the other binaries.
function(defined_symbols file options out)
    execute_process(COMMAND ${NM} ${options} --defined-only --format=posix ${file}
        OUTPUT_VARIABLE table RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${file}")
    endif()
    string(REPLACE "\n" ";" lines "${table}")
    set(names)
    foreach(line IN LISTS lines)
        # "name type value size": code and data, not weak inline copies.
        if(line MATCHES "^([^ ]+) [TtDdBbRr] ")
            list(APPEND names "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} "${names}" PARENT_SCOPE)
endfunction()

defined_symbols(${COLOR_LIBRARY} "-D" color_symbols)
list(LENGTH color_symbols count)
if(count EQUAL 0)
    message(FATAL_ERROR "${COLOR_LIBRARY} defines no symbols")
endif()
string(REPLACE "," ";" others "${OTHERS}")
set(copies)
foreach(other IN LISTS others)
    defined_symbols(${other} "" other_symbols)
    foreach(name IN LISTS color_symbols)
        if(name IN_LIST other_symbols)
            list(APPEND copies "${other}: ${name}")
        endif()
    endforeach()
endforeach()
if(copies)
    list(JOIN copies "\n  " listed)
    message(FATAL_ERROR "colour code defined outside ${COLOR_LIBRARY}:\n  ${listed}")
endif()
