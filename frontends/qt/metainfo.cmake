# Writes the AppStream metadata: cmake -DTEMPLATE=... -DOUTPUT=... -DHOMEPAGE=... -DVERSION=...
# -DCHANGELOG=... -P metainfo.cmake. A script, so that the test can write it for another homepage.
# The release date is the date of the changelog's newest entry.
file(STRINGS "${CHANGELOG}" trailer REGEX "^ -- .*  " LIMIT_COUNT 1)
string(REGEX MATCH "([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9])" date "${trailer}")
set(day ${CMAKE_MATCH_1})
set(year ${CMAKE_MATCH_3})
set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND months "${CMAKE_MATCH_2}" month)
if(NOT date OR month LESS 0)
  message(FATAL_ERROR "no date in the newest entry of ${CHANGELOG}")
endif()
math(EXPR month "${month} + 1")
string(LENGTH "${day}" length)
if(length EQUAL 1)
  set(day 0${day})
endif()
if(month LESS 10)
  set(month 0${month})
endif()
set(TOLVEX_RELEASE_DATE ${year}-${month}-${day})
set(PROJECT_VERSION ${VERSION})
set(TOLVEX_METAINFO_ADDRESSES "")
if(HOMEPAGE)
  # AppStream wants web addresses: the project's home, and the window's picture published beside it.
  string(REGEX REPLACE "/+$" "" base "${HOMEPAGE}")
  string(CONCAT TOLVEX_METAINFO_ADDRESSES
         "  <url type=\"homepage\">${HOMEPAGE}</url>\n"
         "  <screenshots>\n"
         "    <screenshot type=\"default\">\n"
         "      <caption>The report of a drive</caption>\n"
         "      <image>${base}/window.png</image>\n"
         "    </screenshot>\n"
         "  </screenshots>\n")
endif()
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
