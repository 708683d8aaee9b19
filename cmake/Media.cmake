# Packs media/ into the program's archive beside the programs, with the project's own packer.
file(GLOB_RECURSE ZYL_MEDIA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/media/*)
if(ZYL_MEDIA_FILES AND TARGET zylpack)
  set(ZYL_MEDIA_ARCHIVE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/SerkalaCharacterDemo.data)
  add_custom_command(
    OUTPUT ${ZYL_MEDIA_ARCHIVE}
    COMMAND $<TARGET_FILE:zylpack> pack ${CMAKE_SOURCE_DIR}/media ${ZYL_MEDIA_ARCHIVE}
    DEPENDS zylpack ${ZYL_MEDIA_FILES}
    COMMENT "Packing media into SerkalaCharacterDemo.data"
    VERBATIM)
  add_custom_target(ZylMediaArchive ALL DEPENDS ${ZYL_MEDIA_ARCHIVE})
endif()
