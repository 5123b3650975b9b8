/*
 * Keeps one window's tabs in order with the index of the one in front, and derives the window
 * title from that tab. Both ways of opening go through Insert, which numbers and places the tab
 * and moves the index to it; Close then moves the index to a surviving tab. Open and Activate
 * forget the remembered openers, so only a source tab opened by OpenSource since then can bring
 * one back.
 */
#include "Tabs.h"

#include <algorithm>

namespace browsermodel {

TabStrip::TabStrip(Family family, std::u16string address, Ms now) : family_(family) {
    Tab page;
    page.address = std::move(address);
    page.openedAt = now;
    page.process = ++processes_;
    page.id = ++ids_;
    tabs_.push_back(std::move(page));
}

// The pointer goes into the vector, so a later insert or erase can leave it dangling; the id stays
// good for a new lookup.
const Tab* TabStrip::ById(int id) const {
    for (const Tab& t : tabs_)
        if (t.id == id)
            return &t;
    return nullptr;
}

const Tab& TabStrip::Insert(Tab tab) {
    tab.id = ++ids_;
    size_t at = tabs_.size();
    // Firefox renders a source tab in the process of the tab it was opened from.
    tab.process = tabs_.empty() || !tab.source || family_ == Family::Chromium
                      ? ++processes_
                      : tabs_[active_].process;
    if (!tabs_.empty()) {
        // Read before the insertion, while active_ still names the old front tab: with index 1 in
        // front, the new tab takes index 2 and later ones shift up.
        tab.opener = tabs_[active_].id;
        at = active_ + 1;
    }
    tabs_.insert(tabs_.begin() + static_cast<std::ptrdiff_t>(at), std::move(tab));
    active_ = at;
    return tabs_[at];
}

const Tab* TabStrip::OpenSource(Ms now) {
    if (tabs_.empty() || tabs_[active_].source)
        return nullptr;
    Tab tab;
    tab.source = true;
    tab.address = tabs_[active_].address;
    tab.openedAt = now;
    return &Insert(std::move(tab));
}

const Tab& TabStrip::Open(bool source, std::u16string address, Ms now) {
    for (Tab& t : tabs_)
        t.opener = 0;
    Tab tab;
    tab.source = source;
    tab.address = std::move(address);
    tab.openedAt = now;
    const Tab& opened = Insert(std::move(tab));
    // The user's own tab: closing it brings no opener back either.
    tabs_[active_].opener = 0;
    return opened;
}

void TabStrip::Activate(size_t index) {
    if (index >= tabs_.size())
        return;
    for (Tab& t : tabs_)
        t.opener = 0;
    active_ = index;
}

std::optional<Tab> TabStrip::Close(size_t closing, Ms now) {
    if (closing >= tabs_.size())
        return std::nullopt;
    Tab closed = tabs_[closing];
    closed.closedAt = now;
    const size_t wasActive = active_;
    tabs_.erase(tabs_.begin() + static_cast<std::ptrdiff_t>(closing));
    active_ = 0;
    if (tabs_.empty())
        return closed;
    if (closing != wasActive) {
        // With index 3 in front, closing 1 makes it 2, while closing 4 leaves it 3.
        active_ = closing < wasActive ? wasActive - 1 : wasActive;
        return closed;
    }
    // Searched by id, since the erase may have shifted positions and the opener may have closed
    // already.
    auto back = std::find_if(tabs_.begin(), tabs_.end(),
                             [&](const Tab& t) { return t.id == closed.opener; });
    // Without an opener, the tab that followed now sits at closing; if the last of four closed,
    // min(3, 2) picks the one before.
    if (closed.opener != 0 && back != tabs_.end() && !closeForgetsOpener)
        active_ = static_cast<size_t>(back - tabs_.begin());
    else
        active_ = std::min(closing, tabs_.size() - 1);
    return closed;
}

std::u16string TabStrip::TitleOf(const Tab& tab, std::u16string_view pageTitle, Ms now) const {
    const bool firefox = family_ == Family::Firefox;
    if (!tab.source)
        return std::u16string(pageTitle) + (firefox ? kFirefoxSuffix : kEdgeSuffix);
    if (!firefox)
        return u"view-source:" + tab.address + kEdgeSuffix;
    // Opened at 1000 with the default delay, the tab shows the bare name at 1299 and its address
    // from 1300.
    if (now - tab.openedAt < firefoxTitleDelay)
        return kFirefoxName;
    return u"http://" + tab.address + kFirefoxSuffix;
}

std::u16string TabStrip::Title(std::u16string_view pageTitle, Ms now) const {
    if (tabs_.empty())
        return {};
    return TitleOf(tabs_[active_], pageTitle, now);
}

} // namespace browsermodel
