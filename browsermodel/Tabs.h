// A browser window's tabs as Chromium (and Edge) and Firefox keep them, and the title the
// window shows for each: the page tab, the source tabs Ctrl+U opens (each of its own page, in
// a process of its own in Chromium, in the page's in Firefox), where a new tab goes and which
// tab comes forward when one closes. The simulated browser, the stand-in and the core's fake
// desktop all keep their tabs here; each adds its own clock, views and keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace browsermodel {

enum class Family { Chromium, Firefox };

inline constexpr char16_t kEdgeSuffix[] = u" - Microsoft Edge";
inline constexpr char16_t kFirefoxSuffix[] = u" \u2014 Mozilla Firefox";
inline constexpr char16_t kFirefoxName[] = u"Mozilla Firefox";

struct Tab {
    int id = 0;          // from 1, never given again
    bool source = false; // a view-source tab
    // The page it shows, or whose source it shows, as HOST/PATH.
    std::u16string address;
    std::int64_t openedAt = 0;
    std::int64_t closedAt = -1;
    int opener = 0;  // the tab it was opened from, while closing it brings that one back
    int process = 0; // the process that renders it
    // How long its process has run by `at`: from its opening, `startDelay` later (a fresh
    // process takes that long to start), to `at` or its closing.
    std::int64_t RunFor(std::int64_t at, std::int64_t startDelay = 0) const {
        const std::int64_t end = closedAt >= 0 && closedAt < at ? closedAt : at;
        const std::int64_t span = end - (openedAt + startDelay);
        return span > 0 ? span : 0;
    }
};

class TabStrip {
public:
    using Ms = std::int64_t;

    // A window with one page tab of `address`.
    TabStrip(Family family, std::u16string address, Ms now = 0);

    Family family() const { return family_; }
    // Takes effect for the titles at once, for the processes of the tabs opened from then on.
    void SetFamily(Family family) { family_ = family; }
    const std::vector<Tab>& tabs() const { return tabs_; }
    size_t size() const { return tabs_.size(); }
    bool empty() const { return tabs_.empty(); }
    const Tab& operator[](size_t i) const { return tabs_[i]; }
    // The tab in front, which the keys reach; the strip must not be empty.
    size_t activeIndex() const { return active_; }
    const Tab& active() const { return tabs_[active_]; }
    const Tab* ById(int id) const;

    // Ctrl+U in the tab in front: the source of its page, right after it and in front. A
    // source tab has no source of its own to show: null, nothing opens.
    const Tab* OpenSource(Ms now);
    // A tab the user opens (a page, or the source of any page): right after the one in front,
    // and in front.
    const Tab& Open(bool source, std::u16string address, Ms now);
    // The user brings a tab forward: from then on no closing brings back an opener.
    void Activate(size_t index);
    // Ctrl+F4: the tab in front closes; its opener comes forward while it is remembered, else
    // the tab after it, else the one before. The closed tab, or none when the strip is empty.
    std::optional<Tab> CloseActive(Ms now) { return Close(active_, now); }
    // Closes the tab at `index`, in front or not (a key that reached a tab behind): a tab
    // behind the one in front leaves that one in front.
    std::optional<Tab> Close(size_t index, Ms now);

    // Closing a tab never brings its opener back (the user switched tabs since it opened).
    bool closeForgetsOpener = false;
    // A Firefox source tab shows "Mozilla Firefox" for this long before its address.
    Ms firefoxTitleDelay = 300;

    // The window's title with the tab in front, `pageTitle` the page's own (its <title>, or
    // what its script set); empty when no tab is left.
    std::u16string Title(std::u16string_view pageTitle, Ms now) const;
    std::u16string TitleOf(const Tab& tab, std::u16string_view pageTitle, Ms now) const;
    // Chromium starts a process for each source tab, which ends with it; Firefox renders the
    // page and its source tabs in one.
    bool OwnProcess(const Tab& tab) const { return tab.source && family_ == Family::Chromium; }

private:
    const Tab& Insert(Tab tab);
    Family family_;
    std::vector<Tab> tabs_;
    size_t active_ = 0;
    int ids_ = 0;
    int processes_ = 0;
};

} // namespace browsermodel
