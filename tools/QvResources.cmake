# qv_add_resources(<target> <script.rc> [INCLUDE_DIRS <dirs...>] [DEFINES <NAME[=value]...>]
#                  [DEPENDS <generated files...>])
# Compiles a resource script into C++ source that becomes part of <target>; the module
# registers its resources when it is initialised. Relative paths are taken from the
# calling folder; the root of the tree is always searched last. One script per module.
# A script with an error fails the build with "file:line: reason". Files the script reads that
# the build makes are named under DEPENDS.
function(qv_add_resources target script)
  cmake_parse_arguments(R "" "" "INCLUDE_DIRS;DEFINES;DEPENDS" ${ARGN})
  get_target_property(type ${target} TYPE)
  if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    # A static library's objects are linked only when referenced: the resources would be lost.
    message(FATAL_ERROR "qv_add_resources: ${target} is a ${type}; resources belong to a module "
                        "(an executable or a shared library)")
  endif()
  get_filename_component(script_abs ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  get_filename_component(script_name ${script} NAME_WE)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_${script_name}_rc.cpp)
  set(args)
  foreach(dir IN LISTS R_INCLUDE_DIRS)
    get_filename_component(dir_abs ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND args -I ${dir_abs})
  endforeach()
  # Like C++ includes, ids headers and fragments can be named from the root of the tree.
  list(APPEND args -I ${PROJECT_SOURCE_DIR})
  foreach(def IN LISTS R_DEFINES)
    list(APPEND args -D ${def})
  endforeach()
  add_custom_command(
    OUTPUT ${out}
    COMMAND qvrc ${args} -o ${out} --depfile ${out}.d ${script_abs}
    DEPENDS qvrc ${script_abs} ${R_DEPENDS}
    DEPFILE ${out}.d
    COMMENT "Compiling resources ${script}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  # An executable exports its symbols, so that shared libraries loaded into it bind to its
  # copy of the platform layer and register with the one resource registry.
  if(type STREQUAL "EXECUTABLE")
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
  endif()
  target_link_libraries(${target} PRIVATE platform_resources)
endfunction()
