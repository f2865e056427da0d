// msabi_probe(ProbeCall* call): see probe.h. Microsoft x64 convention on both
// sides: the call arrives in RCX; the slot is called with a 16-byte aligned
// stack and 32 bytes of home space.
//
// Frame below the eight pushes (200 bytes, so RSP is 16-byte aligned at the
// call): [0, 32) home space, [32, 192) the caller's XMM6-XMM15, [192] call.

        .text
        .globl  msabi_probe
        .p2align 4
msabi_probe:
        pushq   %rbp
        pushq   %rbx
        pushq   %rdi
        pushq   %rsi
        pushq   %r12
        pushq   %r13
        pushq   %r14
        pushq   %r15
        subq    $200, %rsp
        movaps  %xmm6, 32(%rsp)
        movaps  %xmm7, 48(%rsp)
        movaps  %xmm8, 64(%rsp)
        movaps  %xmm9, 80(%rsp)
        movaps  %xmm10, 96(%rsp)
        movaps  %xmm11, 112(%rsp)
        movaps  %xmm12, 128(%rsp)
        movaps  %xmm13, 144(%rsp)
        movaps  %xmm14, 160(%rsp)
        movaps  %xmm15, 176(%rsp)
        movq    %rcx, 192(%rsp)
        movq    %rsp, msabi_probe_rsp(%rip)
        movq    %rsp, 272(%rcx)
        stmxcsr 520(%rcx)
        fnstcw  528(%rcx)

        movdqu  104(%rcx), %xmm6
        movdqu  120(%rcx), %xmm7
        movdqu  136(%rcx), %xmm8
        movdqu  152(%rcx), %xmm9
        movdqu  168(%rcx), %xmm10
        movdqu  184(%rcx), %xmm11
        movdqu  200(%rcx), %xmm12
        movdqu  216(%rcx), %xmm13
        movdqu  232(%rcx), %xmm14
        movdqu  248(%rcx), %xmm15
        movq    40(%rcx), %rbx
        movq    48(%rcx), %rbp
        movq    56(%rcx), %rdi
        movq    64(%rcx), %rsi
        movq    72(%rcx), %r12
        movq    80(%rcx), %r13
        movq    88(%rcx), %r14
        movq    96(%rcx), %r15
        movq    %rcx, %rax
        movq    0(%rax), %r10
        movq    8(%rax), %rcx
        movq    16(%rax), %rdx
        movq    24(%rax), %r8
        movq    32(%rax), %r9
        // Volatile registers hold garbage too, as after any call.
        movabsq $0x0BADC0DE0BADC0DE, %rax
        movq    %rax, %r11
        callq   *%r10

        // Back on the probe's own frame whatever the slot did to RSP.
        movq    %rsp, %r10
        movq    msabi_probe_rsp(%rip), %rsp
        movq    192(%rsp), %r11
        movq    %rax, 264(%r11)
        movq    %r10, 280(%r11)
        pushfq
        popq    %rax
        movq    %rax, 512(%r11)
        stmxcsr 524(%r11)
        fnstcw  530(%r11)
        movq    %rbx, 288(%r11)
        movq    %rbp, 296(%r11)
        movq    %rdi, 304(%r11)
        movq    %rsi, 312(%r11)
        movq    %r12, 320(%r11)
        movq    %r13, 328(%r11)
        movq    %r14, 336(%r11)
        movq    %r15, 344(%r11)
        movdqu  %xmm6, 352(%r11)
        movdqu  %xmm7, 368(%r11)
        movdqu  %xmm8, 384(%r11)
        movdqu  %xmm9, 400(%r11)
        movdqu  %xmm10, 416(%r11)
        movdqu  %xmm11, 432(%r11)
        movdqu  %xmm12, 448(%r11)
        movdqu  %xmm13, 464(%r11)
        movdqu  %xmm14, 480(%r11)
        movdqu  %xmm15, 496(%r11)

        movaps  32(%rsp), %xmm6
        movaps  48(%rsp), %xmm7
        movaps  64(%rsp), %xmm8
        movaps  80(%rsp), %xmm9
        movaps  96(%rsp), %xmm10
        movaps  112(%rsp), %xmm11
        movaps  128(%rsp), %xmm12
        movaps  144(%rsp), %xmm13
        movaps  160(%rsp), %xmm14
        movaps  176(%rsp), %xmm15
        addq    $200, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rsi
        popq    %rdi
        popq    %rbx
        popq    %rbp
        retq

        .bss
        .p2align 3
msabi_probe_rsp:
        .zero   8
