; The $2002 race: polling $2002 with the NMI on, a read that lands on the dot where the flag is set
; (or the one after) reads it set and suppresses that frame's NMI. A delay of 1 to 7 times 8 cycles
; before each poll moves the 7-cycle poll through every cycle offset from the flag's dot, and the
; frame length of 89,342 dots through every dot offset, so over 128 frames some lose their NMI; the
; others see both the flag and the NMI, and none can have two.
.include "runtime.inc"

.segment "ZEROPAGE"
nmi_count:  .res 1
before:     .res 1
frames:     .res 1
normal:     .res 1
suppressed: .res 1

.segment "CODE"

nmi_handler:
    inc nmi_count
    rti

main:
    lda #<nmi_handler
    sta nmi_vec
    lda #>nmi_handler
    sta nmi_vec + 1
    wait_vblank
    lda #$80
    sta PPUCTRL
@frame:
    lda frames
:   cmp #7
    bcc :+
    sbc #7
    bcs :-
:   tax
    inx
:   bit $00                     ; 8 cycles a pass
    dex
    bne :-
    lda nmi_count
    sta before
:   bit PPUSTATUS
    bpl :-
    ; An NMI of this frame has been taken 20 cycles from now at the latest.
    ldx #10
:   dex
    bne :-
    lda nmi_count
    sec
    sbc before
    beq @none
    cmp #1
    beq @one
    lda #0
    sta PPUCTRL
    fail 2, "two NMIs in one frame"
@none:
    inc suppressed
    jmp @next
@one:
    inc normal
@next:
    inc frames
    bpl @frame
    lda #0
    sta PPUCTRL
    print "normal "
    lda normal
    jsr print_hex
    print " suppressed "
    lda suppressed
    jsr print_hex
    lda suppressed
    bne :+
    lda #3
    rts
:   lda normal
    cmp #64
    bcs :+
    lda #4
    rts
:   print " race passed"
    lda #0
    rts
