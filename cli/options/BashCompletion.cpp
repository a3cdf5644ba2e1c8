/*
 * Builds the script in one pass over the option table: each entry adds its names to a word list,
 * and each entry that takes a value also adds a branch to a `case` on the previous word. When the
 * script runs, an earlier `--` decides first, then an option awaiting its value, then a word
 * starting with a dash; anything else completes to file names.
 */
#include "BashCompletion.hpp"

#include "OptionTable.hpp"

namespace cli {

namespace {

// A space as separator gives words for `compgen -W`, a "|" gives a `case` pattern such as
// `-j|--jobs`.
std::string namesOf(const OptionEntry& entry, const char* separator) {
    std::string names(entry.longName);
    if (!entry.shortName.empty()) names = std::string(entry.shortName) + separator + names;
    return names;
}

std::string completionFor(const OptionEntry& entry) {
    switch (entry.completion) {
        case ValueCompletion::Files:
            return "COMPREPLY=($(compgen -f -- \"$cur\"))";
        case ValueCompletion::Directories:
            return "COMPREPLY=($(compgen -d -- \"$cur\"))";
        case ValueCompletion::Choices:
            // The choices land unescaped inside double quotes, so the table must list them
            // separated by blanks and without quotes or `$`.
            return "COMPREPLY=($(compgen -W \"" + std::string(entry.choices) + "\" -- \"$cur\"))";
        case ValueCompletion::None:
            break;
    }
    // A number or a size: nothing sensible to offer.
    return "COMPREPLY=()";
}

}  // namespace

std::string bashCompletion() {
    std::string allNames;
    std::string valueCases;
    for (const OptionEntry& entry : optionTable()) {
        allNames += (allNames.empty() ? "" : " ") + namesOf(entry, " ");
        // A flag gets no branch, so the word after it completes like any other.
        if (entry.takesValue()) {
            valueCases += "        " + namesOf(entry, "|") + ")\n            " +
                          completionFor(entry) + "\n            return ;;\n";
        }
    }
    return "# bash completion for gifexport\n"
           "_gifexport() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    local prev=${COMP_WORDS[COMP_CWORD-1]}\n"
           "    local word\n"
           "    for word in \"${COMP_WORDS[@]:1:COMP_CWORD-1}\"; do\n"
           "        if [[ $word == -- ]]; then\n"
           "            COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "            return\n"
           "        fi\n"
           "    done\n"
           "    case $prev in\n" +
           valueCases +
           "    esac\n"
           "    if [[ $cur == -* ]]; then\n"
           "        COMPREPLY=($(compgen -W \"" +
           allNames +
           "\" -- \"$cur\"))\n"
           "        return\n"
           "    fi\n"
           "    COMPREPLY=($(compgen -f -- \"$cur\"))\n"
           "}\n"
           "complete -o filenames -F _gifexport gifexport\n";
}

}  // namespace cli
