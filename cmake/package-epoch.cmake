# Read by cpack for each package it makes (CPACK_PROJECT_CONFIG_FILE): the time its archives
# record, unless the environment sets one.
if(CPACK_MENDRIX_SOURCE_DATE_EPOCH AND "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(ENV{SOURCE_DATE_EPOCH} "${CPACK_MENDRIX_SOURCE_DATE_EPOCH}")
endif()
