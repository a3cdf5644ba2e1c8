/*
 * Holds the program's options as data, each with its names, help text, group and a function that
 * checks the value and stores it in the CommandLine. A caller finds an entry by name and runs its
 * function, which returns nothing on success or a usage failure. Two different commands are
 * refused, but settings that compete, such as a delay and a frame rate, are both stored and not
 * reconciled here. The remaining functions hand out fixed texts on usage, notes and exit statuses.
 */
#include "OptionTable.hpp"

#include <algorithm>

#include "HostAnimation.hpp"
#include "NumberText.hpp"

namespace cli {

namespace {

// The longest delay, 65535 hundredths, is about 655 seconds.
constexpr std::int64_t kMaxDelay = 0xFFFF;
// The host counts plays in 16 bits and a play comes before the repetitions.
constexpr std::int64_t kMaxRepetitions = 0xFFFF - 1;
// Kept apart from 0, which already means endless repetition.
constexpr std::int64_t kPlayOnce = -1;
constexpr std::int64_t kMaxJobs = 1024;
constexpr std::int64_t kMaxDotsPerInch = 1'000'000;
constexpr std::int64_t kMaxPixelBudget = std::int64_t{1} << 40;
constexpr std::int64_t kMinColors = 2;
constexpr std::int64_t kMaxSide = 0xFFFF;
constexpr double kMaxScale = 64.0;
constexpr double kMaxLzwErrorFactor = 10.0;
// A delay is counted in hundredths of a second.

Failure usageError(std::string reason) {
    // The subject is empty because a usage error concerns no file.
    return Failure{kExitBadInput, {}, std::move(reason)};
}

// Builds messages such as: -j needs a number of exports from 1 to 1024, not "0". The expected text
// must therefore read on after "needs".
Failure invalidValue(const OptionEntry& entry, const std::string& value, const char* expected) {
    // Named the short way where there is one, as most people write it.
    const std::string_view name = entry.shortName.empty() ? entry.longName : entry.shortName;
    return usageError(std::string(name) + " needs " + expected + ", not \"" + value + "\"");
}

// Shared by the command entries. The long name is stored whichever form was typed, so -h followed
// by --help counts as one command given twice and passes, while --batch with --animate is refused.
// The stored name is the form that findCommand compares; --help has no entry there, so a lookup of
// it gives null.
std::optional<Failure> selectCommand(const OptionEntry& entry, const std::string&,
                                     CommandLine& commandLine) {
    if (!commandLine.command.empty() && commandLine.command != entry.longName) {
        return usageError(commandLine.command + " and " + std::string(entry.longName) +
                          " cannot be combined");
    }
    commandLine.command = std::string(entry.longName);
    return std::nullopt;
}

// A path option: any non-empty text.
std::optional<Failure> checkedPath(const OptionEntry& entry, const std::string& value,
                                   std::optional<std::string>& into) {
    // An empty path is refused before anything is stored, so an earlier value survives the
    // failure. A valid repeat replaces the earlier one.
    if (value.empty()) return invalidValue(entry, value, "a path");
    into = value;
    return std::nullopt;
}

// Only these exact lower-case words match. The empty result for anything else is what the
// --disposal entry takes as the sign of a bad value.
std::optional<std::int32_t> parseDisposal(std::string_view text) {
    if (text == "none") return host::kDisposalNotSpecified;
    if (text == "background") return host::kDisposalRestoreBackground;
    if (text == "previous") return host::kDisposalRestorePrevious;
    return std::nullopt;
}

// "640x480"
std::optional<std::pair<std::int32_t, std::int32_t>> parseDimensions(const std::string& text) {
    // Splits at the first lower-case x, so "640x480" gives "640" and "480". Each side is limited
    // to 65535, which makes the casts to 32 bits exact.
    const std::size_t cross = text.find('x');
    if (cross == std::string::npos) return std::nullopt;
    const auto width = parseInteger(std::string_view(text).substr(0, cross), 1, kMaxSide);
    const auto height = parseInteger(std::string_view(text).substr(cross + 1), 1, kMaxSide);
    if (!width || !height) return std::nullopt;
    return std::pair{static_cast<std::int32_t>(*width), static_cast<std::int32_t>(*height)};
}

// Converts repetitions after the first play into total plays, where 0 stays the mark for endless:
// -1 gives 1, 0 gives 0 and 3 gives 4. The largest accepted input, 65534, gives 65535, which just
// fits in 16 bits.
std::uint16_t playsForRepetitions(std::int64_t repetitions) {
    if (repetitions == kPlayOnce) return 1;
    if (repetitions == 0) return 0;
    return static_cast<std::uint16_t>(repetitions + 1);
}

// Fields run in the order short name, long name, value name, help, group and function, with
// completion data where useful. An empty value name marks an option without a value. The vector is
// filled during static initialisation, so initialisers of globals in other source files must not
// rely on it.
const std::vector<OptionEntry> kOptions = {
    {"", "--animate", "", "the inputs' frames, in order, become one animation",
     OptionGroup::Command, &selectCommand},
    {"", "--batch", "", "each INPUT is exported on its own to DIR/NAME.gif, N exports at once (-j)",
     OptionGroup::Command, &selectCommand},
    {"", "--demo", "", "export the built-in demo graphics to DIR (default ./gifexport-demo)",
     OptionGroup::Command, &selectCommand},
    {"", "--options", "",
     "set the kept GIF options (Interlaced, KeepTransparency) in the filter's dialog on the "
     "terminal",
     OptionGroup::Command, &selectCommand},
    {"", "--version", "", "print the program's version, then the filter module's version record",
     OptionGroup::Command, &selectCommand},
    {"", "--describe", "", "print the filter module's description", OptionGroup::Command,
     &selectCommand},
    {"-h", "--help", "", "print this text", OptionGroup::Command, &selectCommand},

    {"", "--interlaced", "",
     "write interlaced rows (without this or --no-interlaced: the kept option, else not)",
     OptionGroup::Export,
     [](const OptionEntry&, const std::string&,
        CommandLine& commandLine) -> std::optional<Failure> {
         // This setting has three states: on, off and not given. When neither option is given, the
         // kept option decides; when both are, the later one wins.
         commandLine.settings.interlaced = true;
         return std::nullopt;
     }},
    {"", "--no-interlaced", "", "write rows top to bottom", OptionGroup::Export,
     [](const OptionEntry&, const std::string&,
        CommandLine& commandLine) -> std::optional<Failure> {
         // Stores an explicit false, which is not the same as leaving the setting unset: it
         // overrides a kept option that asks for interlacing.
         commandLine.settings.interlaced = false;
         return std::nullopt;
     }},
    {"", "--delay", "CS", "frame delay in hundredths of a second, 0 to 65535 (default 10)",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // Zero is a valid delay and differs from no delay given, which lets animated inputs keep
         // their own timing.
         const auto delay = parseInteger(value, 0, kMaxDelay);
         if (!delay) return invalidValue(entry, value, "hundredths of a second from 0 to 65535");
         commandLine.settings.delay = static_cast<std::int32_t>(*delay);
         return std::nullopt;
     }},
    {"", "--fps", "F",
     "frames per second, above 0 and up to 100 (decimals allowed), instead of "
     "--delay",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // Stored before it is checked, so a bad value also clears an earlier rate, but the
         // failure returned then ends in a usage error. A delay given as well is left in place.
         commandLine.settings.frameRate = animation::parseFrameRate(value);
         if (!commandLine.settings.frameRate) {
             return invalidValue(entry, value, "frames per second above 0 and up to 100");
         }
         return std::nullopt;
     }},
    {"", "--loop", "N",
     "repeat an animation N times after its first play, 0 forever, -1 play once (N up to 65534; "
     "default 0)",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // The upper limit is one below the 16-bit maximum because playsForRepetitions adds the
         // first play.
         const auto repetitions = parseInteger(value, kPlayOnce, kMaxRepetitions);
         if (!repetitions) {
             return invalidValue(entry, value,
                                 "a repetition count from 0 (forever) to 65534, or -1 (once)");
         }
         commandLine.settings.loopCount = playsForRepetitions(*repetitions);
         return std::nullopt;
     }},
    {"", "--disposal", "none|background|previous", "what happens to a frame after its delay",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // The optional result doubles as the error sign: it is empty for an unknown word, and
         // otherwise replaces the disposal of each frame.
         commandLine.settings.disposal = parseDisposal(value);
         if (!commandLine.settings.disposal) {
             return invalidValue(entry, value, "none, background or previous");
         }
         return std::nullopt;
     },
     ValueCompletion::Choices, "none background previous"},
    {"", "--no-optimize", "", "write every frame whole rather than only what changed",
     OptionGroup::Export,
     [](const OptionEntry&, const std::string&,
        CommandLine& commandLine) -> std::optional<Failure> {
         // Optimising can also be switched off without this option: exportPictures does so when
         // transparency is not kept.
         commandLine.settings.optimize = false;
         return std::nullopt;
     }},
    {"", "--quality", "Q",
     "1 to 100: fewer colours, more loss and from 19 down no dithering as Q falls (default 90); "
     "--colors, --lossy and --no-dither override their part",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // Only the number is kept. Colours, loss and dithering have fields of their own, so it
         // makes no difference to what is stored whether --quality comes before or after the
         // options that override it.
         const auto quality = parseInteger(value, kMinQuality, kMaxQuality);
         if (!quality) return invalidValue(entry, value, "a quality from 1 to 100");
         commandLine.settings.quality = static_cast<int>(*quality);
         return std::nullopt;
     }},
    {"", "--colors", "N", "at most N colours a frame, 2 to 256 (default 256)", OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // The range check comes before the narrowing cast, so the cast cannot change the value.
         const auto colors = parseInteger(value, kMinColors, kMaxPaletteColors);
         if (!colors) return invalidValue(entry, value, "a number of colours from 2 to 256");
         commandLine.settings.maxColors = static_cast<int>(*colors);
         return std::nullopt;
     }},
    {"", "--lossy", "F",
     "let changed pixels of an animation's frames stray up to F times the colour reduction's "
     "mean error for smaller LZW data, 0 to 10 (default from --quality: 1; 0 keeps the reduced "
     "colours); given, it applies to frames that fit in 255 colours too",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // Unlike for --scale, 0 itself is allowed here. The parser's lower bound is therefore set
         // below it and a second test refuses negatives: 0 passes, -0.5 does not.
         const auto factor = parseDecimal(value, -1.0, kMaxLzwErrorFactor);
         if (!factor || *factor < 0) return invalidValue(entry, value, "a factor from 0 to 10");
         commandLine.settings.lzwErrorFactor = *factor;
         return std::nullopt;
     }},
    {"", "--no-dither", "", "reduce colours without Floyd-Steinberg dithering", OptionGroup::Export,
     [](const OptionEntry&, const std::string&,
        CommandLine& commandLine) -> std::optional<Failure> {
         commandLine.settings.dither = false;
         return std::nullopt;
     }},
    {"", "--resize", "WxH", "resample to W x H pixels", OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         const auto dimensions = parseDimensions(value);
         if (!dimensions) return invalidValue(entry, value, "WIDTHxHEIGHT, each 1 to 65535");
         // Writes the same two fields as --width and --height, so the later option wins for each
         // side: --resize 640x480 followed by --width 320 leaves 320 x 480.
         commandLine.settings.resize.width = dimensions->first;
         commandLine.settings.resize.height = dimensions->second;
         return std::nullopt;
     }},
    {"", "--width", "W", "resample to W pixels wide, keeping the aspect ratio unless --height",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         const auto width = parseInteger(value, 1, kMaxSide);
         if (!width) return invalidValue(entry, value, "a width from 1 to 65535");
         // Sets the width alone. A height stored by another option stays, and then the aspect
         // ratio is no longer what decides it.
         commandLine.settings.resize.width = static_cast<std::int32_t>(*width);
         return std::nullopt;
     }},
    {"", "--height", "H", "resample to H pixels high, keeping the aspect ratio unless --width",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         const auto height = parseInteger(value, 1, kMaxSide);
         if (!height) return invalidValue(entry, value, "a height from 1 to 65535");
         commandLine.settings.resize.height = static_cast<std::int32_t>(*height);
         return std::nullopt;
     }},
    {"", "--scale", "F", "resample by the factor F (0.5 halves each side; up to 64)",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // The parser is given 0 as its lower bound, while the message asks for a factor above 0.
         // The factor has its own field, so a width or height given as well is kept beside it.
         const auto scale = parseDecimal(value, 0.0, kMaxScale);
         if (!scale) return invalidValue(entry, value, "a factor above 0 and up to 64");
         commandLine.settings.resize.scale = *scale;
         return std::nullopt;
     }},
    {"", "--dpi", "N", "give the GIF a physical size at N dots per inch", OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         const auto dpi = parseInteger(value, 1, kMaxDotsPerInch);
         if (!dpi) return invalidValue(entry, value, "dots per inch from 1 to 1000000");
         // Takes precedence over the resolution found in the input and changes only the physical
         // size, not the pixels.
         commandLine.settings.dotsPerInch = static_cast<std::int32_t>(*dpi);
         return std::nullopt;
     }},
    {"", "--max-pixels", "N", "refuse inputs of more pixels, all frames together (default 2^28)",
     OptionGroup::Export,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         const auto pixels = parseInteger(value, 1, kMaxPixelBudget);
         if (!pixels) return invalidValue(entry, value, "a number of pixels from 1 to 2^40");
         // The budget limits more than the inputs: it is also passed to the resampling step, so
         // enlarging with --scale has to respect it. The range starts at 1, so the cast to
         // unsigned loses nothing.
         commandLine.settings.maxPixels = static_cast<std::uint64_t>(*pixels);
         return std::nullopt;
     }},

    {"-o", "--output", "PATH",
     "the output file; a directory for --batch; - for standard output (not a terminal)",
     OptionGroup::Program,
     [](const OptionEntry& entry, const std::string& value, CommandLine& commandLine)
         -> std::optional<Failure> { return checkedPath(entry, value, commandLine.output); },
     ValueCompletion::Files},
    {"-j", "--jobs", "N", "exports running at once for --batch, 1 to 1024 (default: one a core)",
     OptionGroup::Program,
     [](const OptionEntry& entry, const std::string& value,
        CommandLine& commandLine) -> std::optional<Failure> {
         // Zero is refused rather than taken as a request for the default, which applies when the
         // option is left out.
         const auto jobs = parseInteger(value, 1, kMaxJobs);
         if (!jobs) return invalidValue(entry, value, "a number of exports from 1 to 1024");
         commandLine.jobs = static_cast<unsigned>(*jobs);
         return std::nullopt;
     }},
    {"-q", "--quiet", "", "no progress bar and no summary", OptionGroup::Program,
     [](const OptionEntry&, const std::string&,
        CommandLine& commandLine) -> std::optional<Failure> {
         commandLine.quiet = true;
         return std::nullopt;
     }},
    {"", "--module", "PATH", "the filter module to load (or GIFEXPORT_MODULE)",
     OptionGroup::Program,
     [](const OptionEntry& entry, const std::string& value, CommandLine& commandLine)
         -> std::optional<Failure> { return checkedPath(entry, value, commandLine.modulePath); },
     ValueCompletion::Files},
};

}  // namespace

