// Viewers of ours join and leave the clipboard viewer chain before, after and around
// SourceCapture: after every step each viewer in the chain gets each change exactly once,
// SourceCapture shows it, and the chain's first window is the latest to join.
#include "Stress.h"
#include "ViewerHost.h"
#include "Viewers.h"

#include "../driver/Clipboard.h"
#include "../driver/Text.h"
#include "../driver/Wait.h"

#include <cstdio>
#include <memory>
#include <sstream>
#include <utility>

namespace stress {
namespace {

constexpr DWORD kChangeTimeoutMs = 10000;
// A notification passed on twice, or round a loop, comes right behind the first.
constexpr DWORD kNoMoreNotificationsMs = 100;
constexpr int kLeaveSoonRounds = 5;

// A, D: viewers of this program's thread; B, C: viewers of the second process; S:
// SourceCapture. "X+" joins (S starts), "X-" leaves (S ends), "X*" arms X to leave inside its
// next notification, right after passing it on. Every step is followed by a copy.
const std::vector<std::string> kOrders{
    "A+ S+ B+ C+ A- S- C- B-",
    "S+ A+ B+ D+ B- A- S- D-",
    "B+ A+ S+ D+ C+ S- S+ D- B- C- A- S-",
    "A+ B+ C+ D+ S+ C- A- B- S- D-",
    "S+ B+ S- A+ S+ B- D+ A- S- D-",
};

class ChainScene {
public:
    ChainScene(const Config& config, std::string label)
        : config_(config), label_(std::move(label)), remote_(config.self) {
        for (char name : {'A', 'B', 'C', 'D'})
            members_.push_back(Member{name, name == 'B' || name == 'C'});
    }

    // Each step of `steps`, each followed by a copy.
    void Run(CaseContext& c, const std::string& steps) {
        std::istringstream words(steps);
        for (std::string step; words >> step;) {
            Step(c, step);
            CopyAndCheck(c);
        }
    }

    void ExpectEmptyChain(CaseContext& c) const {
        c.Expect(GetClipboardViewer() == nullptr, label_ + ": the chain is not empty at the end");
    }

    void Step(CaseContext& c, const std::string& step) {
        ++steps_;
        step_ = step;
        const std::vector<int> before = Counts();
        const char name = step[0];
        const char action = step[1];
        if (name == 'S')
            StepProduct(c, action == '+');
        else
            StepViewer(c, Get(name), action);
        const std::vector<int> after = Counts();
        for (size_t i = 0; i < members_.size(); ++i) {
            const int joinCount = action == '+' && members_[i].name == name ? 1 : 0;
            c.Expect(after[i] == before[i] + joinCount,
                     At() + ": the step gave viewer " + members_[i].name + " " +
                         std::to_string(after[i] - before[i]) + " notifications, not " +
                         std::to_string(joinCount));
        }
        ExpectHead(c);
    }

    // One copy by this program: every viewer in the chain gets it once, SourceCapture too.
    void CopyAndCheck(CaseContext& c) {
        ++copies_;
        const std::wstring text = e2e::DecodeUtf8(label_) + L", copy " + std::to_wstring(copies_);
        const std::vector<int> before = Counts();
        c.Require(e2e::CopyText(text), At() + ": cannot copy");
        auto settled = [&] {
            const std::vector<int> now = Counts();
            for (size_t i = 0; i < members_.size(); ++i) {
                const Member& m = members_[i];
                if (m.joined && m.leaving != Leaving::Soon && now[i] != before[i] + 1)
                    return false;
                if (m.leaving != Leaving::No && IsJoined(m))
                    return false;
            }
            return !product_ || product_->MemoText() == text;
        };
        e2e::WaitUntil(settled, kChangeTimeoutMs);
        if (product_)
            Quiesce(*product_);
        const std::vector<int> settledCounts = Counts();
        e2e::HoldsFor([&] { return Counts() == settledCounts; }, kNoMoreNotificationsMs);
        const std::vector<int> after = Counts();
        for (size_t i = 0; i < members_.size(); ++i) {
            Member& m = members_[i];
            const int got = after[i] - before[i];
            const std::string who = At() + ": viewer " + m.name;
            if (m.leaving == Leaving::Soon)
                c.Expect(got == 0 || got == 1, who + ", leaving, got " + std::to_string(got) +
                                                   " notifications, not 0 or 1");
            else
                c.Expect(got == (m.joined ? 1 : 0),
                         who + (m.joined ? ", in the chain," : ", out of the chain,") + " got " +
                             std::to_string(got) + " notifications for the copy; " +
                             DescribeChain());
            if (m.leaving != Leaving::No) {
                c.Expect(!IsJoined(m), who + " did not leave inside the notification");
                m.leaving = Leaving::No;
                m.joined = false;
                stillNotified_ += got;
            }
        }
        if (product_) {
            const std::wstring memo = product_->MemoText();
            c.Expect(memo == text, At() + ": Memo1 holds " + e2e::Printable(memo) + ", not " +
                                       e2e::Printable(text) + product_->Dialogs());
        }
        ExpectHead(c);
    }

