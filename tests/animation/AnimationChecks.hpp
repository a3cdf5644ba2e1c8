#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ViewerFrames.hpp"

// The frames written into the directory as frame0.png, frame1.png, ...; their
// paths in order, for gifexport's command line.
std::vector<std::string> writePngFrames(const std::filesystem::path& directory,
                                        const std::vector<RgbaImage>& frames);

// gifexport run in the directory with the arguments and "-o out.gif" there,
// expected to succeed; the output as giflib decodes it.
std::optional<GifFile> exportAndDecode(const std::filesystem::path& directory,
                                       std::vector<std::string> arguments);

// The screens shown when each input frame is due, its delays counted from
// the start; the last shown frame for times past the end.
std::vector<RgbaImage> screensAtInputTimes(const std::vector<ShownFrame>& shown,
                                           const std::vector<int>& inputDelays);

int totalDelay(const std::vector<ShownFrame>& shown);

std::size_t distinctOpaqueColors(const RgbaImage& image);

// Over the pixels opaque in both images; infinite when they are equal.
double psnr(const RgbaImage& expected, const RgbaImage& actual);

// PSNR of two opaque images after a 4 x 4 box blur of each, over every
// position the box fits: how well local averages, which the eye sees, keep
// to the source.
double blurredPsnr(const RgbaImage& expected, const RgbaImage& actual);

// The same pixels, transparency included.
::testing::AssertionResult sameScreen(const RgbaImage& expected, const RgbaImage& actual);

// Transparent in exactly the same places.
::testing::AssertionResult sameTransparency(const RgbaImage& expected, const RgbaImage& actual);

// Wherever the source did not change from one frame to the next, the screen
// did not either.
::testing::AssertionResult staticPixelsStay(const RgbaImage& sourceBefore,
                                            const RgbaImage& sourceAfter,
                                            const RgbaImage& shownBefore,
                                            const RgbaImage& shownAfter);
