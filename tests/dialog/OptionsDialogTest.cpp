/*
 * Plays scripted clicks on the options dialog and checks what it showed, what it returned, and
 * what it left in the filter data and in the saved options file. Options reach the dialog in the
 * parameter record of a DialogRun, and its front-end records the dialog as it opened. Only OK may
 * change the filter data or save anything. The return value does not say the same: it is true
 * after OK, but also when the resource set cannot be opened, and false after a cancel, without a
 * parent window or when the set has no such dialog. The tests count on a HostEnvironment that
 * starts with no saved options.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "DialogRun.hpp"
#include "ExportDialogParameter.hpp"
#include "FilterEntryPoints.hpp"
#include "FilterOptionStore.hpp"
#include "PersistedOptions.hpp"
#include "ResourceSet.hpp"
#include "ScriptedFrontEnd.hpp"
#include "TestEnvironment.hpp"
#include "Window.hpp"

namespace {

using host::ControlKind;
using host::ScriptAction;

// Loads through a new object from the default file, so a test sees what the dialog really saved
// and not a value held in memory.
host::PersistedOptions::Values persistedOptions() {
    return host::PersistedOptions(host::PersistedOptions::defaultFile()).load(kConfigurationPath);
}

struct DialogCase {
    const char* name;
    // The filter data the caller hands in. An option missing here makes its box start checked.
    host::FilterData stored;
    std::vector<ScriptAction> script;
    bool confirmed;
    // The state of the box when the dialog opened, before the script toggled it. A case that
    // unchecks the box therefore still has true here and 0 in filterDataAfter.
    bool interlacedShown;
    bool secondShown;
    // The filter data afterwards; for a dialog not confirmed it must be the
    // stored data, untouched.
    std::map<std::string, std::int32_t> filterDataAfter;
    // The number of help texts shown. Help must not close the dialog, so a script can click it and
    // go on to OK.
    std::size_t helpShown;
};

void PrintTo(const DialogCase& c, std::ostream* out) {
    *out << c.name;
}

class OptionsDialogTest : public testing::TestWithParam<DialogCase> {
protected:
    HostEnvironment environment;
};

// One body serves confirmed and unconfirmed scripts. The checks on the shown dialog hold for both,
// and c.confirmed then selects what must have happened to the data.
TEST_P(OptionsDialogTest, ShowsStoredOptionsAndWritesThemBackOnlyOnOk) {
    const DialogCase& c = GetParam();
    DialogRun run(c.script, c.stored);

    EXPECT_EQ(run.run(), c.confirmed);

    // A dialog that closed too early, for example on Help, would leave actions of the script
    // unplayed.
    EXPECT_TRUE(run.frontEnd.playedAll());
    // Has to stop the test on failure, since the next line takes the first element.
    ASSERT_EQ(run.frontEnd.shownDialogs().size(), 1u);
    const host::ShownDialog& shown = run.frontEnd.shownDialogs()[0];
    EXPECT_EQ(shown.title, "GIF Options");
    EXPECT_EQ(shown.checkBoxes.at(kInterlacedBox), c.interlacedShown);
    EXPECT_EQ(shown.checkBoxes.at(kSecondBox), c.secondShown);
    EXPECT_EQ(run.frontEnd.helpTexts().size(), c.helpShown);
    // The parameter record named the open set while the dialog ran, and no
    // longer names it once the set is closed.
    EXPECT_EQ(run.frontEnd.languageWhileShown, "en-US");
    EXPECT_EQ(run.parameter.resourceSet, nullptr);

    if (c.confirmed) {
        // Compared as a map, so the order in which the dialog adds its records does not matter.
        EXPECT_EQ(asMap(run.parameter.filterData), c.filterDataAfter);
        host::PersistedOptions::Values expected{
            {kInterlaced, c.filterDataAfter.at(kInterlaced)},
            {kKeepTransparency, c.filterDataAfter.at(kKeepTransparency)}};
        // Only the dialog's two options are saved. A foreign record such as Quality stays in the
        // filter data but must not appear here.
        EXPECT_EQ(persistedOptions(), expected);
    } else {
        // Compared as the full list, order included, because a dialog that was not confirmed must
        // not touch the record at all. filterDataAfter is left empty in such cases and is not
        // read.
        EXPECT_EQ(run.parameter.filterData, c.stored);
        // Even a file with unchanged values would be wrong here: without OK none may be created.
        EXPECT_FALSE(std::filesystem::exists(host::PersistedOptions::defaultFile()));
    }
}

// Any value other than 0 opens a box checked, and OK then writes 1: stored 7 and -1 both come back
// as 1. The cases that are not confirmed leave out one or both options, which shows the default
// beside a stored value. In DialogLeftOpenCountsAsNotConfirmed only the second option is stored,
// as 0, so the boxes open as checked and unchecked. Its script then ends without OK, Cancel or
// close, and the result must be false.
INSTANTIATE_TEST_SUITE_P(
    Scripts, OptionsDialogTest,
    testing::Values(DialogCase{"NothingStoredStartsCheckedAndOkWritesOnes",
                               {},
                               {kClickOk},
                               true,
                               true,
                               true,
                               {{kInterlaced, 1}, {kKeepTransparency, 1}},
                               0},
                    DialogCase{"UncheckingTheFirstBoxWritesZero",
                               {},
                               {ScriptAction::toggle(kInterlacedBox), kClickOk},
                               true,
                               true,
                               true,
                               {{kInterlaced, 0}, {kKeepTransparency, 1}},
                               0},
                    DialogCase{"UncheckingTheSecondBoxWritesZero",
                               {},
                               {ScriptAction::toggle(kSecondBox), kClickOk},
                               true,
                               true,
                               true,
                               {{kInterlaced, 1}, {kKeepTransparency, 0}},
                               0},
                    DialogCase{"StoredZerosStartUnchecked",
                               {{kInterlaced, 0}, {kKeepTransparency, 0}},
                               {kClickOk},
                               true,
                               false,
                               false,
                               {{kInterlaced, 0}, {kKeepTransparency, 0}},
                               0},
                    DialogCase{"OnlyTheCheckedStateCountsAsOne",
                               {{kInterlaced, 7}, {kKeepTransparency, -1}},
                               {kClickOk},
                               true,
                               true,
                               true,
                               {{kInterlaced, 1}, {kKeepTransparency, 1}},
                               0},
                    DialogCase{"OtherRecordsOfTheFilterDataStay",
                               {{"Quality", 5}},
                               {ScriptAction::toggle(kSecondBox), kClickOk},
                               true,
                               true,
                               true,
                               {{"Quality", 5}, {kInterlaced, 1}, {kKeepTransparency, 0}},
                               0},
                    DialogCase{"HelpShowsTheHelpTextAndKeepsTheDialogOpen",
                               {},
                               {kClickHelp, kClickOk},
                               true,
                               true,
                               true,
                               {{kInterlaced, 1}, {kKeepTransparency, 1}},
                               1},
                    DialogCase{"CancelAfterChangesWritesNothing",
                               {{kInterlaced, 1}, {"Quality", 3}},
                               {ScriptAction::toggle(kInterlacedBox),
                                ScriptAction::toggle(kSecondBox), kClickCancel},
                               false,
                               true,
                               true,
                               {},
                               0},
                    DialogCase{"ClosingTheWindowAfterChangesWritesNothing",
                               {},
                               {ScriptAction::toggle(kInterlacedBox), ScriptAction::close()},
                               false,
                               true,
                               true,
                               {},
                               0},
                    DialogCase{"DialogLeftOpenCountsAsNotConfirmed",
                               {{kKeepTransparency, 0}},
                               {ScriptAction::toggle(kInterlacedBox)},
                               false,
                               true,
                               false,
                               {},
                               0}),
    [](const testing::TestParamInfo<DialogCase>& info) { return std::string(info.param.name); });

class OptionsDialogHostTest : public testing::Test {
protected:
    HostEnvironment environment;
};

TEST_F(OptionsDialogHostTest, NoParentWindowShowsNothingAndReturnsFalse) {
    DialogRun run({kClickOk}, {{kInterlaced, 0}});
    // The DialogRun constructor has set its own window, so the pointer is cleared afterwards. The
    // scripted front-end is still there and would record a dialog shown by mistake.
    run.parameter.parentWindow = nullptr;

    EXPECT_FALSE(run.run());
    EXPECT_TRUE(run.frontEnd.shownDialogs().empty());
    EXPECT_EQ(run.parameter.filterData, (host::FilterData{{kInterlaced, 0}}));
    EXPECT_EQ(run.parameter.resourceSet, nullptr);
}

// Resource directories in which the module's resource set cannot be opened.
struct MissingResourcesCase {
    const char* name;
    // The files to write into the otherwise empty resource directory before the dialog runs.
    std::vector<std::pair<const char*, const char*>> files;  // name, content
};

void PrintTo(const MissingResourcesCase& c, std::ostream* out) {
    *out << c.name;
}

class MissingResourcesTest : public testing::TestWithParam<MissingResourcesCase> {
protected:
    HostEnvironment environment;
    TemporaryDirectory resources;
};

// Here the entry point returns true although nobody saw a dialog, so the caller goes on with the
// options it passed in. The stored 0 must survive: a default of 1 written over it would show in
// the filter data.
TEST_P(MissingResourcesTest, ReturnsTrueShowingAndChangingNothing) {
    for (const auto& [name, content] : GetParam().files) {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the dialog looks for it.
        std::ofstream(resources.path() / name) << content;
    }
    // Must be in place before run.run(), which is when the resources are looked up. The variable
    // lasts until the end of the test.
    ScopedVariable resourcePath("GIFEXPORT_RESOURCE_PATH", resources.path().c_str());
    DialogRun run({kClickOk}, {{kInterlaced, 0}});

    // Standard error is captured only to keep it out of the test output. The text is dropped and
    // nothing is expected of it.
    testing::internal::CaptureStderr();
    EXPECT_TRUE(run.run());
    testing::internal::GetCapturedStderr();

    EXPECT_TRUE(run.frontEnd.shownDialogs().empty());
    EXPECT_EQ(run.parameter.filterData, (host::FilterData{{kInterlaced, 0}}));
    EXPECT_EQ(run.parameter.resourceSet, nullptr);
    EXPECT_FALSE(std::filesystem::exists(host::PersistedOptions::defaultFile()));
}

// The three ways to fail are no file, a readable file under another set's name, and a file with
// the right name whose title string is never closed. They must all end alike, so a broken file
// counts as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Directories, MissingResourcesTest,
    testing::Values(
        MissingResourcesCase{"NoFileAtAll", {}},
        MissingResourcesCase{"OtherResourceSetOnly", {{"xkr644-en-US.res", "string 256 \"x\"\n"}}},
        MissingResourcesCase{"MalformedFile",
                             {{"xkr645-en-US.res", "dialog 16101\n    title \"GIF\n"}}}),
    [](const testing::TestParamInfo<MissingResourcesCase>& info) {
        return std::string(info.param.name);
    });

// The counterpart to the missing set: this file has the right name and opens, but holds two
// strings and no dialog. The result is then false, not true, and the filter data is unchanged in
// both situations.
TEST_F(OptionsDialogHostTest, ResourceSetWithoutTheDialogReturnsFalseAndChangesNothing) {
    TemporaryDirectory resources;
    std::ofstream(resources.path() / "xkr645-en-US.res")
        << "string 256 \"Interlaced\"\nstring 257 \"KeepTransparency\"\n";
    ScopedVariable resourcePath("GIFEXPORT_RESOURCE_PATH", resources.path().c_str());
    DialogRun run({kClickOk}, {{kInterlaced, 0}});

    EXPECT_FALSE(run.run());
    EXPECT_TRUE(run.frontEnd.shownDialogs().empty());
    EXPECT_EQ(run.parameter.filterData, (host::FilterData{{kInterlaced, 0}}));
    EXPECT_EQ(run.parameter.resourceSet, nullptr);
}

// Where the user-interface language comes from, and which resources it
// loads.
struct LanguageCase {
    const char* name;
    const char* settingsFile;  // null: no settings file
    const char* lcAll;
    const char* lang;
    // The language of the set that was really opened, which can differ from the one asked for:
    // fr_FR.UTF-8 ends as en-US.
    const char* language;
    const char* title;
    // Looked for among all captions of the dialog, so its position does not matter.
    const char* secondCaption;
};

void PrintTo(const LanguageCase& c, std::ostream* out) {
    *out << c.name;
}

class DialogLanguageTest : public testing::TestWithParam<LanguageCase> {
protected:
    HostEnvironment environment;
};

TEST_P(DialogLanguageTest, LoadsTheResourcesOfTheSettingsLanguage) {
    const LanguageCase& c = GetParam();
    // The file has to exist before the dialog runs. A null pointer means no file, which is a
    // different case from a file that names no language.
    if (c.settingsFile != nullptr) {
        std::filesystem::create_directories(environment.hostDirectory());
        std::ofstream(environment.hostDirectory() / "settings") << c.settingsFile;
    }
    // Both variables are set in each case, so that the locale of the machine running the tests has
    // no say in the result.
    ScopedVariable lcAll("LC_ALL", c.lcAll);
    ScopedVariable lang("LANG", c.lang);
    DialogRun run({kClickOk}, {});

    EXPECT_TRUE(run.run());

    ASSERT_EQ(run.frontEnd.shownDialogs().size(), 1u);
    const host::ShownDialog& shown = run.frontEnd.shownDialogs()[0];
    // Noted by the front-end while the dialog was open. Afterwards the parameter record no longer
    // points to a resource set that could be asked.
    EXPECT_EQ(run.frontEnd.languageWhileShown, c.language);
    EXPECT_EQ(shown.title, c.title);
    EXPECT_NE(std::find(shown.captions.begin(), shown.captions.end(), c.secondCaption),
              shown.captions.end());
    // The option keys are the same in every language.
    EXPECT_EQ(asMap(run.parameter.filterData),
              (std::map<std::string, std::int32_t>{{kInterlaced, 1}, {kKeepTransparency, 1}}));
}

// A language in the settings file comes before LANG, and LC_ALL comes before LANG. A settings file
// with only a comment leaves the choice to the locale. The locale name is turned into the resource
// form, so de_DE.UTF-8 selects de-DE. LC_ALL set to C gives en-US even with a German LANG, and
// en-US is also the result when nothing is set or the language has no resources.
INSTANTIATE_TEST_SUITE_P(
    Settings, DialogLanguageTest,
    testing::Values(LanguageCase{"SettingsFileNamesGerman", "language = de-DE\n", nullptr, nullptr,
                                 "de-DE", "GIF-Optionen", "Transparenz beibehalten"},
                    LanguageCase{"LocaleIsGerman", nullptr, nullptr, "de_DE.UTF-8", "de-DE",
                                 "GIF-Optionen", "Transparenz beibehalten"},
                    LanguageCase{"SettingsFileBeatsLocale", "language = en-US\n", nullptr,
                                 "de_DE.UTF-8", "en-US", "GIF Options", "Keep transparency"},
                    LanguageCase{"SettingsFileWithoutLanguageLeavesLocale", "# nothing set\n",
                                 nullptr, "de_DE.UTF-8", "de-DE", "GIF-Optionen",
                                 "Transparenz beibehalten"},
                    LanguageCase{"LcAllBeatsLang", nullptr, "C", "de_DE.UTF-8", "en-US",
                                 "GIF Options", "Keep transparency"},
                    LanguageCase{"LanguageWithoutResourcesFallsBackToEnglish", nullptr, nullptr,
                                 "fr_FR.UTF-8", "en-US", "GIF Options", "Keep transparency"},
                    LanguageCase{"NothingSetIsEnglish", nullptr, nullptr, nullptr, "en-US",
                                 "GIF Options", "Keep transparency"}),
    [](const testing::TestParamInfo<LanguageCase>& info) { return std::string(info.param.name); });

}  // namespace
