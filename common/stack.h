// stack.h: runs a program's body on a stack of 256 MiB of its own, whatever
// the process stack limit says. The stack is a mapping of its own with a
// guard page below it, and the body runs on it in the main thread, switched
// to with swapcontext: no thread is made, so a judge that allows a single
// process costs nothing, and the body's allocations come from the main heap
// as they would anyway. The stack's pages are committed only as the
// recursion reaches them. A failed assert inside the body aborts the process
// as it would on the ordinary stack. Under an address-space limit (ulimit
// -v) the reservation is halved until it takes at most half of the address
// space still free, so that the program's own data keeps the other half, and
// halved further while it cannot be mapped, down to STACK_MIN_BYTES; below
// that the ordinary stack is used.
//
// Under AddressSanitizer the body runs on a thread with that stack instead,
// the form the sanitizer follows without annotations of its own; so it does
// on Windows (a MinGW build), which has neither mappings nor contexts of
// that kind and no address-space limit.
#pragma once

#include <cstddef>
#include <cstdlib>
#ifndef _WIN32
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#if defined(__SANITIZE_ADDRESS__)
#define STACK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STACK_SANITIZED 1
#endif
#endif

#if defined(STACK_SANITIZED) || defined(_WIN32)
#define STACK_ON_THREAD 1
#endif

#ifdef STACK_ON_THREAD
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <pthread.h>
#endif
#ifdef STACK_SANITIZED
// Instrumented frames are several times larger; the reservation stays virtual.
const size_t STACK_BYTES = size_t(1) << 30;
#else
const size_t STACK_BYTES = size_t(256) << 20;
#endif
#ifndef STACK_ON_THREAD
#include <ucontext.h>
#endif
const size_t STACK_MIN_BYTES = size_t(4) << 20;

static int (*stack_body)();
static int stack_status;
// The size of the stack the body runs on; 0 while it runs on the ordinary one.
static size_t stack_in_use;

// Address space still free under RLIMIT_AS, or 0 when there is no limit.
static size_t stack_free_address_space() {
#ifdef _WIN32
    return 0;
#else
    rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    size_t used = 0;
    int fd = open("/proc/self/statm", O_RDONLY);
    if (fd >= 0) {
        char text[64] = "";
        if (read(fd, text, sizeof text - 1) > 0)
            used = size_t(strtoull(text, nullptr, 10)) * size_t(sysconf(_SC_PAGESIZE));
        close(fd);
    }
    return limit.rlim_cur > used ? size_t(limit.rlim_cur - used) : 1;
#endif
}

#ifdef STACK_ON_THREAD
static void *stack_entry(void *) {
    stack_status = stack_body();
    return nullptr;
}

// Runs body on a thread with a stack of bytes; false when none can be made.
static bool stack_run(size_t bytes) {
#ifdef __GLIBC__
    // The body allocates from the main heap, as on the main thread, instead
    // of an arena of its own, which reserves 64 MiB of address space or
    // more (and, when that fails, maps every block apart).
    mallopt(M_ARENA_MAX, 1);
#endif
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return false;
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attr, bytes) == 0 &&
                   pthread_create(&thread, &attr, stack_entry, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (started) {
        stack_in_use = bytes;
        pthread_join(thread, nullptr);
        stack_in_use = 0;
    }
    return started;
}
#else
static ucontext_t stack_caller, stack_callee;

static void stack_entry() {
    stack_status = stack_body();
}  // returns to stack_caller, through uc_link

// Runs body on a mapped stack of bytes; false when it cannot be mapped.
static bool stack_run(size_t bytes) {
    size_t guard = size_t(sysconf(_SC_PAGESIZE));
    void *mapped = mmap(nullptr, guard + bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_STACK, -1, 0);
    if (mapped == MAP_FAILED)
        return false;
    char *base = static_cast<char *>(mapped);
    // An overflow stops at the guard page with SIGSEGV, as on the ordinary stack.
    if (mprotect(base, guard, PROT_NONE) != 0 || getcontext(&stack_callee) != 0) {
        munmap(base, guard + bytes);
        return false;
    }
    stack_callee.uc_stack.ss_sp = base + guard;
    stack_callee.uc_stack.ss_size = bytes;
    stack_callee.uc_link = &stack_caller;
    makecontext(&stack_callee, stack_entry, 0);
    stack_in_use = bytes;
    bool switched = swapcontext(&stack_caller, &stack_callee) == 0;
    stack_in_use = 0;
    munmap(base, guard + bytes);
    return switched;
}
#endif

// Returns body's status. When no stack of STACK_MIN_BYTES can be had, body
// runs on the ordinary stack instead.
static int run_on_stack(int (*body)()) {
    stack_body = body;
    size_t bytes = STACK_BYTES, free_space = stack_free_address_space();
    while (free_space && bytes > free_space / 2 && bytes >= STACK_MIN_BYTES)
        bytes /= 2;
    for (; bytes >= STACK_MIN_BYTES; bytes /= 2)
        if (stack_run(bytes))
            return stack_status;
    return body();
}
