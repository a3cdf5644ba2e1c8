/*
 * Turns the argument vector into a CommandLine, a request for help or a usage failure. Parser
 * walks the arguments once, sorting each into operand, command, flag or option with a value, and
 * options store their values as they are read. Rules that depend on several arguments, such as
 * operand counts and options that exclude each other, wait until the walk is over, so the order of
 * arguments does not matter to them. Parsing stops at the first failure, and nothing is printed
 * here.
 */
#include "CommandLine.hpp"

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <thread>

#include "CommandTable.hpp"
#include "HostAnimation.hpp"

namespace cli {

namespace {

// These limits are repeated as text in the messages of applyValueOption(), which must change along
// with them. They also keep the narrowing casts there lossless, for instance the loop count into
// 16 bits.
constexpr std::uint64_t kMaxDelay = 0xFFFF;
constexpr std::uint64_t kMaxLoopCount = 0xFFFF;
constexpr std::uint64_t kMaxJobs = 1024;
constexpr std::uint64_t kMaxDotsPerInch = 1'000'000;
constexpr std::uint64_t kMaxPixelBudget = std::uint64_t{1} << 40;

Failure usageError(std::string reason) {
    return Failure{kExitBadInput, {}, std::move(reason)};
}

// Accepts plain decimal digits within the inclusive range and nothing else: "12" passes, while "",
// "+12", " 12" and "12x" do not.
std::optional<std::uint64_t> parseNumber(std::string_view text, std::uint64_t minimum,
                                         std::uint64_t maximum) {
    // strtoull would skip leading blanks and accept a sign, even turning "-1" into a huge value,
    // so the first character must be a digit.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    // A string_view need not end in a null character, which strtoull relies on.
    const std::string digits(text);
    char* end = nullptr;
    // strtoull sets errno on overflow but never clears it, so a stale value would look like a
    // failure.
    errno = 0;
    const unsigned long long value = std::strtoull(digits.c_str(), &end, 10);
    // end stops at the first character that is not a digit, so anything but the terminator there
    // means trailing text.
    if (errno != 0 || *end != '\0' || value < minimum || value > maximum) return std::nullopt;
    return value;
}

std::optional<std::int32_t> parseDisposal(std::string_view text) {
    if (text == "none") return host::kDisposalNotSpecified;
    if (text == "background") return host::kDisposalRestoreBackground;
    if (text == "previous") return host::kDisposalRestorePrevious;
    return std::nullopt;
}

// Used for a single parse: next_ and commandLine_ are not reset.
class Parser {
public:
    // Skips the program name, so argc must be at least 1.
    Parser(int argc, char** argv) : arguments_(argv + 1, argv + argc) {}

    // Has three results: a failure, an empty optional when help was asked for, or a filled one
    // with the checked command line.
    Outcome<std::optional<CommandLine>> parse() {
        // Help is searched for first and wins over any error elsewhere. It counts even after "--"
        // or in the place of an option's value.
        for (const std::string& argument : arguments_) {
            if (argument == "--help" || argument == "-h") return std::optional<CommandLine>();
        }
        while (next_ < arguments_.size()) {
            // next_ moves on before the call, because an option with a separate value takes the
            // following argument and advances it again.
            std::optional<Failure> failure = parseArgument(arguments_[next_++]);
            if (failure) return *failure;
        }
        std::optional<Failure> failure = checkOperands();
        if (failure) return *failure;
        // -j accepts nothing below 1, so 0 can only mean that it was not given.
        // hardware_concurrency() may itself return 0 when the count is unknown, hence the floor of
        // 1.
        if (commandLine_.jobs == 0) {
            commandLine_.jobs = std::max(1u, std::thread::hardware_concurrency());
        }
        return std::optional<CommandLine>(commandLine_);
    }

private:
    std::optional<Failure> parseArgument(const std::string& argument) {
        // A lone "-" is an operand, and so is everything after "--", which lets file names begin
        // with a dash.
        if (optionsEnded_ || argument == "-" || argument.empty() || argument[0] != '-') {
            commandLine_.operands.push_back(argument);
            return std::nullopt;
        }
        if (argument == "--") {
            optionsEnded_ = true;
            return std::nullopt;
        }
        // A view into an element of arguments_, which is not modified while parsing, so it stays
        // valid.
        std::string_view name = argument;
        std::optional<std::string> attachedValue;
        const std::size_t equals = argument.find('=');
        // Only long options may carry a value after "=". "--delay=5" splits into "--delay" and
        // "5", while "-j=4" stays whole and ends as an unknown option.
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            name = std::string_view(argument).substr(0, equals);
            // "--output=" gives an empty value, which is not the same as none: the next argument
            // is then left alone and the empty path is refused.
            attachedValue = argument.substr(equals + 1);
        }
        if (const Command* command = findCommand(name); command && !name.empty()) {
            if (attachedValue) return usageError(std::string(name) + " takes no value");
            return selectCommand(*command);
        }
        // A flag with an attached value skips this and fails below, so "--quiet=1" is reported as
        // an unknown option.
        if (!attachedValue && parseFlag(name)) return std::nullopt;
        return parseValueOption(name, attachedValue);
    }

