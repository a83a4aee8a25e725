; Instruction results, documented and undocumented: each case loads A, X, Y and P, runs one
; instruction copied to RAM (operand bytes it does not use are RTS, $60), and compares A, X, Y, P and
; one memory byte. Memory operands are
; $F0 (zero page) and $04F0 (absolute), both holding the case's memory byte before it runs.
.include "runtime.inc"

.segment "ZEROPAGE"
case_ptr:   .res 2
case_no:    .res 1
in_a:       .res 1
out_a:      .res 1
out_x:      .res 1
out_y:      .res 1
out_p:      .res 1
check_ptr:  .res 2
Operand     = $F0

Code        = $0300
Absolute    = $04F0

; op, two operand bytes, A X Y P before, memory before, A X Y P after, memory after, address checked
.macro case op, b1, b2, ra, rx, ry, rp, m, ra2, rx2, ry2, rp2, m2, check
    .byte op, b1, b2, ra, rx, ry, rp, m, ra2, rx2, ry2, rp2, m2, <(check), >(check)
.endmacro
Row_Size = 15

.segment "RODATA"
cases:
    ;     op   operands    A    X    Y    P    mem   A'   X'   Y'   P'   mem'  checked
    case $69, $50, $60,  $50, $00, $00, $20, $00,  $A0, $00, $00, $E0, $00,  Operand  ; ADC overflow
    case $69, $01, $60,  $FF, $00, $00, $21, $00,  $01, $00, $00, $21, $00,  Operand  ; ADC carry
    case $69, $01, $60,  $09, $00, $00, $28, $00,  $0A, $00, $00, $28, $00,  Operand  ; D set: binary
    case $E9, $01, $60,  $10, $00, $00, $29, $00,  $0F, $00, $00, $29, $00,  Operand  ; SBC, D set
    case $E9, $01, $60,  $00, $00, $00, $20, $00,  $FE, $00, $00, $A0, $00,  Operand  ; SBC borrow
    case $EB, $01, $60,  $80, $00, $00, $21, $00,  $7F, $00, $00, $61, $00,  Operand  ; SBC $EB
    case $0A, $60, $60,  $81, $00, $00, $20, $00,  $02, $00, $00, $21, $00,  Operand  ; ASL A
    case $6A, $60, $60,  $01, $00, $00, $21, $00,  $80, $00, $00, $A1, $00,  Operand  ; ROR A
    case $24, $F0, $60,  $01, $00, $00, $20, $C0,  $01, $00, $00, $E2, $C0,  Operand  ; BIT zp
    case $C9, $42, $60,  $42, $00, $00, $20, $00,  $42, $00, $00, $23, $00,  Operand  ; CMP equal
    case $E0, $43, $60,  $00, $42, $00, $20, $00,  $00, $42, $00, $A0, $00,  Operand  ; CPX less
    case $C7, $F0, $60,  $41, $00, $00, $20, $42,  $41, $00, $00, $23, $41,  Operand  ; DCP zp
    case $D7, $EF, $60,  $10, $01, $00, $20, $11,  $10, $01, $00, $23, $10,  Operand  ; DCP zp,X
    case $E7, $F0, $60,  $50, $00, $00, $21, $0F,  $40, $00, $00, $21, $10,  Operand  ; ISC zp
    case $FB, $EF, $04,  $05, $00, $01, $21, $FF,  $05, $00, $01, $21, $00,  Absolute ; ISC abs,Y
    case $07, $F0, $60,  $01, $00, $00, $20, $81,  $03, $00, $00, $21, $02,  Operand  ; SLO zp
    case $27, $F0, $60,  $FF, $00, $00, $21, $80,  $01, $00, $00, $21, $01,  Operand  ; RLA zp
    case $47, $F0, $60,  $FF, $00, $00, $20, $03,  $FE, $00, $00, $A1, $01,  Operand  ; SRE zp
    case $67, $F0, $60,  $10, $00, $00, $20, $03,  $12, $00, $00, $20, $01,  Operand  ; RRA zp
    case $A7, $F0, $60,  $00, $00, $00, $20, $85,  $85, $85, $00, $A0, $85,  Operand  ; LAX zp
    case $AF, $F0, $04,  $00, $00, $00, $20, $00,  $00, $00, $00, $22, $00,  Absolute ; LAX abs
    case $87, $F0, $60,  $F0, $3C, $00, $20, $00,  $F0, $3C, $00, $20, $30,  Operand  ; SAX zp
    case $8F, $F0, $04,  $F0, $3C, $00, $20, $FF,  $F0, $3C, $00, $20, $30,  Absolute ; SAX abs
    case $0B, $80, $60,  $FF, $00, $00, $20, $00,  $80, $00, $00, $A1, $00,  Operand  ; ANC
    case $2B, $7F, $60,  $FF, $00, $00, $21, $00,  $7F, $00, $00, $20, $00,  Operand  ; ANC $2B
    case $4B, $03, $60,  $FF, $00, $00, $20, $00,  $01, $00, $00, $21, $00,  Operand  ; ALR
    case $6B, $FF, $60,  $80, $00, $00, $21, $00,  $C0, $00, $00, $E1, $00,  Operand  ; ARR
    case $6B, $FF, $60,  $80, $00, $00, $20, $00,  $40, $00, $00, $61, $00,  Operand  ; ARR, no C in
    case $CB, $01, $60,  $0F, $3C, $00, $20, $00,  $0F, $0B, $00, $21, $00,  Operand  ; AXS
    case $CB, $10, $60,  $0F, $3C, $00, $21, $00,  $0F, $FC, $00, $A0, $00,  Operand  ; AXS borrow
    case $8B, $FF, $60,  $01, $FF, $00, $20, $00,  $EF, $FF, $00, $A0, $00,  Operand  ; XAA ($EE)
    case $AB, $5A, $60,  $00, $00, $00, $20, $00,  $5A, $5A, $00, $20, $00,  Operand  ; LXA ($FF)
    case $9E, $EF, $04,  $00, $FF, $01, $20, $00,  $00, $FF, $01, $20, $05,  Absolute ; SHX
    case $9C, $EF, $04,  $00, $01, $FF, $20, $00,  $00, $01, $FF, $20, $05,  Absolute ; SHY
    case $9F, $EF, $04,  $F7, $1F, $01, $20, $00,  $F7, $1F, $01, $20, $05,  Absolute ; SHA abs,Y
    case $80, $55, $60,  $01, $02, $03, $20, $66,  $01, $02, $03, $20, $66,  Operand  ; NOP #
    case $1C, $EF, $04,  $01, $01, $03, $20, $66,  $01, $01, $03, $20, $66,  Absolute ; NOP abs,X
    case $54, $EF, $60,  $01, $01, $03, $A3, $66,  $01, $01, $03, $A3, $66,  Operand  ; NOP zp,X
    case $1A, $60, $60,  $01, $02, $03, $20, $66,  $01, $02, $03, $20, $66,  Operand  ; NOP
