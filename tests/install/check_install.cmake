# Run by ctest (cmake -P): installs the build tree into a fresh prefix of its
# own, then checks that both programs run from there and that their manual
# pages are in place and format cleanly. The prefix is removed afterwards.
cmake_minimum_required(VERSION 3.25)

foreach(var CMAKE BUILD_DIR WORK_DIR BINDIR MANDIR GLYVANE PAGORIL MAN_SOURCES MAPPING_SOURCES)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/manpage_checks.cmake)

foreach(program "${GLYVANE}" "${PAGORIL}")
  if(NOT EXISTS "${program}")
    message(FATAL_ERROR "${program} is not built: build glyvane and pagoril first")
  endif()
endforeach()

string(RANDOM LENGTH 12 tag)
set(prefix "${WORK_DIR}/prefix-${tag}")
set(failures "")

# A DESTDIR from the caller's environment would put the files elsewhere.
unset(ENV{DESTDIR})
set(config_args "")
if(CONFIG)
  set(config_args --config ${CONFIG})
endif()
execute_process(COMMAND ${CMAKE} --install "${BUILD_DIR}" --prefix "${prefix}" ${config_args}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE_RECURSE "${prefix}")
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}${err}")
endif()

# Each program answers --help on the standard output with status 0.
function(check_help program expected)
  execute_process(COMMAND "${program}" --help
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "${expected}" OR NOT err STREQUAL "")
    string(APPEND failures "  ${program} --help: status ${rc}\n${out}${err}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

# The installed programs together: a one-glyph description becomes a PSF font
# and that a FONT-layout CPI file.
function(check_conversion glyvane pagoril)
  set(dir "${prefix}/run")
  file(MAKE_DIRECTORY "${dir}")
  file(WRITE "${dir}/a.txt" "%PSF2\nVersion: 0\nFlags: 1\nLength: 1\nWidth: 8\nHeight: 4\n%\n"
                            "Unicode: [00000041];\nBitmap: --####-- -#----#- -######- -#----#-\n%\n")
  execute_process(COMMAND "${glyvane}" a.txt a.psf WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc
                  ERROR_VARIABLE err)
  if(rc EQUAL 0)
    execute_process(COMMAND "${pagoril}" +437 a.psf a.cpi WORKING_DIRECTORY "${dir}"
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
  endif()
  if(rc EQUAL 0)
    file(READ "${dir}/a.cpi" head LIMIT 8 HEX)
  endif()
  if(NOT rc EQUAL 0 OR NOT head STREQUAL "ff464f4e54202020")  # 0xFF "FONT   "
    string(APPEND failures "  installed glyvane and pagoril: status ${rc}\n${err}\n")
  endif()
  set(failures "${failures}" PARENT_SCOPE)
endfunction()

get_filename_component(glyvane_name "${GLYVANE}" NAME)
get_filename_component(pagoril_name "${PAGORIL}" NAME)
set(glyvane "${prefix}/${BINDIR}/${glyvane_name}")
set(pagoril "${prefix}/${BINDIR}/${pagoril_name}")
set(man1 "${prefix}/${MANDIR}/man1")

foreach(file "${glyvane}" "${pagoril}" "${man1}/glyvane.1" "${man1}/pagoril.1")
  if(NOT EXISTS "${file}")
    string(APPEND failures "  not installed: ${file}\n")
  endif()
endforeach()

if(failures STREQUAL "")
  check_help("${glyvane}" "^Converts one bitmap font")
  check_help("${pagoril}" "^Builds a \\.CPI codepage ")
  check_conversion("${glyvane}" "${pagoril}")
  foreach(page glyvane.1 pagoril.1)
    execute_process(COMMAND ${CMAKE} -E compare_files "${MAN_SOURCES}/${page}" "${man1}/${page}"
                    RESULT_VARIABLE differs)
    if(differs)
      string(APPEND failures "  ${man1}/${page} differs from ${MAN_SOURCES}/${page}\n")
    endif()
    check_formatting("${man1}/${page}")
  endforeach()
  check_table_of_mappings("${man1}/pagoril.1" "${MAPPING_SOURCES}")
endif()

file(REMOVE_RECURSE "${prefix}")
if(NOT failures STREQUAL "")
  message(FATAL_ERROR "Installation into ${prefix} is faulty:\n${failures}")
endif()
