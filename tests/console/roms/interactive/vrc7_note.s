; VRC7 sound: the custom instrument made a plain sine (a modulator that never attacks, a sustained
; carrier of multiplier 1 at full level), played on channel 1 at f-number $120, block 4:
; 49,716 Hz * 288 / 2^15, about 437 Hz, held for ever. Each register write keeps the pauses the
; chip needs: 6 cycles after the address, 42 after the data.
CART_MAPPER = 85
.include "runtime.inc"

ADDRESS = $9010
DATA = $9030

.segment "CODE"

; Y: the register, A: the value.
write_register:
    sty ADDRESS
    jsr pause_after_address
    sta DATA
    ldx #9                  ; 9 x 5 cycles
:   dex
    bne :-
pause_after_address:
    rts

registers:
    .byte $00, $21          ; modulator: sustained, multiplier 1 (attack rate 0: silent)
    .byte $01, $21          ; carrier: sustained, multiplier 1
    .byte $02, $3F          ; modulator at its lowest level
    .byte $03, $00          ; sines, no feedback
    .byte $05, $F0          ; carrier: attack at once, no decay
    .byte $07, $00          ; carrier: sustain level 0
    .byte $30, $00          ; channel 1: the custom instrument at full volume
    .byte $10, $20          ; f-number low bits
    .byte $20, $19          ; key on, block 4, f-number bit 8
registers_end:

main:
    ldx #0
@next:
    txa
    pha
    ldy registers, x
    lda registers + 1, x
    jsr write_register
    pla
    tax
    inx
    inx
    cpx #registers_end - registers
    bne @next
@forever:
    jmp @forever
