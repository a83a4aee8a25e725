; Interrupt latency, with the audio unit's frame interrupt as a level that stays asserted until
; $4015 is read: CLI and PLP let one more instruction run before the IRQ, SEI lets the IRQ polled
; before it through (with I set in the pushed status and B clear), RTI takes a pending IRQ before
; the next instruction.
.include "runtime.inc"

.segment "ZEROPAGE"
irq_x:      .res 1
irq_p:      .res 1
entries:    .res 1
ack_on:     .res 1              ; acknowledge on this entry (1 = the first)
first_x:    .res 1

.segment "CODE"

; The frame counter in its 4-step mode with interrupts raises the flag every 29,830 cycles; three
; frames of waiting are more than enough for it to be set.
arm_irq:
    sei
    bit APUSTATUS
    lda #$00
    sta FRAMECTR
    wait_vblank
    wait_vblank
    wait_vblank
    lda #0
    sta entries
    rts

irq_handler:
    inc entries
    lda entries
    cmp #1
    bne :+
    stx first_x
:   stx irq_x
    tsx
    lda $0101, x                ; the pushed status
    sta irq_p
    lda entries
    cmp ack_on
    bcc @keep
    bit APUSTATUS               ; releases the line
@keep:
    ldx irq_x                   ; the interrupted code counts in X
    rti

main:
    lda #<irq_handler
    sta irq_vec
    lda #>irq_handler
    sta irq_vec + 1
    lda #1
    sta ack_on

    ; CLI: one instruction after it runs.
    jsr arm_irq
    ldx #0
    cli
    inx
    inx
    inx
    sei
    lda irq_x
    cmp #1
    beq :+
    fail 2, "CLI: the IRQ came after the wrong instruction"
:
    ; SEI right after CLI: the IRQ is taken after SEI, with I set in the pushed status.
    jsr arm_irq
    ldx #0
    cli
    sei
    inx
    lda entries
    cmp #1
    bne @sei_missed
    lda irq_x
    beq :+
    fail 3, "SEI: the IRQ came too late"
@sei_missed:
    fail 4, "SEI: the IRQ polled before it was lost"
:   lda irq_p
    and #$14
    cmp #$04
    beq :+
    fail 5, "IRQ: pushed status wants I set and B clear"
:
    ; PLP clearing I: one instruction after it runs.
    jsr arm_irq
    ldx #0
    lda #$00
    pha
    plp
    inx
    inx
    inx
    sei
    lda irq_x
    cmp #1
    beq :+
    fail 6, "PLP: the IRQ came after the wrong instruction"
:
    ; RTI back into I clear with the line still low: the IRQ again before any instruction.
    lda #2
    sta ack_on
    jsr arm_irq
    ldx #0
    cli
    inx
    inx
    inx
    sei
    lda entries
    cmp #2
    beq :+
    fail 7, "RTI: the IRQ was not taken twice"
:   lda irq_x
    cmp first_x
    beq :+
    fail 8, "RTI: an instruction ran between the two IRQs"
:   lda first_x
    cmp #1
    beq :+
    fail 9, "RTI case: the first IRQ came after the wrong instruction"
:
    ; BRK pushes B set and returns two bytes on.
    lda #<brk_handler
    sta irq_vec
    lda #>brk_handler
    sta irq_vec + 1
    lda #0
    sta irq_p
    brk
    .byte $EA
    lda irq_p
    and #$10
    bne :+
    fail 10, "BRK: B not set in the pushed status"
:
    lda #$40
    sta FRAMECTR
    print "interrupts passed"
    lda #0
    rts

brk_handler:
    tsx
    lda $0101, x
    sta irq_p
    rti
