#pragma once

// Runs the options dialog with a scripted front-end, as a host would.

#include <map>
#include <string>
#include <vector>

#include "ExportDialogParameter.hpp"
#include "FilterEntryPoints.hpp"
#include "GifFilterContract.hpp"
#include "ResourceSet.hpp"
#include "ScriptedFrontEnd.hpp"
#include "Window.hpp"

inline constexpr const char* kConfigurationPath = gifoptions::kConfigurationPath;
inline constexpr const char* kInterlaced = gifoptions::kInterlacedKey;
inline constexpr const char* kKeepTransparency = gifoptions::kKeepTransparencyKey;
inline constexpr std::uint16_t kInterlacedBox = 1;
inline constexpr std::uint16_t kSecondBox = 2;

inline const host::ScriptAction kClickOk =
    host::ScriptAction::click(host::ControlKind::OkButton, 1);
inline const host::ScriptAction kClickCancel =
    host::ScriptAction::click(host::ControlKind::CancelButton, 1);
inline const host::ScriptAction kClickHelp =
    host::ScriptAction::click(host::ControlKind::HelpButton, 1);

inline std::map<std::string, std::int32_t> asMap(const host::FilterData& data) {
    std::map<std::string, std::int32_t> values;
    for (const host::PropertyValue& property : data) values[property.name] = property.value;
    return values;
}

// Plays a script and notes which resource set the parameter record pointed at
// while the dialog was shown.
class ObservingFrontEnd : public host::ScriptedFrontEnd {
public:
    ObservingFrontEnd(std::vector<host::ScriptAction> script,
                      const host::ExportDialogParameter& parameter)
        : ScriptedFrontEnd(std::move(script)), parameter_(parameter) {}

    void runModal(host::ModalDialog& dialog) override {
        if (parameter_.resourceSet != nullptr)
            languageWhileShown = parameter_.resourceSet->language();
        ScriptedFrontEnd::runModal(dialog);
    }

    std::string languageWhileShown;

private:
    const host::ExportDialogParameter& parameter_;
};

// One run of the dialog through the given entry point, with the script played
// on a window of its own.
struct DialogRun {
    DialogRun(std::vector<host::ScriptAction> script, host::FilterData stored)
        : frontEnd(std::move(script), parameter), window(frontEnd) {
        parameter.parentWindow = &window;
        parameter.filterData = std::move(stored);
    }

    bool run(DoExportDialogFunction entryPoint = DoExportDialog) { return entryPoint(parameter); }

    host::ExportDialogParameter parameter;
    ObservingFrontEnd frontEnd;
    host::Window window;
};
