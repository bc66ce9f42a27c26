# public_suffix_read_revision(REVISION): asks revision.py, which alone knows
# what a list revision is, and sets in the caller revision_version (the
# package version's part after "+psl"), revision_date (empty for a revision
# that is not a date) and revision_problem (empty for a good revision).
set(PUBLIC_SUFFIX_REVISION_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/revision.py")
if(NOT Python3_EXECUTABLE)  # a script run (cmake -P) has not looked for it
    find_program(Python3_EXECUTABLE NAMES python3 REQUIRED)
endif()

function(public_suffix_read_revision revision)
    execute_process(
        COMMAND "${Python3_EXECUTABLE}" "${CMAKE_CURRENT_FUNCTION_LIST_DIR}/revision.py" "${revision}"
        OUTPUT_VARIABLE output ERROR_VARIABLE error RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "revision.py ended with ${status}: ${error}")
    endif()
    string(REGEX MATCH "^([^\n]*)\n([^\n]*)\n([^\n]*)\n$" whole "${output}")
    set(revision_version "${CMAKE_MATCH_1}" PARENT_SCOPE)
    set(revision_date "${CMAKE_MATCH_2}" PARENT_SCOPE)
    set(revision_problem "${CMAKE_MATCH_3}" PARENT_SCOPE)
endfunction()
