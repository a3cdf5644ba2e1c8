#include "FilterEntryPoints.hpp"

namespace {

// The module's entry for the host's component registry. The text between
// the tags, tabs included, is what the registry expects.
constexpr char kComponentDescription[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE module-description PUBLIC \"-//Halcyra//DTD ComponentDescription 1.0//EN\" "
    "\"module-description.dtd\">\n"
    "<module-description xmlns:xlink=\"http://www.w3.org/1999/xlink\">\n"
    "    <module-name> XXX </module-name>\n"
    "    <component-description>\n"
    "        <author> automatic generated </author>\n"
    "        <name> XXX </name>\n"
    "        <description> no description yet. </description>\n"
    "        <loader-name> com.brisk.ferro.loader.SharedLibrary\t</loader-name>\n"
    "        <language> C++\t</language>\n"
    "        <status value=\"under_construction\"/>\n"
    "        <supported-service>\tXXX </supported-service>\n"
    "\t</component-description>\n"
    "</module-description>\n"
    "\n";

}  // namespace

const char* component_getDescriptionFunc() {
    return kComponentDescription;
}
