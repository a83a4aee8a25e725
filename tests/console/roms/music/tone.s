; One bank at $8000, not banked: track 1 plays pulse 1 at period 253 (440.4 Hz on NTSC), track 2
; at period 126 (880.8 Hz); PLAY counts its calls and changes nothing in the sound.
TRACKS = 2
LOAD = $8000
.define BANK_LIST 0, 0, 0, 0, 0, 0, 0, 0
.include "music.inc"

.segment "CODE"
init:
    tay                     ; the track
    lda periods_high, y
    tax
    lda periods_low, y
    tay
    start_tone
    rts

play:
    count_play

periods_low:  .byte <253, <126
periods_high: .byte >253, >126

INIT = init
PLAY = play
