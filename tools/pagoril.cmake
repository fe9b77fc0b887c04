# pagoril: the codepage file builder, as a library for its tests, and the
# program made of it and the multi-file shell.
add_library(pagoril_converter STATIC
  ${CMAKE_CURRENT_LIST_DIR}/pagoril.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pagoril_codepage.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pagoril_font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pagoril_guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pagoril_cpi.cpp
)
# Only the shell's header: its main must not reach the test programs.
target_include_directories(pagoril_converter PUBLIC
  ${CMAKE_CURRENT_LIST_DIR} $<TARGET_PROPERTY:cnvmulti,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(pagoril_converter PUBLIC psfcpi psfmap psf)
psf_warnings(pagoril_converter)

# The shell's object holds main; an executable needs at least one source, and
# an archive member is only pulled in when something already refers to it.
add_executable(pagoril $<TARGET_OBJECTS:cnvmulti>)
target_link_libraries(pagoril PRIVATE cnvmulti pagoril_converter)
psf_warnings(pagoril)
