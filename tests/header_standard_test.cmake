# The public header compiled by itself under each language standard: before
# C++17 it stops with its own message and no other error (a consumer built as
# C++14 learns what to change, not that std::optional is missing); from C++17
# on it compiles.
#   cmake -DCXX=/usr/bin/g++ -DINCLUDE_DIR=<tree>/public_suffix/include
#         -DWORK_DIR=<scratch> -P tests/header_standard_test.cmake
set(message "public_suffix.hpp needs C++17 or later (e.g. -std=c++17)")

# standard, whether the header compiles
set(cases
    "c++98|no"
    "c++11|no"
    "c++14|no"
    "gnu++14|no"
    "c++17|yes"
    "gnu++17|yes"
    "c++20|yes")

file(MAKE_DIRECTORY "${WORK_DIR}")
set(source "${WORK_DIR}/includes_the_header.cpp")
file(WRITE "${source}" "#include \"public_suffix/public_suffix.hpp\"\n")
foreach(case IN LISTS cases)
    string(REPLACE "|" ";" case "${case}")
    list(GET case 0 standard)
    list(GET case 1 compiles)
    execute_process(
        COMMAND "${CXX}" -std=${standard} -fsyntax-only -I "${INCLUDE_DIR}" "${source}"
        RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(compiles)
        if(NOT status EQUAL 0)
            message(SEND_ERROR "-std=${standard}: the header does not compile:\n${output}")
        endif()
        continue()
    endif()
    # The message must be the one error: on an error line of its own.
    string(REGEX MATCHALL "error:[^\n]*" errors "${output}")
    list(LENGTH errors error_count)
    string(FIND "${errors}" "${message}" found)
    if(status EQUAL 0)
        message(SEND_ERROR "-std=${standard}: the header compiled")
    elseif(found EQUAL -1)
        message(SEND_ERROR "-std=${standard}: no \"${message}\" among:\n${output}")
    elseif(NOT error_count EQUAL 1)
        message(SEND_ERROR "-std=${standard}: ${error_count} errors, not the header's one alone:\n${output}")
    endif()
endforeach()
