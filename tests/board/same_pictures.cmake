# same_pictures.cmake - the pages the board build draws are the host build's.
#
# Runs the unit tests FILTER (the ones that save pictures of pages) of the
# board build through the emulator and of the host build, each into a fresh
# directory, and fails unless both saved the same pictures, byte for byte
# (both sides write them with the same libpng and zlib releases).
#   cmake -DEMULATOR=a;b -DBOARD_TESTS=... -DHOST_TESTS=... -DFILTER=... -DOUT=DIR -P same_pictures.cmake
foreach(side board host)
  file(REMOVE_RECURSE ${OUT}/${side})
  file(MAKE_DIRECTORY ${OUT}/${side})
endforeach()
set(ENV{PANEL_SCREENSHOT_DIR} ${OUT}/board)
execute_process(COMMAND ${EMULATOR} ${BOARD_TESTS} --gtest_filter=${FILTER} RESULT_VARIABLE board_rc OUTPUT_VARIABLE board_out ERROR_VARIABLE board_out)
set(ENV{PANEL_SCREENSHOT_DIR} ${OUT}/host)
execute_process(COMMAND ${HOST_TESTS} --gtest_filter=${FILTER} RESULT_VARIABLE host_rc OUTPUT_VARIABLE host_out ERROR_VARIABLE host_out)
if(NOT board_rc EQUAL 0 OR NOT host_rc EQUAL 0)
  message(FATAL_ERROR "the picture tests failed (board: ${board_rc}, host: ${host_rc})\n${board_out}\n${host_out}")
endif()

file(GLOB board_pictures RELATIVE ${OUT}/board ${OUT}/board/*.png)
file(GLOB host_pictures RELATIVE ${OUT}/host ${OUT}/host/*.png)
list(LENGTH board_pictures count)
if(count EQUAL 0)
  message(FATAL_ERROR "the tests ${FILTER} saved no picture")
endif()
if(NOT board_pictures STREQUAL host_pictures)
  message(FATAL_ERROR "different pictures saved: board ${board_pictures}, host ${host_pictures}")
endif()
set(different)
foreach(picture IN LISTS board_pictures)
  file(SHA256 ${OUT}/board/${picture} board_sum)
  file(SHA256 ${OUT}/host/${picture} host_sum)
  if(NOT board_sum STREQUAL host_sum)
    list(APPEND different ${picture})
  endif()
endforeach()
if(different)
  message(FATAL_ERROR "drawn differently on the board (pictures in ${OUT}/board and ${OUT}/host): ${different}")
endif()
message(STATUS "${count} pictures drawn alike: ${board_pictures}")
