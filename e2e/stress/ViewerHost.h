// Clipboard viewers in a second process of ours: `e2e.exe stress --viewer-host` keeps them,
// and RemoteViewers, in the stress program, has them join, leave and report by messages.
#pragma once

#include "../driver/ChildProcess.h"

#include <string>

namespace stress {

// The viewer host's main: a hidden window that answers RemoteViewers until it is closed.
int RunViewerHost();

class RemoteViewers {
public:
    // Starts `selfExe` as the viewer host; throws e2e::CaseError when it does not answer.
    explicit RemoteViewers(const std::wstring& selfExe);
    RemoteViewers(const RemoteViewers&) = delete;
    RemoteViewers& operator=(const RemoteViewers&) = delete;
    ~RemoteViewers(); // every viewer leaves the chain, then the host ends

    DWORD ProcessId() const { return process_.Id(); }
    // A new viewer of the host, joined; returns its window.
    HWND Join() const;
    void Leave(HWND viewer) const;
    // Asks for the leave without waiting for it: the host leaves when it next takes messages.
    void LeaveSoon(HWND viewer) const;
    // The viewer leaves right after passing its next notification on, inside its handling.
    void LeaveAfterNextPass(HWND viewer) const;
    int Notifications(HWND viewer) const;
    bool Joined(HWND viewer) const;
    HWND Next(HWND viewer) const;
    int NotificationsAfterLeaving(HWND viewer) const;

private:
    e2e::ChildProcess process_;
    HWND host_ = nullptr;
};

} // namespace stress
