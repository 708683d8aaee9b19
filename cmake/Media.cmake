# Packs media/ and the media our tools generate at build time into the program's archive beside
# the programs, with the project's own packer.
#
# A generator adds itself with zyl_add_generated_media(<target>): its target writes files under
# ${ZYL_GENERATED_MEDIA_DIR} (the same layout as media/) and touches the stamp file it names.
file(GLOB_RECURSE ZYL_MEDIA_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/media/*)
get_property(ZYL_GENERATED_MEDIA_STAMPS GLOBAL PROPERTY ZYL_GENERATED_MEDIA_STAMPS)
get_property(ZYL_GENERATED_MEDIA_TARGETS GLOBAL PROPERTY ZYL_GENERATED_MEDIA_TARGETS)
if(ZYL_MEDIA_FILES AND TARGET zyl-pack)
  set(ZYL_MEDIA_ARCHIVE ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/SerkalaCharacterDemo.data)
  file(MAKE_DIRECTORY ${ZYL_GENERATED_MEDIA_DIR})
  add_custom_command(
    OUTPUT ${ZYL_MEDIA_ARCHIVE}
    COMMAND $<TARGET_FILE:zyl-pack> pack ${CMAKE_SOURCE_DIR}/media ${ZYL_GENERATED_MEDIA_DIR} ${ZYL_MEDIA_ARCHIVE}
    DEPENDS zyl-pack ${ZYL_MEDIA_FILES} ${ZYL_GENERATED_MEDIA_STAMPS}
    COMMENT "Packing media into SerkalaCharacterDemo.data"
    VERBATIM)
  add_custom_target(ZylMediaArchive ALL DEPENDS ${ZYL_MEDIA_ARCHIVE})
  if(ZYL_GENERATED_MEDIA_TARGETS)
    add_dependencies(ZylMediaArchive ${ZYL_GENERATED_MEDIA_TARGETS})
  endif()
endif()
