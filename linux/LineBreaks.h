// Line breaks as the platform writes them: every CR LF pair and every lone CR becomes LF.
#pragma once

#include <string>

namespace sclinux {

void NormalizeToLf(std::u16string& text);

} // namespace sclinux
