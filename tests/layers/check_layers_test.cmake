# Runs scripts/check-layers on small trees of one file each: every include against
# the direction of the layers must fail it, and the allowed ones must not.
#   cmake -DCHECK=scripts/check-layers -DWORK=scratch-folder -P check_layers_test.cmake

# file | include line | 1 when the check must fail
set(cases
  "video/a.cpp|#include \"frontend/main_form.h\"|1"
  "core/a.cpp|#include \"video/surface.h\"|1"
  "cartridge/a.cpp|#include \"video/surface.h\"|1"
  "video/a.cpp|#include \"cartridge/cartridge.h\"|1"
  "driver/a.cpp|#include \"frontend/settings.h\"|1"
  "driver/a.cpp|#include \"frontend/qt/main_window.h\"|1"
  "frontend/a.cpp|#include \"cartridge/qt/open_rom.h\"|1"
  "core/a.cpp|#include \"driver/run_flags.h\"|1"
  "core/a.cpp|#include \"console/board.h\"|1"
  "video/a.cpp|#include \"console/board.h\"|1"
  "cartridge/a.cpp|#include \"console/board.h\"|1"
  "console/a.cpp|#include \"frontend/qt/main_window.h\"|1"
  "console/a.cpp|#include \"driver/run_flags.h\"|1"
  "console/a.cpp|#include \"frontend/toolkit.h\"|1"
  "console/a.cpp|#include \"video/surface.h\"|1"
  "frontend/a.h|#include <QWidget>|1"
  "tools/a.cpp|  #  include <QString>|1"
  "core/a.cpp|#include \"frontend/toolkit.h\"|0"
  "video/a.cpp|#include \"driver/run_flags.h\"|0"
  "cartridge/a.cpp|#include \"frontend/controls.h\"|0"
  "driver/a.cpp|#include \"cartridge/cartridge.h\"|0"
  "frontend/a.cpp|#include \"driver/commands.h\"|0"
  "console/a.cpp|#include \"cartridge/cartridge.h\"|0"
  "console/a.cpp|#include \"core/basic.h\"|0"
  "frontend/qt/a.cpp|#include <QWidget>|0"
  "cartridge/qt/a.cpp|#include \"frontend/toolkit.h\"|0"
  "frontend/qt/a.cpp|#include \"console/board.h\"|0"
  "driver/a.cpp|#include \"console/state_io.h\"|0"
  "frontend/a.cpp|#include \"console/board.h\"|0"
  "tests/gui/a.cpp|#include <QTest>|0"
  "tests/core/a.cpp|#include \"frontend/qt/main_window.h\"|0"
)

set(failures 0)
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 line)
  list(GET fields 2 must_fail)
  math(EXPR index "${index} + 1")
  set(tree ${WORK}/case_${index})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/${file} "${line}\nint a = 0;\n")
  execute_process(COMMAND ${CHECK} ${tree} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(must_fail AND NOT result EQUAL 1)
    message("not caught: ${file}: ${line}\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(must_fail AND NOT output MATCHES "${file}:1:")
    message("caught without naming the place: ${file}: ${line}\n${output}")
    math(EXPR failures "${failures} + 1")
  elseif(NOT must_fail AND NOT result EQUAL 0)
    message("refused although allowed: ${file}: ${line}\n${output}")
    math(EXPR failures "${failures} + 1")
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
if(failures GREATER 0)
  message(FATAL_ERROR "${failures} case(s) of the layer check went wrong")
endif()
