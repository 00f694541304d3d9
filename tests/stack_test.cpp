// The large-stack layer: deep recursion whatever the process stack limit,
// assertions unchanged, pages committed only as used, and a graceful
// fallback when the address space is too small for the reservation.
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

TEST(Stack, FailedAssertionInsideTheBodyStopsTheProcess) {
    run_result r = run_program(deep, "deep", "-1\n");
    EXPECT_TRUE(stopped_at(r, "depth >= 0"));
}

TEST(Stack, ReservationIsNotResidentUntilUsed) {
    run_result r = run_program(deep, "deep", "10\n");
    ASSERT_TRUE(finished_with(r, "10\n"));
    EXPECT_LT(r.max_rss_kb, 64 * 1024) << "peak resident memory of a shallow run";
}

TEST(Stack, AddressSpaceTooSmallForTheStackFallsBackToTheOrdinaryOne) {
    if (sanitized_build())
        GTEST_SKIP() << "the sanitizers reserve far more address space than any limit tested";
    run_options options;
    options.address_bytes = 64L << 20;
    EXPECT_TRUE(finished_with(run_program(deep, "deep", "1000\n", options), "1000\n"));
}

}  // namespace
