# Runs the demo cartridge headless with a fixed joypad script and checks what it
# left in picture memory and sprite memory. Called by the demo_cartridge test:
#   cmake -DRUNNER=<kestrano-run> -DROM=<demo.nes> -DWORK=<dir> -P check_demo.cmake
#
# The script: Right from frame 30, A (next shape) and Up from frame 60, B
# (shape back) with Left and Down from frame 100, only Select from frame 110,
# 120 frames in all. The ball starts at X 124, Y 184 and moves 2 pixels per
# frame a direction is held, so it ends at X 124 + 60 - 20 = 164 and
# Y 184 - 80 + 20 = 124, as a ball (tile 1) facing left (attribute $40).

set(oam_file ${WORK}/demo_check_oam.bin)
set(vram_file ${WORK}/demo_check_vram.bin)
execute_process(
  COMMAND ${RUNNER} ${ROM} --frames 120
          --press 30:RIGHT,60:A+UP,62:UP,100:B+LEFT+DOWN,101:LEFT+DOWN,110:SELECT
          --dump-oam ${oam_file} --dump-vram ${vram_file}
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "kestrano-run ended with ${rc}")
endif()

function(expect what actual expected)
  if(NOT actual STREQUAL expected)
    message(SEND_ERROR "${what}: got ${actual}, expected ${expected}")
  endif()
endfunction()

# Name-table bytes at (col, row) of table 0, as lower-case hex.
function(names_at col row count out)
  math(EXPR offset "0x2000 + ${row} * 32 + ${col}")
  file(READ ${vram_file} bytes OFFSET ${offset} LIMIT ${count} HEX)
  set(${out} ${bytes} PARENT_SCOPE)
endfunction()

# The hex of a text, with `ink` added to every character.
function(text_hex text ink out)
  string(LENGTH "${text}" n)
  math(EXPR last "${n} - 1")
  set(hex "")
  foreach(i RANGE ${last})
    string(SUBSTRING "${text}" ${i} 1 c)
    string(HEX "${c}" code)
    math(EXPR v "0x${code} + ${ink}" OUTPUT_FORMAT HEXADECIMAL)
    string(SUBSTRING "${v}" 2 -1 v)
    string(LENGTH "${v}" len)
    if(len EQUAL 1)
      set(v "0${v}")
    endif()
    string(APPEND hex "${v}")
  endforeach()
  set(${out} ${hex} PARENT_SCOPE)
endfunction()

# Text written once at start-up, the title in the shadowed font.
names_at(9 3 13 got)
text_hex("KESTRANO DEMO" 128 want)
expect("title" "${got}" "${want}")
names_at(3 6 21 got)
text_hex("D-PAD  MOVES THE BALL" 0 want)
expect("first line" "${got}" "${want}")

# The border: the top row stepping by 1, the left column stepping by 32.
names_at(0 0 32 got)
string(REPEAT "01" 32 want)
expect("top border" "${got}" "${want}")
foreach(row 1 14 28)
  names_at(0 ${row} 1 got)
  expect("left border, row ${row}" "${got}" "01")
  names_at(31 ${row} 1 got)
  expect("right border, row ${row}" "${got}" "01")
endforeach()

# Redrawn by the NMI handler every frame: 112 NMIs (the first 8 frames go to
# clearing memory) and the buttons held at the end.
names_at(10 12 5 got)
text_hex("00112" 0 want)
expect("frame counter" "${got}" "${want}")
names_at(10 13 8 got)
text_hex("--S-----" 0 want)
expect("held buttons" "${got}" "${want}")

# Sprite memory after the last DMA.
file(READ ${oam_file} oam HEX)
string(SUBSTRING "${oam}" 0 8 ball)
expect("ball sprite (Y, tile, attributes, X)" "${ball}" "7c0140a4")
string(SUBSTRING "${oam}" 8 8 star)
string(SUBSTRING "${star}" 0 2 star_y)
string(SUBSTRING "${star}" 2 4 star_tile_attr)
math(EXPR star_y "0x${star_y}")
if(star_y LESS 128 OR star_y GREATER 216)
  message(SEND_ERROR "star Y ${star_y} is outside its box 128..216")
endif()
if(NOT star_tile_attr MATCHES "^0[45]00$")
  message(SEND_ERROR "star tile and attributes ${star_tile_attr}, expected 0400 or 0500")
endif()
string(SUBSTRING "${oam}" 16 -1 rest)
string(REPEAT "f0" 248 want)
expect("unused sprites" "${rest}" "${want}")
