; OAM DMA copies the page written to $4014 into sprite memory from the OAM address on; reading
; $2004 gives it back, with bits 2-4 of each attribute byte reading 0.
.include "runtime.inc"

.segment "CODE"

main:
    ldx #0
:   txa
    eor #$A5
    sta $0200, x
    inx
    bne :-
    lda #0
    sta OAMADDR
    lda #$02
    sta OAMDMA
    ldx #0
@check:
    stx OAMADDR
    lda OAMDATA
    sta $10
    txa
    eor #$A5
    sta $11
    txa
    and #3
    cmp #2
    bne :+
    lda $11
    and #$E3
    sta $11
:   lda $10
    cmp $11
    bne @bad
    inx
    bne @check
    print "OAM DMA passed"
    lda #0
    rts
@bad:
    print "sprite byte "
    txa
    jsr print_hex
    print " reads "
    lda $10
    jsr print_hex
    lda #2
    rts
