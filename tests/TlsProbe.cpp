// A library with thread-local storage, loaded at run time by SanitizerDefaultsTest: the loader
// allocates its block on the heap the first time a thread touches it, as it does for Mesa's and
// LLVM's under the program tests. The block's size puts some of many copies where the sanitizer
// runtime used to misjudge them.
namespace
{
struct Block
{
    void* held;
    char fill[92];
};
thread_local Block t_block;
} // namespace

extern "C" __attribute__((visibility("default"))) void mvTlsProbeHold(void* object)
{
    t_block.held = object;
}

// Read back, so that an optimising build keeps the store above: the test's objects must be
// reachable through the block.
extern "C" __attribute__((visibility("default"))) void* mvTlsProbeHeld()
{
    return t_block.held;
}
