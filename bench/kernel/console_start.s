; Start-up for the console's address map: a stack, main, then a jump to
; itself at `finished`, which the benchmark watches for.
        .import _main
        .export finished

        .segment "STARTUP"
reset:  ldx #$FF
        txs
        jsr _main
finished:
        jmp finished

        .segment "VECTORS"
        .word reset, reset, reset