    std::optional<Failure> selectCommand(const Command& command) {
        // Repeating the same command is accepted; only two different ones clash.
        if (!commandLine_.command.empty() && commandLine_.command != command.flag) {
            return usageError(commandLine_.command + " and " + std::string(command.flag) +
                              " cannot be combined");
        }
        commandLine_.command = std::string(command.flag);
        return std::nullopt;
    }

    // Returns false, with nothing changed, for a name that is not a flag. Of --interlaced and
    // --no-interlaced the later one wins.
    bool parseFlag(std::string_view name) {
        ExportSettings& settings = commandLine_.settings;
        if (name == "--interlaced") {
            settings.interlaced = true;
        } else if (name == "--no-interlaced") {
            settings.interlaced = false;
        } else if (name == "--no-dither") {
            settings.dither = false;
        } else if (name == "--no-optimize") {
            settings.optimize = false;
        } else if (name == "--quiet" || name == "-q") {
            commandLine_.quiet = true;
        } else {
            return false;
        }
        return true;
    }

    std::optional<Failure> parseValueOption(std::string_view name,
                                            const std::optional<std::string>& attachedValue) {
        // Checked before a value is fetched, so a mistyped last option is called unknown rather
        // than said to lack a value.
        if (!isValueOption(name)) return usageError("unknown option " + std::string(name));
        std::string value;
        if (attachedValue) {
            value = *attachedValue;
        } else if (next_ < arguments_.size()) {
            // Taken even if it starts with a dash, which is what makes "-o -" work. The price is
            // that "--delay --loop" reads "--loop" as the delay and refuses it.
            value = arguments_[next_++];
        } else {
            return usageError(std::string(name) + " needs a value");
        }
        return applyValueOption(name, value);
    }

    // Has to list the same names as applyValueOption(), whose last branch treats whatever remains
    // as --max-pixels. A name added only here would set the pixel limit.
    static bool isValueOption(std::string_view name) {
        return name == "-o" || name == "--output" || name == "-j" || name == "--jobs" ||
               name == "--delay" || name == "--loop" || name == "--disposal" || name == "--dpi" ||
               name == "--max-pixels" || name == "--module" || name == "--fps";
    }

    // Stores a value once it has been checked; a repeated option overwrites the earlier value.
    std::optional<Failure> applyValueOption(std::string_view name, const std::string& value) {
        ExportSettings& settings = commandLine_.settings;
        const auto invalid = [&](const char* expected) {
            return usageError(std::string(name) + " needs " + expected + ", not \"" + value + "\"");
        };
        if (name == "-o" || name == "--output") {
            if (value.empty()) return invalid("a path");
            commandLine_.output = value;
        } else if (name == "--module") {
            if (value.empty()) return invalid("a path");
            commandLine_.modulePath = value;
        } else if (name == "--disposal") {
            // The optional is stored first and then tested; on a bad word the failure ends the
            // parse, so the empty value is not used.
            settings.disposal = parseDisposal(value);
            if (!settings.disposal) return invalid("none, background or previous");
        } else if (name == "-j" || name == "--jobs") {
            const auto jobs = parseNumber(value, 1, kMaxJobs);
            if (!jobs) return invalid("a number of exports from 1 to 1024");
            commandLine_.jobs = static_cast<unsigned>(*jobs);
            // Remembered separately because parse() later fills in jobs itself, after which its
            // value no longer tells whether -j was given.
            jobsGiven_ = true;
        } else if (name == "--delay") {
            const auto delay = parseNumber(value, 0, kMaxDelay);
            if (!delay) return invalid("hundredths of a second from 0 to 65535");
            settings.delay = static_cast<std::int32_t>(*delay);
        } else if (name == "--loop") {
            const auto loop = parseNumber(value, 0, kMaxLoopCount);
            if (!loop) return invalid("a number of plays from 0 (forever) to 65535");
            settings.loopCount = static_cast<std::uint16_t>(*loop);
        } else if (name == "--fps") {
            settings.frameRate = animation::parseFrameRate(value);
            if (!settings.frameRate) return invalid("frames per second above 0, at most 100");
        } else if (name == "--dpi") {
            const auto dpi = parseNumber(value, 1, kMaxDotsPerInch);
            if (!dpi) return invalid("dots per inch from 1 to 1000000");
            settings.dotsPerInch = static_cast<std::int32_t>(*dpi);
        } else {
            // Reached for --max-pixels only, as isValueOption() has let no other name through.
            const auto pixels = parseNumber(value, 1, kMaxPixelBudget);
            if (!pixels) return invalid("a number of pixels from 1 to 2^40");
            settings.maxPixels = *pixels;
        }
        return std::nullopt;
    }

