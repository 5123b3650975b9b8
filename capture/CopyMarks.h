// What the marks beside a copy's text say about the tab it was copied from. A view-source tab
// is a page of the browser's own, and its selection goes to the clipboard with that page's
// markup; a copy from the user's page carries the page's own markup instead.
#pragma once

#include "Port.h"

namespace capture {

CopyOrigin OriginOf(const CopyMarks& marks);

} // namespace capture
