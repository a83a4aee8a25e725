; The benchmark kernel: CRC-16 and CRC-32 over a 256-byte buffer, a bubble sort
; of 64 bytes and 64 16-bit multiplies, repeated Repeats times, each repetition
; on a buffer filled afresh from a shift register seeded by its number. main
; leaves its results at `results` and returns the exclusive-or of their bytes.
; It uses no decimal arithmetic and only documented opcodes, and keeps all its
; data in the console's 2 KB of RAM.

        .export _main
        .export results

Repeats = 2620

        .zeropage
seed:      .res 2
crc16:     .res 2
crc32:     .res 4
mul_a:     .res 2
mul_b:     .res 2
product:   .res 4
sum:       .res 4
count:     .res 2
swapped:   .res 1
pair:      .res 1

        .bss
; What the last repetition leaves; `results` is the first byte of the segment.
results:
res_crc16: .res 2
res_crc32: .res 4
res_sum:   .res 4
res_count: .res 2
Result_Bytes = * - results
sorted:    .res 64
buffer:    .res 256

        .code
_main:
        lda #0
        sta count
        sta count+1
        sta sum
        sta sum+1
        sta sum+2
        sta sum+3
repeat:
        lda count
        sta seed
        lda count+1
        ora #$80                ; never 0, which would stall the shift register
        sta seed+1
        jsr fill
        jsr crc16_buffer
        jsr crc32_buffer
        jsr sort
        jsr multiply_pairs
        inc count
        bne :+
        inc count+1
:       lda count
        cmp #<Repeats
        bne repeat
        lda count+1
        cmp #>Repeats
        bne repeat

        ldx #1
:       lda crc16,x
        sta res_crc16,x
        lda count,x
        sta res_count,x
        dex
        bpl :-
        ldx #3
:       lda crc32,x
        sta res_crc32,x
        lda sum,x
        sta res_sum,x
        dex
        bpl :-
        lda #0
        ldx #Result_Bytes - 1
:       eor results,x
        dex
        bpl :-
        ldx #0
        rts

; 16-bit Galois shift register, taps $B400: one byte per step into buffer.
fill:
        ldx #0
@next:  lsr seed+1
        ror seed
        bcc :+
        lda seed+1
        eor #$B4
        sta seed+1
:       lda seed
        sta buffer,x
        inx
        bne @next
        rts

; CRC-16, polynomial $1021, initial value $FFFF, most significant bit first.
crc16_buffer:
        lda #$FF
        sta crc16
        sta crc16+1
        ldx #0
@byte:  lda buffer,x
        eor crc16+1
        sta crc16+1
        ldy #8
@bit:   asl crc16
        rol crc16+1
        bcc :+
        lda crc16+1
        eor #$10
        sta crc16+1
        lda crc16
        eor #$21
        sta crc16
:       dey
        bne @bit
        inx
        bne @byte
        rts

; CRC-32, reflected polynomial $EDB88320, initial value and final mask $FFFFFFFF.
crc32_buffer:
        lda #$FF
        sta crc32
        sta crc32+1
        sta crc32+2
        sta crc32+3
        ldx #0
@byte:  lda buffer,x
        eor crc32
        sta crc32
        ldy #8
@bit:   lsr crc32+3
        ror crc32+2
        ror crc32+1
        ror crc32
        bcc :+
        lda crc32+3
        eor #$ED
        sta crc32+3
        lda crc32+2
        eor #$B8
        sta crc32+2
        lda crc32+1
        eor #$83
        sta crc32+1
        lda crc32
        eor #$20
        sta crc32
:       dey
        bne @bit
        inx
        bne @byte
        ldx #3
:       lda crc32,x
        eor #$FF
        sta crc32,x
        dex
        bpl :-
        rts

; The first 64 bytes of the buffer into `sorted`, then bubble passes until one
; swaps nothing: ascending order.
sort:
        ldx #63
:       lda buffer,x
        sta sorted,x
        dex
        bpl :-
@pass:  lda #0
        sta swapped
        ldx #0
@compare:
        lda sorted,x
        cmp sorted+1,x
        bcc @in_order
        beq @in_order
        ldy sorted+1,x
        sta sorted+1,x
        tya
        sta sorted,x
        lda #1
        sta swapped
@in_order:
        inx
        cpx #63
        bne @compare
        lda swapped
        bne @pass
        rts

; Words 0..63 of the buffer times words 64..127, each product added to `sum`.
multiply_pairs:
        lda #0
        sta pair
@next:  lda pair
        asl a
        tax
        lda buffer,x
        sta mul_a
        lda buffer+1,x
        sta mul_a+1
        lda buffer+128,x
        sta mul_b
        lda buffer+129,x
        sta mul_b+1
        jsr multiply
        clc
        lda sum
        adc product
        sta sum
        lda sum+1
        adc product+1
        sta sum+1
        lda sum+2
        adc product+2
        sta sum+2
        lda sum+3
        adc product+3
        sta sum+3
        inc pair
        lda pair
        cmp #64
        bne @next
        rts

; product = mul_a * mul_b by shifts and adds; mul_b is used up.
multiply:
        lda #0
        sta product+2
        sta product+3
        ldx #16
@bit:   lsr mul_b+1
        ror mul_b
        bcc :+
        clc
        lda product+2
        adc mul_a
        sta product+2
        lda product+3
        adc mul_a+1
        sta product+3
:       ror product+3
        ror product+2
        ror product+1
        ror product
        dex
        bne @bit
        rts
