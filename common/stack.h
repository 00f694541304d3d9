// stack.h: runs a program's body on a stack of 256 MiB of its own, whatever
// the process stack limit says. The body runs on one thread while main waits
// for it in pthread_join, so nothing runs concurrently; the stack's pages are
// committed only as the recursion reaches them. A failed assert inside the
// body aborts the whole process, as it would on the main thread.
#pragma once

#include <pthread.h>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define STACK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define STACK_SANITIZED 1
#endif
#endif

#ifdef STACK_SANITIZED
// Instrumented frames are several times larger; the reservation stays virtual.
const size_t STACK_BYTES = size_t(1) << 30;
#else
const size_t STACK_BYTES = size_t(256) << 20;
#endif

static int (*stack_body)();
static int stack_status;

static void *stack_entry(void *) {
    stack_status = stack_body();
    return nullptr;
}

// Returns body's status. When the thread cannot be made (an address-space
// limit below the reservation), body runs on the ordinary stack instead.
static int run_on_stack(int (*body)()) {
    stack_body = body;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0)
        return body();
    pthread_t thread;
    bool started = pthread_attr_setstacksize(&attr, STACK_BYTES) == 0 &&
                   pthread_create(&thread, &attr, stack_entry, nullptr) == 0;
    pthread_attr_destroy(&attr);
    if (!started)
        return body();
    pthread_join(thread, nullptr);
    return stack_status;
}