cases_end:

.segment "CODE"

main:
    lda #<cases
    sta case_ptr
    lda #>cases
    sta case_ptr + 1
    lda #0
    sta case_no
@loop:
    jsr run_case
    bne @failed
    inc case_no
    clc
    lda case_ptr
    adc #Row_Size
    sta case_ptr
    bcc :+
    inc case_ptr + 1
:   lda case_ptr
    cmp #<cases_end
    bne @loop
    lda case_ptr + 1
    cmp #>cases_end
    bne @loop
    print "instructions passed"
    lda #0
    rts
@failed:
    print "case "
    lda case_no
    jsr print_hex
    print " op "
    ldy #0
    lda (case_ptr), y
    jsr print_hex
    print " got A X Y P M "
    lda out_a
    jsr print_hex
    lda out_x
    jsr print_hex
    lda out_y
    jsr print_hex
    lda out_p
    jsr print_hex
    ldy #0
    lda (check_ptr), y
    jsr print_hex
    lda #2
    rts

; Runs the case at case_ptr; Z clear when a result differs.
run_case:
    ldy #0
    lda (case_ptr), y
    sta Code
    iny
    lda (case_ptr), y
    sta Code + 1
    iny
    lda (case_ptr), y
    sta Code + 2
    lda #$60                ; RTS
    sta Code + 3
    ldy #7
    lda (case_ptr), y
    sta Operand
    sta Absolute
    ldy #13
    lda (case_ptr), y
    sta check_ptr
    iny
    lda (case_ptr), y
    sta check_ptr + 1
    ldy #6
    lda (case_ptr), y
    pha
    ldy #3
    lda (case_ptr), y
    sta in_a
    ldy #4
    lda (case_ptr), y
    tax
    ldy #5
    lda (case_ptr), y
    tay
    lda in_a
    plp
    jsr Code
    php
    sta out_a
    stx out_x
    sty out_y
    pla
    ora #$30
    sta out_p
    ldy #8
    lda (case_ptr), y
    cmp out_a
    bne @done
    iny
    lda (case_ptr), y
    cmp out_x
    bne @done
    iny
    lda (case_ptr), y
    cmp out_y
    bne @done
    iny
    lda (case_ptr), y
    ora #$30
    cmp out_p
    bne @done
    iny
    lda (case_ptr), y
    ldy #0
    cmp (check_ptr), y
@done:
    rts
