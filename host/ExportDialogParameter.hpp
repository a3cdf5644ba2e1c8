#pragma once

#include <string>

#include "FilterData.hpp"

// Part of the host library's interface: visible outside it.
#pragma GCC visibility push(default)
namespace host {

class Window;
class ResourceSet;

// The record a host passes to a filter's options dialog.
struct ExportDialogParameter {
    // The host window that parents the dialog; null means no dialog can be
    // shown.
    Window* parentWindow = nullptr;
    // The resource set the dialog was built from, while it runs.
    ResourceSet* resourceSet = nullptr;
    // Not used by the GIF filter.
    std::string filterName;
    std::string mediaType;
    // The options of this export; replaced when the dialog is confirmed.
    FilterData filterData;
};

}  // namespace host
#pragma GCC visibility pop
