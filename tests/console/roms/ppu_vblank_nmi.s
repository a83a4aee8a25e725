; Vertical blank and NMI: the flag is set when the NMI comes and stays set for the twenty lines of
; the blank (about 2,273 cycles) unless read, a read clears it, enabling the NMI while the flag is set
; gives an NMI after the next instruction, and enabling it again during the same blank gives another.
.include "runtime.inc"

.segment "ZEROPAGE"
nmi_count:  .res 1
nmi_x:      .res 1
status_in_nmi: .res 1
read_flag:  .res 1             ; the handler reads $2002 only when this is set

.segment "CODE"

nmi_handler:
    stx nmi_x
    inc nmi_count
    pha
    lda read_flag
    beq :+
    lda PPUSTATUS
    sta status_in_nmi
:   pla
    rti

; Waits until the NMI handler has run once more.
.macro wait_nmi
    lda nmi_count
:   cmp nmi_count
    beq :-
.endmacro

; About 5 * X * Y cycles.
.macro delay_xy xs, ys
    ldy #ys
:   ldx #xs
:   dex
    bne :-
    dey
    bne :--
.endmacro

main:
    lda #<nmi_handler
    sta nmi_vec
    lda #>nmi_handler
    sta nmi_vec + 1
    wait_vblank
    lda #1
    sta read_flag
    lda #$80
    sta PPUCTRL
    wait_nmi
    lda status_in_nmi
    bmi :+
    fail 2, "NMI came without the vertical-blank flag"
:   lda #0
    sta read_flag

    ; Without a read the flag stays for the blank: set about 2,000 cycles after the NMI, clear about
    ; 2,450 cycles after it.
    wait_nmi
    delay_xy 200, 2             ; ~2,000
    lda PPUSTATUS
    bmi :+
    fail 3, "vertical-blank flag gone before the blank ended"
:   wait_nmi
    delay_xy 245, 2             ; ~2,450
    lda PPUSTATUS
    bpl :+
    fail 4, "vertical-blank flag still set after the blank"
:
    ; A read clears it.
    wait_nmi
    lda PPUSTATUS
    lda PPUSTATUS
    bpl :+
    fail 5, "reading $2002 does not clear the flag"
:
    ; NMI enabled while the flag is set: the NMI follows the next instruction.
    lda #0
    sta PPUCTRL
    wait_vblank                 ; flag cleared by this read; wait for the next blank by NMI instead
    lda #$80
    sta PPUCTRL
    wait_nmi
    lda #0
    sta PPUCTRL                 ; still in the blank, flag set
    ldx #0
    lda nmi_count
    sta $10
    lda #$80
    sta PPUCTRL
    ldx #1
    ldx #2
    ldx #3
    lda nmi_count
    sec
    sbc $10
    cmp #1
    beq :+
    fail 6, "enabling NMI during the blank gave no NMI"
:   lda nmi_x
    cmp #1
    beq :+
    fail 7, "NMI on enable came after the wrong instruction"
:
    ; And once more in the same blank.
    lda #0
    sta PPUCTRL
    lda #$80
    sta PPUCTRL
    nop
    nop
    lda nmi_count
    sec
    sbc $10
    cmp #2
    beq :+
    fail 8, "second enable in the same blank gave no NMI"
:
    lda #0
    sta PPUCTRL
    print "vblank and NMI passed"
    lda #0
    rts
