# A host run puts its RomFS stand-in at sdmc:/3ds/NAME.hbx; on the user's own card (--sdmc) a
# file of theirs with that name is kept as it is, and the run says so:
#   cmake -DWORK=<scratch dir> -DNAME=<app name> -P keeps_users_file.cmake -- <app...>
include(${CMAKE_CURRENT_LIST_DIR}/../sdmc/run_prelude.cmake)

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/card/3ds)
set(mine "the user's own build of ${NAME}, which no run may replace\n")
file(WRITE ${WORK}/card/3ds/${NAME}.hbx "${mine}")
execute_process(COMMAND ${command} --sdmc ${WORK}/card OUTPUT_VARIABLE out ERROR_VARIABLE out
                TIMEOUT 120)
file(READ ${WORK}/card/3ds/${NAME}.hbx now)
if(NOT now STREQUAL mine)
  message(FATAL_ERROR "the user's ${NAME}.hbx was replaced:\n${now}")
endif()
if(NOT out MATCHES "sdmc:/3ds/${NAME}.hbx was not put on the card: a file of the user's is there")
  message(FATAL_ERROR "the run did not say it kept the user's file:\n${out}")
endif()
