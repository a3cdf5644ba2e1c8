/*
 * Describes each option as a row of data that ends in a function, the applier, which writes the
 * option's effect into a CommandLine and returns either nothing or a Failure with a message for
 * the user. Most appliers come from small factories that join a pointer to a field with a fixed
 * value or a parser; commands, clip times and --resize have their own. The table is put together
 * once at startup from the command list and the rows here, and stays unchanged after that. Help,
 * manual page, suggestions and lookup all read that one table, so a new row reaches them together.
 */
#include "OptionTable.hpp"

#include <algorithm>
#include <iterator>
#include <type_traits>
#include <utility>

#include "CommandSyntax.hpp"
#include "ExitStatus.hpp"
#include "GifFilterContract.hpp"
#include "HostAnimation.hpp"
#include "NumberText.hpp"
#include "TimeText.hpp"

namespace cli {

namespace {

// A delay is counted in hundredths of a second.
constexpr std::int64_t kMaxDelay = giflimits::kMaxFieldValue;
// The host counts plays in 16 bits and a play comes before the repetitions.
constexpr std::int64_t kMaxRepetitions = giflimits::kMaxFieldValue - 1;
// The --loop value for a single play, and also the lowest one parsePlays accepts.
constexpr std::int64_t kPlayOnce = -1;
// The help or error texts of --jobs, --dpi, --max-pixels, --scale and --lossy spell their limits
// out as plain text, so a change to one of these limits needs the same change in its row.
constexpr std::int64_t kMaxJobs = 1024;
constexpr std::int64_t kMaxDotsPerInch = 1'000'000;
// The 1 is given 64 bits before the shift, since shifting a plain int by 40 would go past its
// width.
constexpr std::int64_t kMaxPixelBudget = std::int64_t{1} << 40;
constexpr std::int64_t kMinColors = 2;
constexpr std::int64_t kMaxSide = giflimits::kMaxFieldValue;
constexpr double kMaxScale = 64.0;
constexpr double kMaxLzwErrorFactor = 10.0;

Failure usageError(std::string reason) {
    return Failure{kExitBadInput, {}, std::move(reason)};
}

// The expected text must read on from "needs": a --jobs value of 0 gives: -j needs a number of
// exports from 1 to 1024, not "0".
Failure invalidValue(const OptionEntry& entry, const std::string& value,
                     const std::string& expected) {
    // Named the short way where there is one, as most people write it.
    const std::string_view name = entry.shortName.empty() ? entry.longName : entry.shortName;
    return usageError(std::string(name) + " needs " + expected + ", not \"" + value + "\"");
}

std::optional<Failure> selectCommand(const OptionEntry& entry, const std::string&,
                                     CommandLine& commandLine) {
    // An empty command means that none has been chosen yet. Giving the same flag twice is
    // accepted, while --batch followed by --animate is refused with both names in the message. The
    // long name is what gets stored, so -h is recorded as --help.
    if (!commandLine.command.empty() && commandLine.command != entry.longName) {
        return usageError(commandLine.command + " and " + std::string(entry.longName) +
                          " cannot be combined");
    }
    commandLine.command = std::string(entry.longName);
    return std::nullopt;
}

// Matches whole words in lower case only. The row for --disposal repeats the three words in its
// value name, its error text and its completion choices, so a new word has to be added there as
// well.
std::optional<std::int32_t> parseDisposal(std::string_view text) {
    if (text == "none") return host::kDisposalNotSpecified;
    if (text == "background") return host::kDisposalRestoreBackground;
    if (text == "previous") return host::kDisposalRestorePrevious;
    return std::nullopt;
}

// "640x480"
std::optional<std::pair<std::int32_t, std::int32_t>> parseDimensions(const std::string& text) {
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos) return std::nullopt;
    // The text is split at the first x, and parseInteger refuses whatever is left over:
    // "640x480x2" fails on a height of "480x2", and "x480" on an empty width. The upper bound also
    // keeps both numbers small enough for the casts below.
    const auto width = parseInteger(std::string_view(text).substr(0, cross), 1, kMaxSide);
    const auto height = parseInteger(std::string_view(text).substr(cross + 1), 1, kMaxSide);
    if (!width || !height) return std::nullopt;
    return std::pair{static_cast<std::int32_t>(*width), static_cast<std::int32_t>(*height)};
}

// The two special cases can't be folded into the sum: adding one to -1 would give 0, which the
// host plays forever, and adding one to 0 would give a single play, each the opposite of what was
// asked. Otherwise 3 repetitions become 4 plays, and kMaxRepetitions stops one short of the
// field's maximum to leave room for that added play.
std::uint16_t playsForRepetitions(std::int64_t repetitions) {
    if (repetitions == kPlayOnce) return 1;
    if (repetitions == 0) return 0;
    return static_cast<std::uint16_t>(repetitions + 1);
}

// --loop's repetitions, as the number of plays the host counts.
std::optional<std::uint16_t> parsePlays(const std::string& text) {
    const auto repetitions = parseInteger(text, kPlayOnce, kMaxRepetitions);
    if (!repetitions) return std::nullopt;
    return playsForRepetitions(*repetitions);
}

// From 0 inclusive: 0 turns the LZW-friendly colours off.
std::optional<double> parseLzwErrorFactor(const std::string& text) {
    // parseDecimal leaves its lower bound out of the range, so a bound of 0 would refuse "0"
    // itself. A bound of -1 lets it in, and the test below keeps the range starting at 0.
    const auto factor = parseDecimal(text, -1.0, kMaxLzwErrorFactor);
    if (!factor || *factor < 0) return std::nullopt;
    return factor;
}

// Refuses only the empty path, so -o "" is a usage error. The file system isn't looked at, and "-"
// passes through unchanged for standard input or output to be recognised later.
std::optional<std::string> parsePath(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return text;
}

// The field an option sets, whether it belongs to the command line, to its
// export settings or to the resize request among them.
template <typename Field>
Field& fieldOf(CommandLine& commandLine, Field CommandLine::*field) {
    return commandLine.*field;
}
// The compiler picks the overload by the class the member pointer belongs to, so a row names just
// the field and not the way to it. Fields of another nested struct would need an overload of their
// own; ClipSelection has none, because clipTimeInto reaches the clip settings itself.
template <typename Field>
Field& fieldOf(CommandLine& commandLine, Field ExportSettings::*field) {
    return commandLine.settings.*field;
}
template <typename Field>
Field& fieldOf(CommandLine& commandLine, Field ResizeRequest::*field) {
    return commandLine.settings.resize.*field;
}

// What a field holds once set: the T of an optional<T>.
template <typename Field>
struct HeldValue {
    using Type = Field;
};
// Takes the optional away, so that parsedInto casts to the plain type inside and the assignment
// then fills the optional. Fields that aren't optional use the general template above.
template <typename T>
struct HeldValue<std::optional<T>> {
    using Type = T;
};

// A flag that sets a field to a fixed value.
template <typename Member, typename Value>
OptionApplier setTo(Member field, Value value) {
    // Field and value are captured by copy, because the function lives on in the table long after
    // this call has returned. The entry and the text go unused, since a flag carries no value.
    return [field, value](const OptionEntry&, const std::string&,
                          CommandLine& commandLine) -> std::optional<Failure> {
        fieldOf(commandLine, field) = value;
        return std::nullopt;
    };
}

// An option whose value, parsed, goes into a field; a value the parser
// refuses is reported with what was expected instead.
template <typename Member, typename Parser>
OptionApplier parsedInto(Member field, Parser parse, std::string expected) {
    return [field, parse, expected = std::move(expected)](
               const OptionEntry& entry, const std::string& value,
               CommandLine& commandLine) -> std::optional<Failure> {
        // The parser may be a lambda or a plain function, as long as it takes the text and returns
        // an optional.
        const auto parsed = parse(value);
        // Returns before the field is touched, so a refused value leaves an earlier setting as it
        // was.
        if (!parsed) return invalidValue(entry, value, expected);
        auto& target = fieldOf(commandLine, field);
        // The cast doesn't check the range: an integer arrives in 64 bits and may be narrowed to
        // the field's type. The limits given to the parser must therefore lie within what the
        // field can hold.
        target = static_cast<typename HeldValue<std::decay_t<decltype(target)>>::Type>(*parsed);
        return std::nullopt;
    };
}

// A whole number from minimum to maximum.
template <typename Member>
OptionApplier integerInto(Member field, std::int64_t minimum, std::int64_t maximum,
                          std::string expected) {
    // parsedInto hands its parser nothing but the text, so the limits travel inside the lambda.
    // Both ends are allowed: --quality takes 1 as well as 100.
    return parsedInto(
        field,
        [minimum, maximum](const std::string& value) {
            return parseInteger(value, minimum, maximum);
        },
        std::move(expected));
}

// A decimal number above `above` and at most maximum.
template <typename Member>
OptionApplier decimalInto(Member field, double above, double maximum, std::string expected) {
    // Unlike the whole numbers, the lower end is left out: --scale passes 0.0 and 64, so "0" is
    // refused, while "0.5" and "64" are accepted.
    return parsedInto(
        field,
        [above, maximum](const std::string& value) { return parseDecimal(value, above, maximum); },
        std::move(expected));
}

// Shared by --start, --duration and --to, whose values are all read by parseTimeText.
constexpr const char* kTimeExpected = "seconds or [HH:]MM:SS[.ms]";

// A time of a video clip; --duration and --to, which both say where the clip
// ends, exclude each other.
OptionApplier clipTimeInto(std::optional<double> ClipSelection::*field,
                           std::optional<double> ClipSelection::*excluded) {
    return [field, excluded](const OptionEntry& entry, const std::string& value,
                             CommandLine& commandLine) -> std::optional<Failure> {
        ClipSelection& clip = commandLine.settings.clip;
        // The rows for --duration and --to each name the other's field here, so the clash is found
        // whichever is applied first. --start passes null, as it goes with either of them.
        // Repeating the same option isn't a clash; the later time replaces the earlier one.
        if (excluded != nullptr && clip.*excluded) {
            return usageError("--duration and --to cannot be combined");
        }
        // The result goes straight into the field, so a time that can't be read empties the field
        // as well as returning the usage error.
        clip.*field = parseTimeText(value);
        if (!(clip.*field)) return invalidValue(entry, value, kTimeExpected);
        return std::nullopt;
    };
}

// Written by hand because one value fills two fields, which the factories can't do. They are the
// same fields that --width and --height set, so the option applied last wins: 640x480 followed by
// a width of 320 leaves 320 by 480.
std::optional<Failure> resizeTo(const OptionEntry& entry, const std::string& value,
                                CommandLine& commandLine) {
    const auto dimensions = parseDimensions(value);
    if (!dimensions) {
        return invalidValue(entry, value, "WIDTHxHEIGHT, each 1 to " + std::to_string(kMaxSide));
    }
    commandLine.settings.resize.width = dimensions->first;
    commandLine.settings.resize.height = dimensions->second;
    return std::nullopt;
}

// Help that quotes a limit, formatted from it; the table holds views of it.
const std::string kDelayHelp = "frame delay in hundredths of a second, 0 to " +
                               std::to_string(kMaxDelay) + " (default " +
                               std::to_string(kDefaultDelay) + ")";
// These strings must stay above kSettingOptions. Globals in one source file are built from top to
// bottom, and the rows read the strings while they are being built.
const std::string kLoopHelp =
    "repeat an animation N times after its first play, 0 forever, -1 play once (N up to " +
    std::to_string(kMaxRepetitions) + "; default 0)";
// kMaxColors appears twice, once as the limit and once as the default, so a default below the
// limit would need a constant of its own.
const std::string kColorsHelp = "at most N colours a frame, " + std::to_string(kMinColors) +
                                " to " + std::to_string(giflimits::kMaxColors) + " (default " +
                                std::to_string(giflimits::kMaxColors) + ")";

// The options besides the commands' flags.
const OptionEntry kSettingOptions[] = {
    {"", "--interlaced", "",
     "write interlaced rows (without this or --no-interlaced: the kept option, else not)",
     OptionGroup::Export, setTo(&ExportSettings::interlaced, true)},
    {"", "--no-interlaced", "", "write rows top to bottom", OptionGroup::Export,
     setTo(&ExportSettings::interlaced, false)},
    {"", "--delay", "CS", kDelayHelp, OptionGroup::Export,
     integerInto(&ExportSettings::delay, 0, kMaxDelay,
                 "hundredths of a second from 0 to " + std::to_string(kMaxDelay))},
    {"", "--fps", "F",
     "frames per second, above 0 and up to 100 (decimals allowed), instead of --delay; a video "
     "clip's timeline is resampled to F (at most 50)",
     OptionGroup::Export,
     parsedInto(&ExportSettings::frameRate, &animation::parseFrameRate,
                "frames per second above 0 and up to 100")},
    {"", "--start", "T",
     "a video clip from T on, in seconds or [HH:]MM:SS[.ms] (default: its start)",
     OptionGroup::Export, clipTimeInto(&ClipSelection::start, nullptr)},
    {"", "--duration", "T", "T of a video clip, in seconds or [HH:]MM:SS[.ms], instead of --to",
     OptionGroup::Export, clipTimeInto(&ClipSelection::duration, &ClipSelection::end)},
    {"", "--to", "T", "a video clip up to T, in seconds or [HH:]MM:SS[.ms] (default: its end)",
     OptionGroup::Export, clipTimeInto(&ClipSelection::end, &ClipSelection::duration)},
    {"", "--loop", "N", kLoopHelp, OptionGroup::Export,
     parsedInto(&ExportSettings::loopCount, &parsePlays,
                "a repetition count from 0 (forever) to " + std::to_string(kMaxRepetitions) +
                    ", or -1 (once)")},
    {"", "--disposal", "none|background|previous", "what happens to a frame after its delay",
     OptionGroup::Export,
     parsedInto(&ExportSettings::disposal, &parseDisposal, "none, background or previous"),
     ValueCompletion::Choices, "none background previous"},
    {"", "--no-optimize", "",
     "the filter's classic output: every frame whole, with 256-entry colour tables (by default "
     "only what changes, tables sized to each frame's colours)",
     OptionGroup::Export, setTo(&ExportSettings::optimize, false)},
    {"", "--quality", "Q",
     "1 to 100: fewer colours and more loss as Q falls, dithering from 20 to 95 (default 90); "
     "--colors, --lossy and --no-dither override their part",
     OptionGroup::Export,
     integerInto(&ExportSettings::quality, kMinQuality, kMaxQuality, "a quality from 1 to 100")},
    {"", "--colors", "N", kColorsHelp, OptionGroup::Export,
     integerInto(&ExportSettings::maxColors, kMinColors, giflimits::kMaxColors,
                 "a number of colours from " + std::to_string(kMinColors) + " to " +
                     std::to_string(giflimits::kMaxColors))},
    {"", "--lossy", "F",
     "let changed pixels of an animation's frames stray up to F times the colour reduction's "
     "mean error for smaller LZW data, 0 to 10 (default from --quality: 2; 0 keeps the reduced "
     "colours); given, it applies to frames that fit in 255 colours too",
     OptionGroup::Export,
     parsedInto(&ExportSettings::lzwErrorFactor, &parseLzwErrorFactor, "a factor from 0 to 10")},
    {"", "--no-dither", "", "reduce colours without Floyd-Steinberg dithering", OptionGroup::Export,
     setTo(&ExportSettings::dither, false)},
    {"", "--resize", "WxH", "resample to W x H pixels", OptionGroup::Export, &resizeTo},
    {"", "--width", "W", "resample to W pixels wide, keeping the aspect ratio unless --height",
     OptionGroup::Export,
     integerInto(&ResizeRequest::width, 1, kMaxSide,
                 "a width from 1 to " + std::to_string(kMaxSide))},
    {"", "--height", "H", "resample to H pixels high, keeping the aspect ratio unless --width",
     OptionGroup::Export,
     integerInto(&ResizeRequest::height, 1, kMaxSide,
                 "a height from 1 to " + std::to_string(kMaxSide))},
    {"", "--scale", "F", "resample by the factor F (0.5 halves each side; up to 64)",
     OptionGroup::Export,
     decimalInto(&ResizeRequest::scale, 0.0, kMaxScale, "a factor above 0 and up to 64")},
    {"", "--dpi", "N", "give the GIF a physical size at N dots per inch", OptionGroup::Export,
     integerInto(&ExportSettings::dotsPerInch, 1, kMaxDotsPerInch,
                 "dots per inch from 1 to 1000000")},
    {"", "--max-pixels", "N",
     "refuse inputs of more pixels held at once, all frames together; a clip streams, frame by "
     "frame (default 2^28)",
     OptionGroup::Export,
     integerInto(&ExportSettings::maxPixels, 1, kMaxPixelBudget,
                 "a number of pixels from 1 to 2^40")},

    {"-o", "--output", "PATH",
     "the output file; a directory for --batch; - for standard output (not a terminal)",
     OptionGroup::Program, parsedInto(&CommandLine::output, &parsePath, "a path"),
     ValueCompletion::Files},
    {"-j", "--jobs", "N", "exports running at once for --batch, 1 to 1024 (default: one a core)",
     OptionGroup::Program,
     integerInto(&CommandLine::jobs, 1, kMaxJobs, "a number of exports from 1 to 1024")},
    {"-f", "--force", "", "replace an output file that is write-protected", OptionGroup::Program,
     setTo(&CommandLine::force, true)},
    {"-q", "--quiet", "", "no progress bar and no summary", OptionGroup::Program,
     setTo(&CommandLine::quiet, true)},
    {"", "--module", "PATH", "the filter module to load (or GIFEXPORT_MODULE)",
     OptionGroup::Program, parsedInto(&CommandLine::modulePath, &parsePath, "a path"),
     ValueCompletion::Files},
};

// Each command's flag first, as the command syntax lists them, then --help,
// then the other options.
std::vector<OptionEntry> makeOptionTable() {
    // The order is visible to users: help and manual page keep it within each group, and
    // suggestOption keeps the earlier of two names that are equally close.
    std::vector<OptionEntry> options;
    for (const CommandSyntax& command : commandSyntaxTable()) {
        // The plain export has no flag to type, so a row for it would show up as an option without
        // a name.
        if (command.flag.empty()) continue;
        options.push_back(
            {"", command.flag, "", command.help, OptionGroup::Command, &selectCommand});
    }
    // --help isn't in the command syntax table, so it is added here by hand, and findCommandSyntax
    // returns null for it.
    options.push_back(
        {"-h", "--help", "", "print this text", OptionGroup::Command, &selectCommand});
    options.insert(options.end(), std::begin(kSettingOptions), std::end(kSettingOptions));
    return options;
}

// Must follow kSettingOptions, which it copies. Globals of other source files shouldn't call
// optionTable() or findOption() while they are being built, since the order between files isn't
// fixed and this vector might still be empty.
const std::vector<OptionEntry> kOptions = makeOptionTable();

}  // namespace

