#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "ProgressBar.hpp"

namespace cli {

// One bar through the stages of an export: decoding the inputs, optimising
// an animation, writing the GIF. Each stage fills the bar from where the
// one before left it up to a fixed end, set by what the stages take of the
// whole on animations and clips (decoding about a fifth, writing about an
// eighth, the optimisation the rest); a stage that does not run leaves its
// share to the next. The bar never goes back, and reaches 100 % only when
// the writing ends. Safe to call from several threads.
class StagedProgress {
public:
    enum class Stage { Decoding, Optimising, Writing };

    explicit StagedProgress(ProgressBar& bar);

    // Moves on to a later stage.
    void enter(Stage stage);
    // The share of the current stage done, from 0 to 1.
    void show(double done, const std::string& label, const std::string& detail);

private:
    ProgressBar& bar_;
    std::mutex mutex_;
    std::uint32_t from_ = 0;
    std::uint32_t to_;
    std::uint32_t shown_ = 0;
};

}  // namespace cli