    CountingViewer& Local(char name) { return *Get(name).local; }
    const RemoteViewers& Remote() const { return remote_; }
    HWND Window(char name) { return Get(name).window; }
    // The viewer is asked to leave by a hook of the case; it must be gone after the next copy.
    void ExpectLeavingSoon(char name) { Get(name).leaving = Leaving::Soon; }
    // Notifications that leaving viewers still got, in the copy at which they left.
    int StillNotified() const { return stillNotified_; }

private:
    enum class Leaving { No, AfterNextPass, Soon };
    struct Member {
        char name;
        bool remote;
        std::unique_ptr<CountingViewer> local{};
        HWND window = nullptr;
        bool joined = false;
        int joinedAt = 0; // the latest to join is the chain's first window
        Leaving leaving = Leaving::No;
    };

    Member& Get(char name) {
        for (Member& m : members_)
            if (m.name == name)
                return m;
        throw e2e::CaseError(std::string("no viewer ") + name);
    }

    std::string At() const {
        return label_ + ", step " + std::to_string(steps_) + " (" + step_ + ")";
    }

    int Count(const Member& m) const {
        if (m.remote)
            return m.window ? remote_.Notifications(m.window) : 0;
        return m.local ? m.local->Notifications() : 0;
    }

    std::vector<int> Counts() const {
        std::vector<int> counts;
        for (const Member& m : members_)
            counts.push_back(Count(m));
        return counts;
    }

    bool IsJoined(const Member& m) const {
        if (m.remote)
            return m.window && remote_.Joined(m.window);
        return m.local && m.local->Joined();
    }

    // Each viewer's window and the next window it holds, and SourceCapture's process.
    std::string DescribeChain() const {
        char line[64];
        std::snprintf(line, sizeof(line), "first %p", static_cast<void*>(GetClipboardViewer()));
        std::string text = line;
        for (const Member& m : members_) {
            if (!m.window)
                continue;
            const HWND next = m.remote ? remote_.Next(m.window) : m.local->Next();
            std::snprintf(line, sizeof(line), ", %c %p%s next %p", m.name,
                          static_cast<void*>(m.window), m.joined ? "" : " (out)",
                          static_cast<void*>(next));
            text += line;
        }
        if (product_)
            text += ", SourceCapture pid " + std::to_string(product_->ProcessId());
        return text;
    }

    void StepProduct(CaseContext& c, bool start) {
        if (start) {
            c.Require(!product_, At() + ": SourceCapture runs already");
            product_ = std::make_unique<e2e::Product>(config_.product);
            productJoinedAt = ++joins_;
        } else {
            c.Require(product_ != nullptr, At() + ": SourceCapture does not run");
            c.Expect(product_->Close(), At() + ": SourceCapture did not end when closed");
            product_.reset();
            productJoinedAt = 0;
        }
    }

    void StepViewer(CaseContext& c, Member& m, char action) {
        switch (action) {
        case '+':
            if (m.remote) {
                m.window = remote_.Join();
            } else {
                if (!m.local)
                    m.local = std::make_unique<CountingViewer>();
                m.local->Join();
                m.window = m.local->Window();
            }
            m.joined = true;
            m.joinedAt = ++joins_;
            return;
        case '-':
            if (m.remote)
                remote_.Leave(m.window);
            else
                m.local->Leave();
            m.joined = false;
            c.Expect(!IsJoined(m), At() + ": the viewer did not leave");
            return;
        case '*':
            if (m.remote)
                remote_.LeaveAfterNextPass(m.window);
            else
                m.local->leaveAfterNextPass = true;
            m.leaving = Leaving::AfterNextPass;
            return;
        default:
            throw e2e::CaseError("bad step " + step_);
        }
    }