// Gives the form shown to users, such as "-j, --jobs N", "--fps F" or "--no-dither". The value
// name appears only for options that take one.
std::string OptionEntry::synopsis() const {
    std::string text = shortName.empty() ? std::string() : std::string(shortName) + ", ";
    text += longName;
    if (takesValue()) text += " " + std::string(valueName);
    return text;
}

// The order is that of the table, and the reference stays valid while the program runs.
const std::vector<OptionEntry>& optionTable() {
    return kOptions;
}

// Names must match in full, dashes included, so "--anim" finds nothing and gives null. The pointer
// leads into the constant table and must not be freed.
const OptionEntry* findOption(std::string_view name) {
    const auto found = std::find_if(kOptions.begin(), kOptions.end(), [name](const OptionEntry& e) {
        // Many entries have an empty short name, so without the first test an empty name would
        // match --animate, the first of them.
        return !name.empty() && (e.longName == name || e.shortName == name);
    });
    return found == kOptions.end() ? nullptr : &*found;
}

// These lines are written by hand and not derived from the tables, so a new command needs a line
// here as well as its entries in kOptions and kCommands.
const std::vector<std::string_view>& usageForms() {
    static const std::vector<std::string_view> forms = {
        "[OPTIONS] INPUT -o OUTPUT.gif",
        "[OPTIONS] --animate INPUT... -o OUTPUT.gif",
        "[OPTIONS] --batch [-j N] INPUT... -o DIR",
        "--demo [DIR]",
        "--options | --version | --describe | --help",
    };
    return forms;
}

std::string_view programSummary() {
    return "Exports PNG, GIF and JPEG images to GIF through the GIF export filter module.";
}

// Built on the first call and kept from then on, so the returned reference stays valid.
const std::vector<std::string_view>& usageNotes() {
    static const std::vector<std::string_view> notes = {
        "Inputs are recognised by their first bytes. An INPUT of - reads standard input; "
        "-o - writes standard output, which must not be a terminal. -- ends the options, so "
        "that later names may start with a dash.",
        "--delay, --loop and --disposal replace the values of an animated GIF input. Resizing "
        "comes before colour reduction and applies to every frame.",
    };
    return notes;
}

// Text for readers only; it sets no status. It has to be changed together with the exit constants.
// The 130 is 128 plus 2, the number of SIGINT.
const std::vector<ExitStatusEntry>& exitStatusTable() {
    static const std::vector<ExitStatusEntry> statuses = {
        {"0", "done"},
        {"1", "a write failure, or an image too large for GIF"},
        {"2", "bad usage, or an unreadable, corrupt, unsupported or too large input"},
        {"130", "interrupted (128 plus the signal's number for other signals)"},
    };
    return statuses;
}

}  // namespace cli
