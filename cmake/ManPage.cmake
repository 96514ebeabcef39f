# Writes the man page from the program's own usage text at build time
# (cmake -P): "PROGRAM --grab --help" piped through CONVERTER (tools/ManPage.cpp).
#
#   -DPROGRAM=.../vorlatch -DCONVERTER=.../vl_manpage -DVERSION=x.y.z -DOUTPUT=.../vorlatch.1
# A sanitized build's program must not fail the build over a leak report.
set(ENV{ASAN_OPTIONS} "detect_leaks=0")
execute_process(COMMAND "${PROGRAM}" --grab --help
                COMMAND "${CONVERTER}" "${VERSION}"
                OUTPUT_FILE "${OUTPUT}.new"
                RESULTS_VARIABLE results)
foreach(rc ${results})
    if(NOT rc EQUAL 0)
        file(REMOVE "${OUTPUT}.new")
        message(FATAL_ERROR "the man page could not be made (exit codes ${results})")
    endif()
endforeach()
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
