#pragma once

#include <optional>
#include <string>
#include <vector>

#include "CommandLine.hpp"
#include "FilterModule.hpp"
#include "GraphicAssembly.hpp"
#include "Outcome.hpp"
#include "OutputDestination.hpp"
#include "Picture.hpp"
#include "PixelBudget.hpp"
#include "ProgressBar.hpp"

namespace cli {

struct ExportJob {
    std::vector<std::string> inputs;
    Assembly assembly = Assembly::AsImported;
    std::string output;
    ExportSettings settings;
    // --force: whether a write-protected output file is replaced.
    OutputDestination::WriteProtected writeProtected = OutputDestination::WriteProtected::Refuse;
};

OutputDestination::WriteProtected writeProtectedFor(const CommandLine& commandLine);

// What a finished export wrote.
struct ExportSummary {
    std::string output;
    host::Size size;
    std::size_t frameCount = 0;
    std::uint64_t bytes = 0;
};

// Import the job's inputs, then export them as one graphic. The bar, when
// given, runs once from 0 to 100 % through the decoding of the inputs (with
// a clip's frame count), the optimisation of an animation and the export. The
// reservation, when given, is asked for each input's pixels before they are
// decoded.
std::optional<Failure> exportFiles(const ExportJob& job, const FilterModule& module,
                                   ProgressBar* bar, ExportSummary* summary = nullptr,
                                   const PixelReservation& reservation = {});

// Assemble the graphic from pictures, hand it to the filter with a file
// stream, a progress callback and an option store, and keep the output only
// when all of it was written. The summary, when given, is filled in on
// success.
std::optional<Failure> exportPictures(std::vector<Picture> pictures, const ExportJob& job,
                                      const FilterModule& module, ProgressBar* bar,
                                      ExportSummary* summary = nullptr);

}  // namespace cli
