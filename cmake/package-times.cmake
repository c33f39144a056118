# Run by cpack before it packs the staged files (CPACK_PRE_BUILD_SCRIPTS): every file and
# folder staged gets the one time of the build's source (CPACK_MENDRIX_SOURCE_DATE_EPOCH),
# not the time it was installed or stripped, so that a package of the same commit holds
# the same bytes however often and wherever it is made.
if(NOT CPACK_MENDRIX_SOURCE_DATE_EPOCH)
  return()
endif()
if(NOT IS_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}")
  message(FATAL_ERROR "no staged files to set the times of (CPACK_TEMPORARY_DIRECTORY)")
endif()
execute_process(COMMAND find ${CPACK_TEMPORARY_DIRECTORY} -exec touch --no-dereference
                        --date=@${CPACK_MENDRIX_SOURCE_DATE_EPOCH} {} +
                RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "cannot set the staged files' times")
endif()
