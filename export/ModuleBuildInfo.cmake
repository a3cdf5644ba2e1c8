# Build strings of the filter module's version record. The time and date are
# those of the configuration run, in UTC; string(TIMESTAMP) takes them from
# SOURCE_DATE_EPOCH when it is set, so two builds of one commit with the same
# value carry the same strings.

# The module's version: its version record, and the name of its resource set
# ("xkr" and the number) that the dialog opens and the resource files carry.
set(GIFEXPORT_MODULE_VERSION 645)
set(GIFEXPORT_RESOURCE_SET "xkr${GIFEXPORT_MODULE_VERSION}")

set(GIFEXPORT_MILESTONE "m1" CACHE STRING "Milestone code of the build: a letter followed by digits")
set(GIFEXPORT_BUILD_NUMBER "0" CACHE STRING "Build number: decimal digits")
string(TOLOWER "${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" gifexport_default_platform)
set(GIFEXPORT_PLATFORM "${gifexport_default_platform}" CACHE STRING
    "Name of the build platform's output directory")

# Writes the header with the build strings to `output`.
function(gifexport_write_build_info output)
    if(NOT GIFEXPORT_MILESTONE MATCHES "^[A-Za-z][0-9]+$")
        message(FATAL_ERROR "GIFEXPORT_MILESTONE must be a letter followed by digits, not '${GIFEXPORT_MILESTONE}'")
    endif()
    if(NOT GIFEXPORT_BUILD_NUMBER MATCHES "^[0-9]+$")
        message(FATAL_ERROR "GIFEXPORT_BUILD_NUMBER must be decimal digits, not '${GIFEXPORT_BUILD_NUMBER}'")
    endif()
    if(NOT GIFEXPORT_PLATFORM MATCHES "^[A-Za-z0-9_.-]+$")
        message(FATAL_ERROR "GIFEXPORT_PLATFORM must be a directory name, not '${GIFEXPORT_PLATFORM}'")
    endif()

    # One reading of the clock, so that time and date cannot straddle midnight.
    string(TIMESTAMP stamp "%H:%M:%S;%Y;%m;%d" UTC)
    list(GET stamp 0 GIFEXPORT_BUILD_TIME)
    list(GET stamp 1 year)
    list(GET stamp 2 month)
    list(GET stamp 3 day)
    # English month names whatever the locale; the day padded with a space
    # as the compiler's __DATE__ has it.
    set(month_names Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    math(EXPR month_index "${month} - 1")
    list(GET month_names ${month_index} month_name)
    string(REGEX REPLACE "^0" " " day "${day}")
    set(GIFEXPORT_BUILD_DATE "${month_name} ${day} ${year}")

    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/ModuleBuildInfo.hpp.in ${output} @ONLY)
endfunction()
