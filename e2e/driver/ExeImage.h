// Checks of the product's exe file itself: its PE headers, the DLLs it imports, its manifest
// and its version resource. Each returns the problems found, empty when there are none.
#pragma once

#include <string>
#include <vector>

namespace e2e {

// PE32, i386, the GUI subsystem, and no DLL of the compiler's run time imported.
std::vector<std::string> CheckPeHeaders(const std::wstring& exe);
// Resource 1 of type RT_MANIFEST: common controls 6.0.0.0, asInvoker without UI access,
// no DPI awareness declared.
std::vector<std::string> CheckManifest(const std::wstring& exe);
// The version resource names the product.
std::vector<std::string> CheckVersionResource(const std::wstring& exe, const std::wstring& product);

// The start tags <name ...> (any namespace prefix) in `xml`, from '<' to '>', in order.
std::vector<std::string> StartTags(const std::string& xml, const std::string& name);
// The value of attribute `name` in a start tag; `found` says whether it was there.
std::string AttributeOf(const std::string& tag, const std::string& name, bool& found);

} // namespace e2e
