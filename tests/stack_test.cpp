// The large-stack layer: deep recursion whatever the process stack limit, in
// the main thread, assertions unchanged, pages committed only as used, and a
// smaller reservation when the address space is too small for the whole one.
#include "driver.h"

namespace {

const std::string deep = std::string(HELPER_DIR) + "/deep_recursion";
const long small_stack = 8L << 20;  // ulimit -s 8192

TEST(Stack, RecursionOf100000LevelsUnderAnEightMegabyteLimit) {
    run_options options;
    options.stack_bytes = small_stack;
    EXPECT_TRUE(finished_with(run_program(deep, "deep", "100000\n", options), "100000\n"));
}

TEST(Stack, SameRecursionOnTheOrdinaryStackOverflows) {
    // Shows that the test above needs the layer.
    run_options options;
    options.stack_bytes = small_stack;
    run_result r = run_program(deep, "deep", "100000 plain\n", options);
    EXPECT_FALSE(r.exited && r.status == 0) << describe(r);
}

// A judge that allows one process refuses every thread: the body keeps the
// main thread (the sanitizers' build runs it on a thread of its own).
TEST(Stack, BodyRunsInTheMainThread) {
    if (sanitized_build())
        GTEST_SKIP() << "the sanitizers' build runs the body on a thread";
    EXPECT_TRUE(finished_with(run_program(deep, "deep", "0 thread\n"), "main\n"));
}

TEST(Stack, FailedAssertionInsideTheBodyStopsTheProcess) {
    run_result r = run_program(deep, "deep", "-1\n");
    EXPECT_TRUE(stopped_at(r, "depth >= 0"));
}

TEST(Stack, ReservationIsNotResidentUntilUsed) {
    run_result r = run_program(deep, "deep", "10\n");
    ASSERT_TRUE(finished_with(r, "10\n"));
    EXPECT_LT(r.max_rss_kb, 64 * 1024) << "peak resident memory of a shallow run";
}

// Under an address-space limit the reservation halves until it takes at
// most half of the space still free: the helper itself uses a few MiB.
TEST(Stack, ReservationShrinksUnderAnAddressSpaceLimit) {
    if (sanitized_build())
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit tested";
    struct {
        long address_mib;  // 0: no limit
        const char *stack_mib;
    } cases[] = {{0, "256\n"}, {1024, "256\n"}, {384, "128\n"}, {192, "64\n"}, {64, "16\n"}};
    for (const auto &c : cases) {
        run_options options;
        options.address_bytes = c.address_mib << 20;
        EXPECT_TRUE(finished_with(run_program(deep, "deep", "0 size\n", options), c.stack_mib))
            << "address-space limit of " << c.address_mib << " MiB";
    }
}

TEST(Stack, DeepRecursionUnderAnAddressSpaceTooSmallForTheWholeReservation) {
    if (sanitized_build())
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit tested";
    run_options options;
    options.stack_bytes = small_stack;
    options.address_bytes = 192L << 20;
    EXPECT_TRUE(finished_with(run_program(deep, "deep", "100000\n", options), "100000\n"));
    options.address_bytes = 64L << 20;
    EXPECT_TRUE(finished_with(run_program(deep, "deep", "1000\n", options), "1000\n"));
}

// lamps_ref walks a path of 100000 vertices to its full depth. Under a limit
// of 192 MiB of address space 256 MiB of stack cannot be reserved but 64 MiB
// can; the answers are those of a run without the limit.
TEST(Stack, LampsPathUnderAnAddressSpaceLimit) {
    if (sanitized_build())
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit tested";
    const int n = 100000;
    std::string path = std::to_string(n) + "\n";
    for (int v = 1; v < n; v++)
        path += std::to_string(v) + " " + std::to_string(v + 1) + "\n";
    for (int v = 1; v <= n; v++)
        path += v % 3 ? "0 1\n" : "2 3\n";
    run_options options;
    options.stack_bytes = small_stack;
    run_result free_run = run_program("lamps_ref", "lamps", path, options);
    ASSERT_TRUE(free_run.exited && free_run.status == 0) << describe(free_run);
    options.address_bytes = 192L << 20;
    EXPECT_TRUE(finished_with(run_program("lamps_ref", "lamps", path, options), free_run.output));
}

}  // namespace
