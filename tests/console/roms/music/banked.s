; Banked, loaded at $8080 (so the first $80 bytes of its first bank are padding): the code in
; bank 0 at $8000-$8FFF, and banks 1 to 3 each holding a period at their start. Track N (0-based)
; switches bank N + 1 into $9000-$9FFF and plays pulse 1 at the period found there: 400, 300, 200.
; link with banked_nsf.cfg
TRACKS = 3
LOAD = $8080
.define BANK_LIST 0, 1, 0, 0, 0, 0, 0, 0
.include "music.inc"

.segment "CODE"
init:
    clc
    adc #1
    sta $5FF9
    ldy $9000
    ldx $9001
    start_tone
    rts

play:
    count_play

INIT = init
PLAY = play

.segment "BANK1"
    .word 400
.segment "BANK2"
    .word 300
.segment "BANK3"
    .word 200
