; OAM DMA length, timed with the audio unit's frame interrupt: $4017 restarts the frame counter,
; whose interrupt comes a fixed number of cycles later, while the processor runs down a slide of
; 2-cycle NOPs; where the interrupt lands on the slide tells the cycles taken before it. Once with
; STA $4014 and once with the same store to $0014; the difference is the DMA: 513 or 514 cycles,
; seen through the slide's 2-cycle steps as 512 to 515 (and 0 without a DMA, which fails).
.include "runtime.inc"

Slide_Length = 16000                ; 32,000 cycles, more than the interrupt's 29,830

.segment "ZEROPAGE"
landed:     .res 2                  ; NOP index (one byte each) where the interrupt came
plain:      .res 2
with_dma:   .res 2
shift:      .res 1                  ; 1: one cycle more before the measurement

.segment "CODE"

; Measures with (A = 1) or without (A = 0) a DMA; the slide index ends in `landed`.
measure:
    sei
    tax
    lda shift
    beq :+                          ; 3 cycles taken; 2 + 2 with the NOP: one more, the other parity
    nop
:   lda #$02
    ldy #$00
    sty FRAMECTR                    ; 4-step mode with the interrupt: the timer starts
    cpx #1
    bne @no_dma
    sta OAMDMA
    jmp @go
@no_dma:
    sta $0014
    jmp @go
@go:
    cli
    jmp slide

irq_handler:
    pla                             ; status
    pla
    sec
    sbc #<slide
    sta landed
    pla
    sbc #>slide
    sta landed + 1
    bit APUSTATUS
    lda #$40
    sta FRAMECTR
    rts                             ; back to the caller of measure

main:
    lda #<irq_handler
    sta irq_vec
    lda #>irq_handler
    sta irq_vec + 1
    lda #0
    sta shift
@parity:
    lda #0
    jsr measure
    lda landed
    sta plain
    lda landed + 1
    sta plain + 1
    lda #1
    jsr measure
    ; plain - with_dma NOPs, times 2, must be 512 to 515 cycles: 256 or 257 NOPs.
    sec
    lda plain
    sbc landed
    sta with_dma
    lda plain + 1
    sbc landed + 1
    sta with_dma + 1
    cmp #1
    bne @bad
    lda with_dma
    cmp #2
    bcs @bad
    lda with_dma + 1
    jsr print_hex
    lda with_dma
    jsr print_hex
    print " "
    inc shift
    lda shift
    cmp #2
    bne @parity
    print "NOPs: OAM DMA length passed"
    lda #0
    rts
@bad:
    print "DMA took "
    lda with_dma + 1
    jsr print_hex
    lda with_dma
    jsr print_hex
    print " NOPs (parity "
    lda shift
    jsr print_hex
    print ")"
    lda #2
    rts

.segment "RODATA"
slide:
    .res Slide_Length, $EA
    lda #3
    jmp finish
