#include <memory>
#include <string>

#include "ApplicationSettings.hpp"
#include "FilterEntryPoints.hpp"
#include "GifOptionsDialog.hpp"
#include "ModuleBuildInfo.hpp"
#include "ResourceSet.hpp"

namespace gif {
namespace {

// Hands the open resource set to the host through the parameter record while
// the dialog lives, and takes it back on every way out: the set is closed
// once the call returns, and a host following the pointer then would read
// freed memory.
class PublishedResourceSet {
public:
    PublishedResourceSet(host::ExportDialogParameter& parameter, host::ResourceSet& resourceSet)
        : parameter_(parameter) {
        parameter_.resourceSet = &resourceSet;
    }
    PublishedResourceSet(const PublishedResourceSet&) = delete;
    PublishedResourceSet& operator=(const PublishedResourceSet&) = delete;
    ~PublishedResourceSet() { parameter_.resourceSet = nullptr; }

private:
    host::ExportDialogParameter& parameter_;
};

bool runOptionsDialog(host::ExportDialogParameter& parameter) {
    if (parameter.parentWindow == nullptr) return false;
    std::unique_ptr<host::ResourceSet> resourceSet = host::ResourceSet::open(
        kResourceSetName, host::ApplicationSettings::current().uiLanguage());
    if (!resourceSet) return true;
    PublishedResourceSet published(parameter, *resourceSet);
    GifOptionsDialog dialog(parameter);
    return dialog.execute() == host::kDialogResultOk;
}

}  // namespace
}  // namespace gif

// Any failure inside (missing resources, no memory) counts as not confirmed.
extern "C" GIFEXPORT_FILTER_API bool DoExportDialog(host::ExportDialogParameter& parameter) {
    try {
        return gif::runOptionsDialog(parameter);
    } catch (...) {
        return false;
    }
}
