// Linked into every test program of the address-sanitizer build (see molvex_add_test).
//
// This toolchain's sanitizer runtime guesses the size of a thread's dynamic TLS block (the TLS
// of a library loaded with dlopen) from the block's address: one that lies 16 bytes past a page
// boundary is taken for an old glibc layout, and two words of the allocator's own chunk header
// are read as its start and size. The leak checker's tracer then scans that made-up range at
// exit and dies on signal 11, at random, wherever a live thread has touched such a library:
// LLVM's TLS behind Mesa's llvmpipe on the program tests' main thread, for one. Since glibc 2.25
// those blocks are ordinary heap blocks reached through the thread's DTV, which the checker
// scans as part of the thread's static TLS anyway, so not recording them loses no root.
// ASAN_OPTIONS set at run time still apply on top of these defaults. Visible, so that the
// runtime (a shared library) finds it despite the build's hidden default.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options()
{
    return "intercept_tls_get_addr=0";
}
