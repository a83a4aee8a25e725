; Sprite 0 hit: a solid sprite 0 over a solid background band (lines 80-175) sets $2002 bit 6 during
; the frame and the flag stays until the pre-render line. No hit at x = 255, none where the
; background is transparent or off, none in the clipped left column; and the hit comes on the
; sprite's first line (sprite 0 at Y = 99 shows on line 100).
.include "runtime.inc"

.segment "CHARS"
    .res 16, $00                ; tile 0: transparent
    .res 8, $FF                 ; tile 1: solid colour 1
    .res 8, $00

.segment "ZEROPAGE"
count:      .res 2

.segment "RODATA"
; Y, X, $2001 value, expected bit 6
cases:
    .byte 99, 100, $1E, $40     ; plain hit
    .byte 99, 255, $1E, $00     ; x = 255 never hits
    .byte 99, 0, $1E, $40       ; left column shown
    .byte 99, 0, $18, $00       ; left column clipped
    .byte 99, 0, $1A, $00       ; sprites clipped on the left, background shown
    .byte 200, 100, $1E, $00    ; background transparent there
    .byte 99, 100, $10, $00     ; background off
    .byte 99, 100, $08, $00     ; sprites off
cases_end:

.segment "CODE"

; Sets the PPU address to A:X.
set_address:
    bit PPUSTATUS
    sta PPUADDR
    stx PPUADDR
    rts

setup:
    lda #$20
    ldx #$00
    jsr set_address
    ldy #0
    ldx #4                      ; 1,024 bytes: name table and attributes, all 0
    lda #0
@fill:
    sta PPUDATA
    iny
    bne @fill
    dex
    bne @fill
    lda #$21
    ldx #$40                    ; row 10
    jsr set_address
    ldx #0
    lda #1
:   sta PPUDATA                 ; 12 rows * 32 = 384 bytes
    sta PPUDATA
    sta PPUDATA
    inx
    cpx #128
    bne :-
    lda #$3F
    ldx #$00
    jsr set_address
    lda #$0F
    sta PPUDATA
    lda #$30
    sta PPUDATA
    lda #$3F
    ldx #$11
    jsr set_address
    lda #$16
    sta PPUDATA
    ; Sprites 1-63 off the screen.
    lda #4
    sta OAMADDR
    ldx #252
    lda #$FF
:   sta OAMDATA
    dex
    bne :-
    rts

; Sprite 0 at Y = A, X = X (tile 1, in front); scroll 0.
place_sprite:
    ldy #0
    sty OAMADDR
    sta OAMDATA
    lda #1
    sta OAMDATA
    lda #0
    sta OAMDATA
    stx OAMDATA
    lda #0
    sta PPUSCROLL
    sta PPUSCROLL
    sta PPUCTRL
    rts

main:
    wait_vblank
    jsr setup
    ldy #0
@case:
    wait_vblank
    lda #0
    sta PPUMASK
    lda cases, y
    ldx cases + 1, y
    sty $10
    jsr place_sprite
    ldy $10
    lda cases + 2, y
    sta PPUMASK
    wait_vblank                 ; the frame with this case drawn
    lda PPUSTATUS
    and #$40
    cmp cases + 3, y
    beq :+
    print "case "
    tya
    lsr a
    lsr a
    jsr print_hex
    print ": wrong sprite 0 flag"
    lda #2
    rts
:   iny
    iny
    iny
    iny
    cpy #cases_end - cases
    bne @case

    ; When: count 14-cycle polls from the flag's clearing at the pre-render line to the hit.
    wait_vblank
    lda #0
    sta PPUMASK
    lda #99
    ldx #100
    jsr place_sprite
    lda #$1E
    sta PPUMASK
    wait_vblank
    lda #0
    sta count
    sta count + 1
@wait_clear:
    bit PPUSTATUS
    bvs @wait_clear
@count:
    bit PPUSTATUS
    bvs @counted
    inc count
    bne @count
    inc count + 1
    jmp @count
@counted:
    ; 11,514 cycles from (261, 1) to (100, 101), less the three wraps' 21: about 820 polls; a line
    ; is 8 polls.
    lda count + 1
    cmp #>816
    bcc @early
    bne :+
    lda count
    cmp #<816
    bcc @early
:   lda count + 1
    cmp #>826
    bcc @ok
    bne @late
    lda count
    cmp #<826
    bcc @ok
@late:
    print "hit late: "
    jmp @show
@early:
    print "hit early: "
@show:
    lda count + 1
    jsr print_hex
    lda count
    jsr print_hex
    lda #3
    rts
@ok:
    lda #0
    sta PPUMASK
    print "sprite 0 hit passed"
    lda #0
    rts