    void ExpectHead(CaseContext& c) {
        int latest = productJoinedAt;
        std::string name = latest ? "SourceCapture" : "none";
        HWND expected = nullptr;
        for (const Member& m : members_)
            if (m.joined && m.joinedAt > latest) {
                latest = m.joinedAt;
                name = std::string("viewer ") + m.name;
                expected = m.window;
            }
        HWND head = GetClipboardViewer();
        DWORD headPid = 0;
        if (head)
            GetWindowThreadProcessId(head, &headPid);
        const bool right =
            expected ? head == expected
                     : (latest ? product_ && headPid == product_->ProcessId() : head == nullptr);
        c.Expect(right, At() + ": the chain's first window is not " + name);
    }

    const Config& config_;
    std::string label_;
    RemoteViewers remote_;
    std::vector<Member> members_;
    std::unique_ptr<e2e::Product> product_; // made last, so it leaves the chain first
    int productJoinedAt = 0;
    int joins_ = 0;
    int steps_ = 0;
    int copies_ = 0;
    int stillNotified_ = 0;
    std::string step_;
};

void InSeveralOrders(CaseContext& c, const Config& config) {
    for (size_t i = 0; i < kOrders.size(); ++i) {
        ResetDesktop(c);
        ChainScene scene(config, "order " + std::to_string(i + 1));
        scene.Run(c, kOrders[i]);
        scene.ExpectEmptyChain(c);
    }
}

// The viewer after SourceCapture leaves inside the notification that SourceCapture passes
// it: SourceCapture is still waiting in its pass when the chain tells it of the leave.
void LeaveInsideOurPass(CaseContext& c, const Config& config) {
    struct Setup {
        std::string chain; // the steps that make it
        std::string rest;  // the steps after B has left
    };
    // B, the leaving viewer, once with a follower and once as the chain's last window.
    const std::vector<Setup> setups{{"D+ B+ S+ A+", "S- A- D-"}, {"B+ S+ A+", "D+ S- A- D-"}};
    for (const Setup& setup : setups) {
        ResetDesktop(c);
        const std::string label = "chain " + setup.chain;
        ChainScene scene(config, label);
        scene.Run(c, setup.chain);
        const int changesBefore = scene.Local('A').ChangesWhilePassing();
        scene.Step(c, "B*");
        scene.CopyAndCheck(c);
        c.Expect(scene.Local('A').ChangesWhilePassing() > changesBefore,
                 label + ": the leave did not reach SourceCapture during the notification");
        scene.Run(c, setup.rest); // the chain goes on without B, also once we have gone
        scene.ExpectEmptyChain(c);
    }
}

// A viewer after SourceCapture leaves while SourceCapture handles a change: the first
// viewer asks for the leave as it passes the change on, and the second process leaves at
// once, while SourceCapture is in its handler.
void LeaveDuringOurHandler(CaseContext& c, const Config& config) {
    int stillNotified = 0, overlapped = 0, afterLeaving = 0;
    for (int round = 1; round <= kLeaveSoonRounds; ++round) {
        ResetDesktop(c);
        ChainScene scene(config, "round " + std::to_string(round));
        scene.Run(c, "C+ B+ S+ A+");
        CountingViewer& first = scene.Local('A');
        const int changesBefore = first.ChangesWhilePassing();
        bool asked = false;
        first.beforePass = [&] {
            if (!std::exchange(asked, true))
                scene.Remote().LeaveSoon(scene.Window('B'));
        };
        scene.ExpectLeavingSoon('B');
        scene.CopyAndCheck(c);
        first.beforePass = nullptr;
        overlapped += first.ChangesWhilePassing() > changesBefore ? 1 : 0;
        stillNotified += scene.StillNotified();
        afterLeaving += scene.Remote().NotificationsAfterLeaving(scene.Window('B'));
        scene.Run(c, "S- A- C-");
        scene.ExpectEmptyChain(c);
    }
    std::printf("  leave during the handler: %d of %d leaves overlapped the notification; the "
                "leaving viewer still got it %d times, %d of them after its leave was done\n",
                overlapped, kLeaveSoonRounds, stillNotified, afterLeaving);
    std::fflush(stdout);
}

} // namespace

std::vector<Case> ChainCases(const Config& config) {
    return {
        {"viewers join and leave around SourceCapture in " + std::to_string(kOrders.size()) +
             " orders",
         [&](CaseContext& c) { InSeveralOrders(c, config); }},
        {"a viewer leaves inside the notification SourceCapture passes on",
         [&](CaseContext& c) { LeaveInsideOurPass(c, config); }},
        {"a viewer leaves while SourceCapture handles a change",
         [&](CaseContext& c) { LeaveDuringOurHandler(c, config); }},
    };
}

} // namespace stress
