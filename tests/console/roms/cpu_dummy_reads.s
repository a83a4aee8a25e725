; The dummy reads of indexed addressing reach the hardware: abs,X crossing a page reads the
; unfixed address first, which shifts the joypad at $4016 and clears the vertical-blank flag at
; $2002; without a crossing there is no such read.
.include "runtime.inc"

.segment "CODE"

; Strobes the joypad; with no button held, its eight reads give 0, then 1s.
strobe:
    lda #1
    sta JOY1
    lda #0
    sta JOY1
    rts

; About 30,800 cycles: from the start of one vertical blank into the next one.
into_next_vblank:
    ldy #24
    ldx #0
@loop:
    dex
    bne @loop
    dey
    bne @loop
    rts

main:
    ; Control: right after the strobe the first read gives the A button: 0.
    jsr strobe
    lda JOY1
    and #1
    beq :+
    fail 2, "joypad: first read after the strobe is not 0"
:
    ; $40F6,X with X = $20 reads $4016 (unfixed) and then $4116: eight of them shift all buttons out.
    jsr strobe
    ldx #$20
    .repeat 8
    lda $40F6, x
    .endrepeat
    lda JOY1
    and #1
    bne :+
    fail 3, "abs,X crossing: no dummy read of $4016"
:
    ; No crossing, no dummy read: $40F6,Y with Y = 9 reads only $40FF.
    jsr strobe
    ldy #9
    .repeat 8
    lda $40F6, y
    .endrepeat
    lda JOY1
    and #1
    beq :+
    fail 4, "abs,Y without crossing: an extra read of $4016"
:
    ; (zp),Y crossing: the pointer $40F6 + $20 reads $4016 first.
    lda #$F6
    sta $10
    lda #$40
    sta $11
    jsr strobe
    ldy #$20
    .repeat 8
    lda ($10), y
    .endrepeat
    lda JOY1
    and #1
    bne :+
    fail 5, "(zp),Y crossing: no dummy read of $4016"
:
    ; Control: in the next vertical blank $2002 shows the flag.
    wait_vblank
    jsr into_next_vblank
    lda $2202
    bmi :+
    fail 6, "vertical-blank flag not seen (the delay missed the blank)"
:
    ; $21F2,X with X = $10 reads $2102 first (clearing the flag), then $2202.
    wait_vblank
    jsr into_next_vblank
    ldx #$10
    lda $21F2, x
    bpl :+
    fail 7, "abs,X crossing: the dummy read of $2002 did not clear the flag"
:
    print "dummy reads passed"
    lda #0
    rts
