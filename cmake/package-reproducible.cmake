# The packages' time stamps (CPack's DEB and ZIP): the source's time, not the packing's.
# MENDRIX_SOURCE_DATE_EPOCH is SOURCE_DATE_EPOCH or the last commit's time; cpack's own
# archive times follow SOURCE_DATE_EPOCH, set here for it (CPACK_PROJECT_CONFIG_FILE) when
# the environment does not, and the staged files' times are set by package-times.cmake.
set(CPACK_MENDRIX_SOURCE_DATE_EPOCH "${MENDRIX_SOURCE_DATE_EPOCH}")
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-times.cmake)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/package-epoch.cmake)
