/*
 * Checks a store of integer options that starts from filter data handed in by the caller, or from
 * nothing. Reads look a key up and fall back to the given default; writes change the store's own
 * list, which filterData() returns. The fixture points XDG_CONFIG_HOME at a temporary directory
 * before the test body builds a store, and puts the variable back afterwards.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "FilterOptionStore.hpp"
#include "TemporaryDirectory.hpp"

namespace host {
namespace {

constexpr const char* kPath = "Zidora.Common/Filter/Graphic/Export/GIF";

// The store keeps written options in the user's configuration directory:
// each test gets a fresh one, so it neither sees nor leaves options there.
class FilterOptionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* previous = std::getenv("XDG_CONFIG_HOME")) previous_ = previous;
        ::setenv("XDG_CONFIG_HOME", directory_.path().c_str(), 1);
    }
    void TearDown() override {
        if (previous_.empty()) {
            ::unsetenv("XDG_CONFIG_HOME");
        } else {
            ::setenv("XDG_CONFIG_HOME", previous_.c_str(), 1);
        }
    }

private:
    // Destroyed only after TearDown, so the variable no longer points here when the directory
    // goes.
    TemporaryDirectory directory_;
    std::string previous_;
};

TEST_F(FilterOptionStoreTest, ReadsFilterDataElseTheDefault) {
    const FilterData data = {{"Interlaced", 1}, {"Translucent", -7}};
    const FilterOptionStore store(kPath, &data);
    EXPECT_EQ(store.readInteger("Interlaced", 0), 1);
    EXPECT_EQ(store.readInteger("Translucent", 0), -7);
    EXPECT_EQ(store.readInteger("Missing", 42), 42);
    EXPECT_EQ(store.readInteger("interlaced", 5), 5) << "keys are case-sensitive";
}

TEST_F(FilterOptionStoreTest, WritesUpdateOrAppendAndLeaveTheCallersData) {
    const FilterData data = {{"Interlaced", 0}, {"Other", 3}};
    FilterOptionStore store(kPath, &data);
    store.writeInteger("Interlaced", 1);
    store.writeInteger("Translucent", 1);
    // A key already present keeps its place and takes the new value; a new key goes to the end.
    const FilterData expected = {{"Interlaced", 1}, {"Other", 3}, {"Translucent", 1}};
    EXPECT_EQ(store.filterData(), expected);
    EXPECT_EQ(store.readInteger("Translucent", 0), 1);
    // The store was given a pointer, yet its writes must not reach the caller's list.
    EXPECT_EQ(data[0].value, 0);
}

TEST_F(FilterOptionStoreTest, WithoutFilterDataStartsEmpty) {
    FilterOptionStore store(kPath, nullptr);
    EXPECT_TRUE(store.filterData().empty());
    EXPECT_EQ(store.readInteger("Interlaced", 0), 0);
    store.writeInteger("Interlaced", 1);
    EXPECT_EQ(store.filterData(), (FilterData{{"Interlaced", 1}}));
}

}  // namespace
}  // namespace host
