# glyvane: the one-font converter, as a library for its tests, and the
# program made of it and the two-file shell.
add_library(glyvane_converter STATIC
  ${CMAKE_CURRENT_LIST_DIR}/glyvane.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyvane_cpi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyvane_input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/glyvane_output.cpp
)
# Only the shell's header: its main must not reach the test programs.
target_include_directories(glyvane_converter PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} $<TARGET_PROPERTY:cnvshell,INTERFACE_INCLUDE_DIRECTORIES>)
# Pictures (libpng) and FreeType's fonts are read and written by glyvane only.
target_link_libraries(glyvane_converter PUBLIC psfdesc psfpicture psfft psfcpi psfmap psf)
psf_warnings(glyvane_converter)

# The shell's object holds main; an executable needs at least one source, and
# an archive member is only pulled in when something already refers to it.
add_executable(glyvane $<TARGET_OBJECTS:cnvshell>)
target_link_libraries(glyvane PRIVATE cnvshell glyvane_converter)
psf_warnings(glyvane)
