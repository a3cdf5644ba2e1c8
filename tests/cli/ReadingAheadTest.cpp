// Items read ahead on a thread of their own come out in order, each once,
// with what the producer threw at its own place, and never more than one
// waiting beyond the one taken.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ReadingAhead.hpp"

namespace {

using cli::ReadingAhead;

TEST(ReadingAhead, GivesEveryItemInOrderAndHoldsAtMostOneAhead) {
    constexpr std::size_t kItems = 200;
    std::atomic<std::size_t> produced{0};
    std::atomic<std::size_t> taken{0};
    std::atomic<std::size_t> furthestAhead{0};
    ReadingAhead<std::size_t> ahead(kItems, [&](std::size_t index) {
        const std::size_t lead = index - taken.load();
        if (lead > furthestAhead) furthestAhead = lead;
        ++produced;
        return index * 3;
    });
    for (std::size_t i = 0; i < kItems; ++i) {
        EXPECT_EQ(ahead.take(), i * 3);
        ++taken;
    }
    EXPECT_EQ(produced.load(), kItems);
    // Item i + 1 may be read while item i is worked on, and no further.
    EXPECT_LE(furthestAhead.load(), std::size_t{1});
}

TEST(ReadingAhead, ThrowsWhatTheProducerThrewAtItsPlaceAndProducesNoMore) {
    std::atomic<std::size_t> produced{0};
    ReadingAhead<int> ahead(10, [&](std::size_t index) {
        ++produced;
        if (index == 2) throw std::runtime_error("frame 2 is damaged");
        return int(index);
    });
    EXPECT_EQ(ahead.take(), 0);
    EXPECT_EQ(ahead.take(), 1);
    try {
        ahead.take();
        FAIL() << "the failure of item 2 was not thrown";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "frame 2 is damaged");
    }
    EXPECT_EQ(produced.load(), std::size_t{3});
}

TEST(ReadingAhead, EndsWithItemsLeftUntakenAndFreesThem) {
    auto item = std::make_shared<int>(7);
    {
        ReadingAhead<std::shared_ptr<int>> ahead(1000, [&](std::size_t) { return item; });
        EXPECT_EQ(*ahead.take(), 7);
    }
    // The producer and every item it made are gone.
    EXPECT_EQ(item.use_count(), 1);
}

}  // namespace