    // Runs once all arguments are read. With no command given the lookup uses the empty name, and
    // the result is dereferenced unchecked, so the command table must hold an entry for a plain
    // export too.
    std::optional<Failure> checkOperands() const {
        const Command* command = findCommand(commandLine_.command);
        const std::string what =
            commandLine_.command.empty() ? std::string("an export") : commandLine_.command;
        const std::size_t count = commandLine_.operands.size();
        // The command table states how many operands a command takes, so a new command needs a
        // change here only if it brings a new kind of count.
        switch (command->operands) {
            case Operands::None:
                if (count != 0) return usageError(what + " takes no file names");
                break;
            case Operands::OneInput:
                if (count == 0) return usageError("no input file given");
                if (count > 1) return usageError("more than one input; use --animate or --batch");
                break;
            case Operands::Inputs:
                if (count == 0) return usageError(what + " needs at least one input file");
                break;
            case Operands::OptionalDirectory:
                if (count > 1) return usageError(what + " takes at most one directory");
                break;
        }
        // -o is either required or refused, depending on the command; there is no command for
        // which it is optional.
        if (command->needsOutput && !commandLine_.output) return usageError("no -o OUTPUT given");
        if (!command->needsOutput && commandLine_.output) {
            return usageError(what + " takes no -o");
        }
        // Both set the frame timing, and neither has precedence, so giving both is an error.
        if (commandLine_.settings.delay && commandLine_.settings.frameRate) {
            return usageError("--delay and --fps cannot be combined");
        }
        if (jobsGiven_ && commandLine_.command != "--batch") {
            return usageError("-j is for --batch only");
        }
        return std::nullopt;
    }

    std::vector<std::string> arguments_;
    // Index of the next unread argument, shared by the main loop and parseValueOption().
    std::size_t next_ = 0;
    bool optionsEnded_ = false;
    bool jobsGiven_ = false;
    CommandLine commandLine_;
};

}  // namespace

// The parser is a temporary, so the result has to own its strings; the views used during parsing
// do not leave it.
Outcome<std::optional<CommandLine>> parseCommandLine(int argc, char** argv) {
    return Parser(argc, argv).parse();
}

const char* usageText() {
    return "usage: gifexport [OPTIONS] INPUT -o OUTPUT.gif\n"
           "       gifexport [OPTIONS] --animate INPUT... -o OUTPUT.gif\n"
           "       gifexport [OPTIONS] --batch [-j N] INPUT... -o DIR\n"
           "       gifexport --demo [DIR]\n"
           "       gifexport --version | --describe | --help\n";
}

// The defaults and ranges quoted here are plain text and must be updated by hand when the settings
// or limits change.
const char* helpText() {
    return "Exports PNG, GIF and JPEG images to GIF through the GIF export filter module.\n"
           "\n"
           "  INPUT -o OUTPUT.gif          one still image, or an animated GIF re-exported\n"
           "  --animate INPUT... -o OUT    the inputs' frames in order become one animation\n"
           "  --batch [-j N] INPUT... -o DIR\n"
           "                               each INPUT to DIR/NAME.gif, N exports at once\n"
           "  --demo [DIR]                 export the built-in demo graphics\n"
           "                               (default ./gifexport-demo)\n"
           "  --version                    print the filter module's version record\n"
           "  --describe                   print the filter module's description\n"
           "  --options                    set the kept GIF options in the filter's dialog\n"
           "                               on the terminal (Interlaced, KeepTransparency)\n"
           "\n"
           "Options:\n"
           "  --interlaced, --no-interlaced  write interlaced rows or not (default: the\n"
           "                               stored option, else not)\n"
           "  --delay CS                   frame delay in hundredths of a second (default 10)\n"
           "  --loop N                     times an animation plays, 0 = forever (default 0)\n"
           "  --disposal none|background|previous\n"
           "                               what happens to a frame after its delay\n"
           "  --fps F                      frames per second instead of --delay (decimals\n"
           "                               allowed): delays that add up to F exactly\n"
           "  --no-optimize                hand over animations frame by frame, whole,\n"
           "                               without cropping, merging or shared colours\n"
           "  --no-dither                  reduce colours without dithering\n"
           "  --dpi N                      give the GIF a physical size at N dots per inch\n"
           "  --max-pixels N               refuse inputs of more pixels (default 2^28)\n"
           "  --module PATH                the filter module to load (or GIFEXPORT_MODULE)\n"
           "  -o PATH                      the output file, a directory for --batch, - for\n"
           "                               standard output\n"
           "  -j N                         exports running at once for --batch\n"
           "  --quiet                      no progress bar and no summary\n"
           "  --help                       this text\n"
           "\n"
           "--delay, --fps, --loop and --disposal replace the values of an animated GIF input.\n"
           "Animations are optimised unless --no-optimize or --disposal is given.\n"
           "Exit status: 0 done, 1 write failure or image too large for GIF, 2 bad usage\n"
           "or unreadable input, 130 interrupted.\n";
}

}  // namespace cli
