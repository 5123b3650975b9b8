// SourceCapture's icon in the tray (QSystemTrayIcon: the XEmbed tray and StatusNotifierItem
// hosts), with its menu: Capture now, the last captures (open one, open its folder), the
// window, Settings and Quit.
#pragma once

#include "Settings.h"

#include <QIcon>
#include <QObject>

#include <functional>

class QMenu;
class QSystemTrayIcon;

namespace sclinux {

struct TrayActions {
    std::function<void()> captureNow;
    std::function<void()> showWindow; // none: no window to show (the saving hotkey mode)
    std::function<void()> settings;
    std::function<void()> quit;
};

class Tray : public QObject {
    Q_OBJECT
public:
    explicit Tray(TrayActions actions);
    ~Tray() override;

    // Whether a tray host is there to show the icon.
    static bool Available();
    void Show();
    // The menu's last captures.
    void SetRecent(const std::vector<RecentCapture>& recent);
    // The icon's tooltip: what the hotkey is, and what it does.
    void SetToolTip(const QString& text);

private:
    void Build();

    TrayActions actions_;
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    QMenu* recent_;
};

// The program's icon: the theme's HTML icon, else one drawn here (a page with angle brackets).
QIcon AppIcon();

} // namespace sclinux
