# Installation. The program keeps its libraries, extensions and "Essential Files" beside itself
# (it finds them in its own folder), so they go to lib/quorvane with the program, which bin/
# links to; the desktop entry, the MIME package and the icons go to share/. Included at the end
# of the tree's configuration, when every library target exists.
include(GNUInstallDirs)
set(QV_INSTALL_APPDIR lib/quorvane)

# Every shared library and extension but the tests' own (qv_collect_targets: cmake/Layering.cmake).
qv_collect_targets(${PROJECT_SOURCE_DIR} qv_all_targets)
foreach(t IN LISTS qv_all_targets)
  get_target_property(type ${t} TYPE)
  get_target_property(test_program ${t} QV_TEST_PROGRAM)
  if(NOT type MATCHES "^(SHARED_LIBRARY|MODULE_LIBRARY)$" OR test_program OR t MATCHES "test|fuzz|bench")
    continue()
  endif()
  get_target_property(sources ${t} SOURCES)
  if(sources MATCHES "(^|;|/)tests/")
    continue()
  endif()
  get_target_property(outdir ${t} LIBRARY_OUTPUT_DIRECTORY)
  set(dest ${QV_INSTALL_APPDIR})
  if(outdir MATCHES "/Essential Files/(.*)$")
    set(dest "${QV_INSTALL_APPDIR}/Essential Files/${CMAKE_MATCH_1}")
  endif()
  set_target_properties(${t} PROPERTIES INSTALL_RPATH "$ORIGIN;$ORIGIN/../..")
  install(TARGETS ${t} LIBRARY DESTINATION "${dest}" RUNTIME DESTINATION "${dest}")
endforeach()

set_target_properties(quorvane PROPERTIES INSTALL_RPATH "$ORIGIN")
install(TARGETS quorvane RUNTIME DESTINATION ${QV_INSTALL_APPDIR})
# What else the build put in "Essential Files" (the extensions went above, with their paths).
install(DIRECTORY "${QV_BIN_DIR}/Essential Files" DESTINATION ${QV_INSTALL_APPDIR}
        OPTIONAL PATTERN "*.vlxext" EXCLUDE)
install(CODE "
  file(MAKE_DIRECTORY \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(CREATE_LINK \"../${QV_INSTALL_APPDIR}/quorvane\"
       \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/quorvane\" SYMBOLIC)")

set(qv_desktop ${PROJECT_SOURCE_DIR}/trevo/program/desktop)
install(FILES ${qv_desktop}/quorvane.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${qv_desktop}/quorvane-zeltvo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/mime/packages)
set(qv_icons ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
install(FILES ${qv_desktop}/quorvane.svg DESTINATION ${qv_icons}/scalable/apps)
install(FILES ${qv_desktop}/application-x-zeltvo.svg DESTINATION ${qv_icons}/scalable/mimetypes)
foreach(size IN LISTS QV_ICON_SIZES)
  install(FILES ${QV_ICON_DIR}/${size}x${size}/apps/quorvane.png
          DESTINATION ${qv_icons}/${size}x${size}/apps)
  install(FILES ${QV_ICON_DIR}/${size}x${size}/mimetypes/application-x-zeltvo.png
          DESTINATION ${qv_icons}/${size}x${size}/mimetypes)
endforeach()
# The system's databases learn of the new files; a staged install (DESTDIR) leaves that to
# its package.
install(CODE [[
  if("$ENV{DESTDIR}" STREQUAL "")
    foreach(tool_dir IN ITEMS "update-mime-database;share/mime"
                              "update-desktop-database;share/applications")
      list(GET tool_dir 0 tool)
      list(GET tool_dir 1 dir)
      find_program(qv_tool_${tool} ${tool})
      if(qv_tool_${tool})
        execute_process(COMMAND ${qv_tool_${tool}} "${CMAKE_INSTALL_PREFIX}/${dir}")
      endif()
    endforeach()
  endif()
]])
