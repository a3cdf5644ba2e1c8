# Configures and builds the version record twice with one SOURCE_DATE_EPOCH
# and once with another, and checks that the strings depend on that value
# alone. Run with -DSOURCE_DIR=... -DWORK_DIR=... -DCXX_COMPILER=...
# -DGENERATOR=...

function(build_version_strings name epoch result)
    set(ENV{SOURCE_DATE_EPOCH} ${epoch})
    set(binary_dir ${WORK_DIR}/${name})
    file(REMOVE_RECURSE ${binary_dir})
    execute_process(
        COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/module/version_build -B ${binary_dir}
                -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
                -DGIFEXPORT_SOURCE_DIR=${SOURCE_DIR}
        RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE errors)
    if(failed)
        message(FATAL_ERROR "configuring ${name} failed: ${errors}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${binary_dir}
        RESULT_VARIABLE failed OUTPUT_QUIET ERROR_VARIABLE errors)
    if(failed)
        message(FATAL_ERROR "building ${name} failed: ${errors}")
    endif()
    execute_process(COMMAND ${binary_dir}/print_version_info
        RESULT_VARIABLE failed OUTPUT_VARIABLE strings)
    if(failed)
        message(FATAL_ERROR "running ${name} failed")
    endif()
    set(${result} "${strings}" PARENT_SCOPE)
endfunction()

function(expect_field strings index expected)
    string(REPLACE "\n" ";" fields "${strings}")
    list(GET fields ${index} actual)
    if(NOT actual STREQUAL expected)
        message(FATAL_ERROR "field ${index} is '${actual}', expected '${expected}'")
    endif()
endfunction()

# 2023-11-14 22:13:20 UTC
build_version_strings(first 1700000000 first)
build_version_strings(second 1700000000 second)
if(NOT first STREQUAL second)
    message(FATAL_ERROR "builds with one SOURCE_DATE_EPOCH differ:\n${first}\n${second}")
endif()
expect_field("${first}" 0 "22:13:20")
expect_field("${first}" 1 "Nov 14 2023")
expect_field("${first}" 2 "645")

# 2024-01-05 07:08:09 UTC: a single-digit day is padded with a space.
build_version_strings(third 1704438489 third)
expect_field("${third}" 0 "07:08:09")
expect_field("${third}" 1 "Jan  5 2024")
file(REMOVE_RECURSE ${WORK_DIR})
message(STATUS "version strings follow SOURCE_DATE_EPOCH:\n${first}")