// Gives "-o, --output PATH" for an option with both names and a value, and "--no-dither" for a
// plain flag. The manual page builds its own tag from the same fields, because it needs a font
// change around each part.
std::string OptionEntry::synopsis() const {
    std::string text = shortName.empty() ? std::string() : std::string(shortName) + ", ";
    text += longName;
    if (takesValue()) text += " " + std::string(valueName);
    return text;
}

const std::vector<OptionEntry>& optionTable() {
    return kOptions;
}

// Takes the bare name, long or short, and compares it whole: an abbreviation or a name with
// "=value" still attached finds nothing. The pointer leads into the constant table, so the caller
// must not free it.
const OptionEntry* findOption(std::string_view name) {
    const auto found = std::find_if(kOptions.begin(), kOptions.end(), [name](const OptionEntry& e) {
        // Without the test for an empty name, "" would equal the missing short name of the very
        // first row and return that option.
        return !name.empty() && (e.longName == name || e.shortName == name);
    });
    return found == kOptions.end() ? nullptr : &*found;
}

// The forms leave the program's name out, because helpText and manPage each put it in front in
// their own style.
const std::vector<std::string_view>& usageForms() {
    static const std::vector<std::string_view> forms = {
        "[OPTIONS] INPUT -o OUTPUT.gif",
        "[OPTIONS] [--start T] [--duration T] [--fps F] CLIP -o OUTPUT.gif",
        "[OPTIONS] --animate INPUT... -o OUTPUT.gif",
        "[OPTIONS] --batch [-j N] INPUT... -o DIR",
        "--demo [DIR]",
        "--options | --version | --describe | --help",
    };
    return forms;
}

