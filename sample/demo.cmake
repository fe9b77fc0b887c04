# Runs the two programs on the sample as a user would and says what they wrote:
# two PSF fonts, two CPI files and a picture of the 8x16 font.
# Any message on the standard error (a warning included) fails the demo.
file(MAKE_DIRECTORY ${OUT_DIR})

function(run_step description)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "${description} failed (status ${status}):\n${errors}")
  endif()
endfunction()

function(report path)
  file(SIZE ${path} size)
  message(STATUS "wrote ${path} (${size} bytes)")
endfunction()

foreach(cell 8x16 8x8)
  run_step("glyvane on sample-${cell}.txt"
           ${GLYVANE} ${SAMPLE_DIR}/sample-${cell}.txt ${OUT_DIR}/sample-${cell}.psf)
  report(${OUT_DIR}/sample-${cell}.psf)
endforeach()

set(fonts ${OUT_DIR}/sample-8x16.psf ${OUT_DIR}/sample-8x8.psf)
run_step("pagoril (FONT)"
         ${PAGORIL} "--comment=Sample font, ASCII" +367 ${fonts} ${OUT_DIR}/sample.cpi)
report(${OUT_DIR}/sample.cpi)
run_step("pagoril (DRFONT)"
         ${PAGORIL} --drfont +367 ${fonts} ${OUT_DIR}/sample-drfont.cpi)
report(${OUT_DIR}/sample-drfont.cpi)
run_step("glyvane --png (a picture of the 8x16 sample)"
         ${GLYVANE} --png ${OUT_DIR}/sample-8x16.psf ${OUT_DIR}/sample-8x16.png)
report(${OUT_DIR}/sample-8x16.png)