std::string_view programSummary() {
    return "Exports PNG, GIF and JPEG images, and video clips, to GIF through the GIF export "
           "filter module.";
}

// Each entry is one paragraph without line breaks of its own: helpText wraps it to its line width,
// and manPage starts it with .PP and leaves the filling to roff.
const std::vector<std::string_view>& usageNotes() {
    static const std::vector<std::string_view> notes = {
        "Inputs are recognised by their first bytes. An INPUT of - reads standard input; "
        "-o - writes standard output, which must not be a terminal. -- ends the options, so "
        "that later names may start with a dash.",
        "A CLIP is any video FFmpeg reads (MP4, WebM, MKV, MOV, AVI, animated PNG, y4m...); it "
        "keeps its own timing unless --fps is given. Standard input may also carry y4m, a "
        "container readable from a pipe, or PNG or JPEG images one after another, each a frame.",
        "--delay, --loop and --disposal replace the values of an animated GIF input. Resizing "
        "comes before colour reduction and applies to every frame.",
    };
    return notes;
}

// The numbers come from the exit status constants, so help and manual page follow when one
// changes; the meanings are plain text and have to be kept in step by hand.
const std::vector<ExitStatusEntry>& exitStatusTable() {
    static const std::vector<ExitStatusEntry> statuses = {
        {kExitSuccess, "done"},
        {kExitFailure, "a write failure, or an image too large for GIF"},
        {kExitBadInput, "bad usage, or an unreadable, corrupt, unsupported or too large input"},
        {kExitInterrupted, "interrupted (128 plus the signal's number for other signals)"},
    };
    return statuses;
}

}  // namespace cli
